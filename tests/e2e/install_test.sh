# `cmake --install` into a DESTDIR: the tree holds the program (a launcher
# of libc alone, like the build tree's), its private libraries, the menu
# entry, icons, metainfo and manual page, and nothing else; the installed
# program runs from there through its command line. The menu entry names
# the program by its absolute path at every prefix.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/installed_lib.sh"

tree="$E2E_ROOT/destdir"
DESTDIR="$tree" cmake --install "$build" --prefix /usr >"$E2E_ROOT/install.log" ||
  { cat "$E2E_ROOT/install.log" >&2; e2e_fail "cmake --install failed"; }
installed_check_tree "$tree" /usr frambo.1
echo "cmake --install: the tree's files, RUNPATH, menu entry, metainfo, icons, manual page"
# The build tree's program, which ./run and the tests start, is the same
# launcher.
installed_check_launcher "$build/src/host/frambo"
echo "the build tree's frambo links no Qt"

# Another prefix: the entry starts that prefix's program by its path.
DESTDIR="$E2E_ROOT/opt" cmake --install "$build" --prefix /opt/frambo >"$E2E_ROOT/install-opt.log" ||
  { cat "$E2E_ROOT/install-opt.log" >&2; e2e_fail "cmake --install --prefix /opt/frambo failed"; }
opt_entry="$E2E_ROOT/opt/opt/frambo/share/applications/app.frambo.Frambo.desktop"
for line in "Exec=/opt/frambo/bin/frambo" "Exec=/opt/frambo/bin/frambo capture area" "Exec=/opt/frambo/bin/frambo settings"; do
  grep -qxF "$line" "$opt_entry" || { cat "$opt_entry" >&2; e2e_fail "the entry of a tree in /opt/frambo has no $line"; }
done
! grep -F "$E2E_ROOT" "$opt_entry" || e2e_fail "the entry of a tree in /opt/frambo names the staging folder"
"$E2E_ROOT/opt/opt/frambo/bin/frambo" --version >"$E2E_ROOT/opt.out" 2>&1 ||
  { cat "$E2E_ROOT/opt.out" >&2; e2e_fail "the /opt/frambo tree's program does not run"; }
echo "cmake --install --prefix /opt/frambo: the entry names the program by its path"

set -- "$tree/usr/bin/frambo"
source "$(dirname "${BASH_SOURCE[0]}")/walk_lib.sh"
installed_walk "$tree/usr/bin/frambo"
echo "install: the installed tree works"
