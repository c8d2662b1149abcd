# Checks of an installed tree (a DESTDIR of `cmake --install`, or an unpacked
# package): exactly the files it should hold, the menu entry, the metainfo
# and the icons valid, and its program running from where the tree lies, on
# an Xvfb, through the command line. Sourced after lib.sh by a test given
# the build tree, the source tree and the image probe program.
build=$(realpath "$1") source_dir=$(realpath "$2") installed_probe=$3
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
build_number=$(sed -n 's/^FRAMBO_BUILD_NUMBER:STRING=//p' "$build/CMakeCache.txt")
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null)
icon_sizes="16 22 24 32 48 64 128 256 512"

# The files below $1 (the tree's root) with prefix $2, one a line; $3 is the
# manual page's name (frambo.1, or frambo.1.gz in a package), further
# arguments are more files.
installed_expected_files() {
  local root=$1 prefix=$2 manual=$3 size
  shift 3
  {
    echo "$prefix/bin/frambo"
    echo "$prefix/lib/$multiarch/frambo/libframbo_app.so"
    echo "$prefix/lib/$multiarch/frambo/libframbo_host.so"
    echo "$prefix/lib/$multiarch/frambo/libframbo_toolkit.so"
    echo "$prefix/share/applications/app.frambo.Frambo.desktop"
    echo "$prefix/share/metainfo/app.frambo.Frambo.metainfo.xml"
    echo "$prefix/share/man/man1/$manual"
    for size in $icon_sizes; do echo "$prefix/share/icons/hicolor/${size}x${size}/apps/app.frambo.Frambo.png"; done
    echo "$prefix/share/icons/hicolor/scalable/apps/app.frambo.Frambo.svg"
    for extra in "$@"; do echo "$extra"; done
  } | sed "s|^|$root|" | sort
}

# The program ($1) is the launcher: it links neither Qt nor the program's
# own libraries, which it loads only to start a copy. A release build links
# libc alone; a sanitizer build also the runtimes of its C++ sanitizers,
# which the instrumented libraries it loads call into.
installed_check_launcher() {
  readelf -d "$1" | awk '$2 == "(NEEDED)" {print $5}' | tr -d '[]' >"$E2E_ROOT/needed"
  [ -s "$E2E_ROOT/needed" ] || { readelf -d "$1" >&2; e2e_fail "$1 names no libraries: not a dynamic program?"; }
  ! grep -E '^lib(Qt6|frambo_)' "$E2E_ROOT/needed" || e2e_fail "the launcher $1 links the above"
  ldd "$1" >"$E2E_ROOT/ldd" || true
  ! grep -E 'libQt6|libframbo_' "$E2E_ROOT/ldd" || e2e_fail "the launcher $1 loads the above"
  grep -q '^FRAMBO_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt" || [ "$(cat "$E2E_ROOT/needed")" = libc.so.6 ] ||
    { cat "$E2E_ROOT/needed" >&2; e2e_fail "the launcher $1 links more than libc"; }
}

# The tree holds those files and nothing else (no test, benchmark or fuzz
# program), its program finds its libraries beside it, and the desktop's
# validators accept its menu entry, metainfo and icons.
installed_check_tree() {
  local root=$1 prefix=$2 manual=$3 extra
  shift 3
  diff <(installed_expected_files "$root" "$prefix" "$manual" "$@") <(find "$root" -type f | sort) >"$E2E_ROOT/files.diff" ||
    { cat "$E2E_ROOT/files.diff" >&2; e2e_fail "the tree's files differ from the expected ones (< missing, > extra)"; }
  local program="$root$prefix/bin/frambo" lib="$root$prefix/lib/$multiarch/frambo"
  [ -x "$program" ] || e2e_fail "$program is not executable"
  readelf -d "$program" | grep -qF "[\$ORIGIN/../lib/$multiarch/frambo]" ||
    { readelf -d "$program" >&2; e2e_fail "the program's RUNPATH is not \$ORIGIN/../lib/$multiarch/frambo"; }
  local object name found
  for name in libframbo_host.so libframbo_app.so; do
    readelf -d "$lib/$name" | grep -qF '[$ORIGIN]' || e2e_fail "$name's RUNPATH is not \$ORIGIN"
  done
  ! readelf -d "$program" "$lib"/*.so | grep -F "$build" || e2e_fail "a RUNPATH names the build tree"
  installed_check_launcher "$program"
  # ldd follows the RUNPATH: the toolkit resolves inside the tree, from the
  # host and application libraries (which the program and the host load by
  # name, through their own RUNPATH: the walk below sees them mapped).
  for object in "$program" "$lib/libframbo_host.so" "$lib/libframbo_app.so"; do
    ldd "$object" >"$E2E_ROOT/ldd" || true
    ! grep -q "not found" "$E2E_ROOT/ldd" || { cat "$E2E_ROOT/ldd" >&2; e2e_fail "$object misses libraries"; }
    [ "$object" != "$program" ] || continue
    found=$(awk '$1 == "libframbo_toolkit.so" && $2 == "=>" {print $3}' "$E2E_ROOT/ldd")
    [ -n "$found" ] && [ "$(realpath "$found")" = "$lib/libframbo_toolkit.so" ] ||
      { cat "$E2E_ROOT/ldd" >&2; e2e_fail "$object finds libframbo_toolkit.so at '$found', not in the tree"; }
  done

  local entry="$root$prefix/share/applications/app.frambo.Frambo.desktop"
  # Debian 12's validator hints at two main categories; the entry means both.
  desktop-file-validate "$entry" 2>&1 | grep -v 'hint: value "Graphics;Utility;" for key "Categories" .* contains more than one main category' \
    >"$E2E_ROOT/validate" || true
  [ ! -s "$E2E_ROOT/validate" ] || { cat "$E2E_ROOT/validate" >&2; e2e_fail "desktop-file-validate found faults in the menu entry"; }
  # The program by its absolute path at any prefix (KWin matches Exec's
  # first word, as a path, against the caller's executable), never by the
  # staging folder the tree lies in.
  local exec="$prefix/bin/frambo"
  ! grep -F -- "$root" "$entry" || e2e_fail "the menu entry names the staging folder $root"
  [ "$(grep -c '^Exec=' "$entry")" = 5 ] || { cat "$entry" >&2; e2e_fail "the menu entry has not five Exec lines"; }
  ! grep '^Exec=' "$entry" | grep -vq "^Exec=$exec\( \|$\)" ||
    { grep '^Exec=' "$entry" >&2; e2e_fail "an Exec line of the menu entry does not start $exec"; }
  local line
  for line in "Exec=$exec" "Icon=app.frambo.Frambo" "Categories=Graphics;Utility;" "StartupNotify=false" \
    "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2" "Actions=capture-area;capture-window;capture-screen;settings;" \
    "Exec=$exec capture area" "Exec=$exec capture window" "Exec=$exec capture screen" "Exec=$exec settings" \
    "Name[ru]=Снимок области" "Name[ko]=설정" "Comment[he]=הוסיפו חצים, מסגרות ומספרים, הסתירו פרטים רגישים בפיקסול ושתפו את התוצאה: ללוח, לקובץ או ישר ליישום"; do
    grep -qxF -- "$line" "$entry" || { cat "$entry" >&2; e2e_fail "the menu entry has no line $line"; }
  done

  local metainfo="$root$prefix/share/metainfo/app.frambo.Frambo.metainfo.xml"
  appstreamcli validate --no-net --pedantic "$metainfo" >"$E2E_ROOT/appstream" 2>&1 || true
  ! grep -q '^E:' "$E2E_ROOT/appstream" || { cat "$E2E_ROOT/appstream" >&2; e2e_fail "appstreamcli found errors in the metainfo"; }
  # The whole tree: the metainfo's launchable, its desktop entry and icons.
  appstreamcli validate-tree --no-net "$root$prefix/.." >"$E2E_ROOT/appstream-tree" 2>&1 ||
    { cat "$E2E_ROOT/appstream-tree" >&2; e2e_fail "appstreamcli does not accept the installed tree"; }
  grep -qF "<release version=\"$version\"" "$metainfo" || e2e_fail "the metainfo's releases lack $version"
  ! grep -q project_license "$metainfo" || e2e_fail "the metainfo names a project licence"

  local size got
  for size in $icon_sizes; do
    got=$("$installed_probe" "$root$prefix/share/icons/hicolor/${size}x${size}/apps/app.frambo.Frambo.png" 0,0 | head -1)
    [ "$got" = "size ${size}x${size}" ] || e2e_fail "the ${size}px icon is $got"
  done
  grep -q '<svg xmlns="http://www.w3.org/2000/svg"' "$root$prefix/share/icons/hicolor/scalable/apps/app.frambo.Frambo.svg" ||
    e2e_fail "the scalable icon is no SVG"
  # The manual page renders, with its sections.
  local page="$root$prefix/share/man/man1/$manual"
  MANWIDTH=80 man -l "$page" 2>"$E2E_ROOT/man.err" >"$E2E_ROOT/man.txt" || { cat "$E2E_ROOT/man.err" >&2; e2e_fail "man cannot show $page"; }
  for line in SYNOPSIS COMMANDS FILES ENVIRONMENT "capture area"; do
    grep -qF "$line" "$E2E_ROOT/man.txt" || e2e_fail "the manual page lacks $line"
  done
}

# The programs whose executable is $installed_program, one pid a line.
installed_copies() {
  find /proc -mindepth 2 -maxdepth 2 -name exe -lname "$installed_program" 2>/dev/null | cut -d/ -f3
}
# Runs the program's command line "$@" to its end (at most 20 s); its
# status in $status, its output in $E2E_ROOT/cli.out and cli.err.
installed_cli() {
  status=0
  (cd "$HOME" && LANG=en_US.UTF-8 LANGUAGE=en exec timeout -k 5 20 "$installed_program" "$@") \
    >"$E2E_ROOT/cli.out" 2>"$E2E_ROOT/cli.err" || status=$?
  [ "$status" != 124 ] || e2e_fail "frambo $* did not end within 20 s"
}
installed_cli_says() {
  cat "$E2E_ROOT/cli.out" "$E2E_ROOT/cli.err"
}
# The running copy's capture overlay: its window named Frambo over the
# whole display.
installed_overlay_up() {
  e2e_window_of "$pid" "${display_size}+0+0"
}
installed_overlay_gone() { ! installed_overlay_up; }
installed_leave_overlay() {
  xdotool key Escape
  e2e_wait_for 10 installed_overlay_gone || e2e_fail "Esc did not close the overlay"
}

# The tree's program ($1, its whole path) on the display walk_lib.sh
# started: the commands that end at once, a start by a capture command,
# commands handed to the running copy, and the login item it writes.
installed_walk() {
  installed_program=$1
  display_size=$(xdpyinfo | awk '/dimensions:/ {print $2}')
  local command

  installed_cli --version
  [ "$status" = 0 ] || { installed_cli_says >&2; e2e_fail "--version exit status $status"; }
  grep -qxE "Frambo $version \($build_number\)" "$E2E_ROOT/cli.out" ||
    { installed_cli_says >&2; e2e_fail "--version does not say Frambo $version ($build_number)"; }
  installed_cli --help
  [ "$status" = 0 ] || { installed_cli_says >&2; e2e_fail "--help exit status $status"; }
  for command in "capture area" "capture window" "capture screen" "capture share" settings --autostart; do
    grep -qF -- "$command" "$E2E_ROOT/cli.out" || { installed_cli_says >&2; e2e_fail "--help does not mention $command"; }
  done
  for command in "capture nowhere" frobnicate --frobnicate "capture"; do
    installed_cli $command
    [ "$status" = 2 ] || { installed_cli_says >&2; e2e_fail "frambo $command: exit status $status, not 2"; }
    [ -s "$E2E_ROOT/cli.err" ] || e2e_fail "frambo $command says nothing on stderr"
  done
  [ -z "$(installed_copies)" ] || e2e_fail "a command that ends at once left a copy running"
  echo "command line: --version, --help, bad commands (exit 2, nothing started)"

  # No copy runs: the command starts one, which starts the capture.
  (cd "$HOME" && LANG=en_US.UTF-8 LANGUAGE=en exec "$installed_program" capture area) >"$out" 2>&1 &
  pid=$!
  E2E_PIDS+=($pid)
  e2e_wait_for 30 installed_overlay_up || { e2e_alive "after capture area"; cat "$out" >&2; e2e_fail "capture area did not map an overlay"; }
  # The copy runs on the tree's own library, wherever the tree lies.
  local library
  for library in libframbo_host.so libframbo_app.so; do
    grep -qF "$(dirname "$(dirname "$installed_program")")/lib/$multiarch/frambo/$library" "/proc/$pid/maps" ||
      e2e_fail "the copy does not run on the tree's $library"
  done
  installed_leave_overlay
  e2e_alive "after leaving the first overlay"
  echo "capture area with no copy running: a copy starts and maps its overlay"

  # A copy runs: the command hands the capture over and ends.
  installed_cli capture screen
  [ "$status" = 0 ] || { installed_cli_says >&2; e2e_fail "capture screen (to the running copy) exit status $status"; }
  e2e_wait_for 20 installed_overlay_up || { cat "$out" >&2; e2e_fail "the running copy mapped no overlay for capture screen"; }
  [ "$(installed_copies)" = "$pid" ] || e2e_fail "capture screen left another copy: $(installed_copies | tr '\n' ' ')"
  installed_leave_overlay
  installed_cli capture nowhere
  [ "$status" = 2 ] || e2e_fail "a bad command beside a running copy: exit status $status"
  sleep 0.5
  installed_overlay_gone || e2e_fail "a bad command started a capture"
  echo "capture screen with a copy running: handed over, the command ends"

  installed_cli settings
  [ "$status" = 0 ] || { installed_cli_says >&2; e2e_fail "settings exit status $status"; }
  e2e_wait_for 20 e2e_settings_window_up || { cat "$out" >&2; e2e_fail "settings did not show the settings window"; }
  [ "$(installed_copies)" = "$pid" ] || e2e_fail "settings left another copy"
  echo "settings: the running copy shows its window"

  # The login item, off and on again from the Settings tab; it starts this
  # tree's program, as at login.
  win=$(e2e_settings_window)
  sleep 0.5
  settle
  opens "the Settings tab" tap 281 36
  local entry="$XDG_CONFIG_HOME/autostart/app.frambo.Frambo.desktop"
  e2e_wait_for 10 test -e "$entry" || e2e_fail "the first start wrote no login item $entry"
  opens "launch at login off" tap 200 380
  e2e_wait_for 5 test ! -e "$entry" || e2e_fail "launch at login off left $entry"
  opens "launch at login on" tap 432 380
  e2e_wait_for 5 test -e "$entry" || e2e_fail "launch at login on wrote no $entry"
  grep -qxF "Exec=$installed_program --autostart" "$entry" ||
    { cat "$entry" >&2; e2e_fail "the login item does not start $installed_program --autostart"; }
  grep -qx "Icon=app.frambo.Frambo" "$entry" || { cat "$entry" >&2; e2e_fail "the login item has no Icon=app.frambo.Frambo"; }
  echo "login item: off and on from the settings window, Exec=$installed_program --autostart"
  # What the copy has loaded by now: plug-ins, fonts, libraries.
  awk '$6 ~ /^\// {print $6}' "/proc/$pid/maps" | sort -u >"$E2E_ROOT/loaded"
  walk_end
}
