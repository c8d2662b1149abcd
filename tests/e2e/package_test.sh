# The Debian package: scripts/package makes it from this release tree; its
# control fields, contents and lintian's verdict; unpacked anywhere, its
# program runs through its command line, and what the running program has
# loaded all comes from the packages it depends on, on X11 (Xvfb) and on a
# Wayland session (headless sway), where it starts on Qt's wayland platform
# by itself.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/installed_lib.sh"

arch=$(dpkg --print-architecture)
deb=$("$source_dir/scripts/package" --build-dir "$build" --out "$E2E_ROOT/package" 2>"$E2E_ROOT/package.log") ||
  { cat "$E2E_ROOT/package.log" >&2; e2e_fail "scripts/package failed"; }
[ "$deb" = "$E2E_ROOT/package/frambo_${version}_${arch}.deb" ] && [ -s "$deb" ] || e2e_fail "no package at frambo_${version}_${arch}.deb ($deb)"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = frambo ] && [ "$(field Version)" = "$version" ] && [ "$(field Architecture)" = "$arch" ] ||
  { dpkg-deb --info "$deb" >&2; e2e_fail "the package's name, version or architecture is wrong"; }
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@]+@[^\>]+\>$ ]] || e2e_fail "the maintainer field is '$(field Maintainer)'"
# Read whole first: grep -q ending early would cut dpkg-deb off (pipefail).
dpkg-deb --info "$deb" >"$E2E_ROOT/info"
grep -q '^  Frambo waits in the system tray' "$E2E_ROOT/info" || e2e_fail "the package has no long description"
depends=$(field Depends)
# The libraries it links (dpkg-shlibdeps), then what it loads by name.
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6 libqt6network6 libxcb1 libicu72 \
  qt6-image-formats-plugins libqt6svg6 libxcursor1 qt6-wayland fonts-material-design-icons-iconfont fonts-noto-core fonts-nanum qt6-translations-l10n; do
  [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] || e2e_fail "Depends lacks $package: $depends"
done
# Every dependency is a package Debian has.
named=$(echo "$depends" | tr ',|' '\n\n' | sed 's/(.*)//; s/^ *//; s/ *$//' | sort -u)
known=$(apt-cache show --no-all-versions $named 2>/dev/null | sed -n 's/^Package: //p' | sort -u)
[ "$named" = "$known" ] || e2e_fail "dependencies that are no Debian package: $(comm -23 <(echo "$named") <(echo "$known") | tr '\n' ' ')"
dpkg-deb --contents "$deb" >"$E2E_ROOT/contents"
awk '$2 != "root/root" {exit 1}' "$E2E_ROOT/contents" || e2e_fail "a file of the package is not owned by root"
awk '$6 !~ /^\.\/(usr\/.*)?$/ {exit 1}' "$E2E_ROOT/contents" || e2e_fail "the package has files outside /usr"
grep -qE '^-rwxr-xr-x .* \./usr/bin/frambo$' "$E2E_ROOT/contents" || e2e_fail "/usr/bin/frambo is not 0755"
! grep -E '\.so$' "$E2E_ROOT/contents" | grep -v '^-rw-r--r--' || e2e_fail "a library of the package is executable"
echo "package: fields, Depends, contents"

lintian --fail-on error --info "$deb" >"$E2E_ROOT/lintian" 2>&1 || { cat "$E2E_ROOT/lintian" >&2; e2e_fail "lintian reports errors"; }
! grep -q '^E:' "$E2E_ROOT/lintian" || { cat "$E2E_ROOT/lintian" >&2; e2e_fail "lintian reports errors"; }
echo "lintian: no errors ($(grep -c '^W:' "$E2E_ROOT/lintian" || true) warnings)"

tree="$E2E_ROOT/unpacked"
dpkg-deb -x "$deb" "$tree"
installed_check_tree "$tree" /usr frambo.1.gz /usr/share/doc/frambo/copyright /usr/share/doc/frambo/changelog.gz
echo "unpacked package: the tree's files, RUNPATH, menu entry, metainfo, icons, manual page"
! readelf -S "$tree/usr/bin/frambo" | grep -q '\.debug_' || e2e_fail "the packaged program is not stripped"

# Every file the running copy has mapped ($1, a path a line) comes from the
# tree or from a package that Depends brings in, directly or through its own
# dependencies.
package_loaded_from_depends() {
  python3 - "$1" "$tree" "$depends" <<'PY'
import re, subprocess, sys
loaded, tree, depends = sys.argv[1], sys.argv[2], sys.argv[3]
rows = subprocess.run(['dpkg-query', '-W', '-f', '${Package}\t${Depends}, ${Pre-Depends}\t${Provides}\n'],
                      capture_output=True, text=True, check=True).stdout.splitlines()
needs, providers = {}, {}
for row in rows:
    name, deps, provides = (row.split('\t') + ['', ''])[:3]
    needs[name] = deps
    providers.setdefault(name, set()).add(name)
    for p in provides.split(','):
        if p.strip():
            providers.setdefault(re.sub(r'\s*\(.*', '', p.strip()), set()).add(name)
def names(field):
    # Each alternative that is installed (an over-estimate of a fresh install).
    for group in field.split(','):
        for alternative in group.split('|'):
            n = re.sub(r'[:\s(].*', '', alternative.strip())
            if n:
                yield from providers.get(n, ())
closure, todo = set(), list(names(depends))
while todo:
    p = todo.pop()
    if p not in closure:
        closure.add(p)
        todo.extend(names(needs.get(p, '')))
paths = [p for p in open(loaded).read().split() if not p.startswith(tree) and p.startswith(('/usr/', '/lib'))]
def owners(paths):
    # One query for them all: "package[, package]: path" per file dpkg knows.
    out = subprocess.run(['dpkg-query', '-S'] + paths, capture_output=True, text=True).stdout
    found = {}
    for line in out.splitlines():
        packages, _, path = line.partition(': ')
        found[path] = {p.split(':')[0].strip() for p in packages.split(',')}
    return found
found = owners(paths)
# Merged /usr: dpkg knows a library under /lib by that name.
unknown = [p[4:] for p in paths if p not in found and p.startswith('/usr/lib/')]
found.update({'/usr' + path: packages for path, packages in (owners(unknown) if unknown else {}).items()})
# A file no package owns is a generated cache (fontconfig, the locale archive).
missing = [f'{path} ({", ".join(sorted(packages))})' for path, packages in sorted(found.items())
           if path in paths and not packages & closure]
for m in missing:
    print('not from Depends:', m, file=sys.stderr)
sys.exit(1 if missing else 0)
PY
}

set -- "$tree/usr/bin/frambo"
source "$(dirname "${BASH_SOURCE[0]}")/walk_lib.sh"
installed_walk "$tree/usr/bin/frambo"

package_loaded_from_depends "$E2E_ROOT/loaded" || e2e_fail "the running program loads files that its Depends do not bring in"
echo "package: what the running program loaded on X11 comes from its Depends"

# --- A Wayland session: the program picks Qt's wayland platform itself
# (its plug-in and xdg-shell integration come from Depends), shows its
# window, captures, and loads nothing else from outside its Depends. ---
# Its quit is no matter here: a copy slow to end on a loaded machine is
# stopped.
no_copy() { [ -z "$(installed_copies)" ]; }
kill "$pid"
e2e_wait_for 20 no_copy || kill -KILL "$pid" 2>/dev/null || true
e2e_wait_for 10 no_copy || e2e_fail "the X11 copy did not end: $(installed_copies | tr '\n' ' ')"
E2E_TOOLS="$build/tests/e2e"
source "$(dirname "${BASH_SOURCE[0]}")/sway_lib.sh"
# A first start of its own, like a new user's.
export HOME="$E2E_ROOT/wayland-home" XDG_DATA_HOME="$E2E_ROOT/wayland-home/.local/share"
export XDG_CONFIG_HOME="$E2E_ROOT/wayland-home/.config" XDG_CACHE_HOME="$E2E_ROOT/wayland-home/.cache"
e2e_user_dir "$HOME"
e2e_start_dbus
e2e_start_sni_host
e2e_start_sway
out="$E2E_ROOT/wayland.log"
# The loader names every object it starts, those dropped again as well
# (told to the program alone: setpriv's own libraries are not its).
(cd "$HOME" && unset QT_QPA_PLATFORM && LANG=en_US.UTF-8 LANGUAGE=en \
  exec setpriv --reuid="$E2E_SWAY_USER" --regid="$E2E_SWAY_GROUP" --clear-groups \
  env LD_DEBUG=files LD_DEBUG_OUTPUT="$E2E_ROOT/ld" "$installed_program") >"$out" 2>&1 &
pid=$!
E2E_PIDS+=($pid)
e2e_wait_for 30 e2e_sway_settings_window_up || { cat "$out" >&2; e2e_fail "the package's program showed no window in sway"; }
! grep -q "Could not find the Qt platform plugin\|XWayland" "$out" || { cat "$out" >&2; e2e_fail "the program did not start on Qt's wayland platform"; }
for plugin in platforms/libqwayland- wayland-shell-integration/libxdg-shell.so; do
  grep -q "/qt6/plugins/$plugin" "/proc/$pid/maps" || e2e_fail "the program on Wayland has not loaded $plugin"
done
e2e_as_user env LANG=en_US.UTF-8 LANGUAGE=en "$installed_program" capture area >"$E2E_ROOT/wayland-cli.log" 2>&1 ||
  { cat "$E2E_ROOT/wayland-cli.log" >&2; e2e_fail "capture area on Wayland failed"; }
overlay_up() { e2e_sway_views_of "$pid" | awk -F'\t' '$4 == 1' | grep -q .; }
e2e_wait_for 20 overlay_up || { cat "$out" >&2; e2e_fail "capture area on Wayland mapped no full-screen overlay"; }
sleep 0.5
e2e_key esc
overlay_gone() { ! overlay_up; }
e2e_wait_for 10 overlay_gone || e2e_fail "Esc did not close the overlay on Wayland"
{
  awk '$6 ~ /^\// {print $6}' "/proc/$pid/maps"
  sed -n 's/.*calling init: \(\/.*\)$/\1/p' "$E2E_ROOT"/ld.*
} | sort -u >"$E2E_ROOT/loaded-wayland"
grep -q "calling init: .*/qt6/plugins/platforms/libqwayland-" "$E2E_ROOT"/ld.* || e2e_fail "the loader's log names no wayland plug-in"
e2e_alive "on Wayland"
package_loaded_from_depends "$E2E_ROOT/loaded-wayland" ||
  e2e_fail "the running program loads files on Wayland that its Depends do not bring in"
echo "package: on Wayland the program runs on Qt's wayland plug-in, captures, and what it loaded comes from its Depends"
