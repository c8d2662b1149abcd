# A shared capture's PNG stays only with the application that took it. With
# one application that opens PNG files: Esc on the chooser removes the file
# at once and keeps the capture; Enter on the application starts it with
# the file, which stays for it. A start removes the program's temporary
# folders older than a day, and only those. (A failed share:
# share_failure_test.sh.)
source "$(dirname "$0")/lib.sh"
frambo=$1
mkdir -p "$E2E_ROOT/apps/applications"
# The viewer notes each file it is started with, and whether it was there.
cat >"$E2E_ROOT/viewer" <<VIEWER
#!/bin/sh
if [ -f "\$1" ]; then echo "\$1" >>"$E2E_ROOT/viewed"; else echo "missing \$1" >>"$E2E_ROOT/viewed"; fi
VIEWER
chmod 755 "$E2E_ROOT/viewer"
cat >"$E2E_ROOT/apps/applications/e2e-viewer.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Viewer
Exec=$E2E_ROOT/viewer %f
MimeType=image/png;
ENTRY
export XDG_DATA_DIRS="$E2E_ROOT/apps"
e2e_start_display 1200x800x24 || e2e_fail "Xvfb did not start"
e2e_start_dbus
xsetroot -solid '#336699'

# What earlier runs left: one folder two days old, one an hour old, and an
# old folder not of ours.
old_folder() { mkdir -p "$1" && : >"$1/shot.png" && touch -d "$2" "$1/shot.png" "$1"; }
old_folder "$TMPDIR/frambo_old123" "2 days ago"
old_folder "$TMPDIR/frambo_new123" "1 hour ago"
old_folder "$TMPDIR/other_old" "2 days ago"

out="$E2E_ROOT/out.log"
LANG=en_US.UTF-8 LANGUAGE=en "$frambo" --autostart >"$out" 2>&1 &
pid=$!
E2E_PIDS+=($pid)
e2e_wait_for 30 grep -qF "[memory] capture buffers" "$out" || { cat "$out" >&2; e2e_fail "the program did not come up"; }
[ ! -e "$TMPDIR/frambo_old123" ] || e2e_fail "the start left a temporary folder two days old"
[ -e "$TMPDIR/frambo_new123/shot.png" ] || e2e_fail "the start removed a temporary folder an hour old"
[ -e "$TMPDIR/other_old/shot.png" ] || e2e_fail "the start removed a folder not of its own"
grep -qF "[app] removed 1 temporary folder(s) older than a day" "$out" ||
  { cat "$out" >&2; e2e_fail "the start did not say what it removed"; }
echo "start: the folder a day old went; the fresh one and another program's stayed"

overlay_up() { e2e_window_of "$pid" 1200x800+0+0; }
overlay_gone() { ! overlay_up; }
# The PNGs in fresh folders of the program's (the hour-old one aside).
shared_pngs() { find "$TMPDIR" -path "$TMPDIR/frambo_new123" -prune -o -path "$TMPDIR/frambo_*" -name '*.png' -print; }
png_shared() { [ -n "$(shared_pngs)" ]; }
no_png_shared() { [ -z "$(shared_pngs)" ]; }

e2e_start_capture ctrl+shift+6
sleep 0.6
xdotool mousemove 200 150 mousedown 1 mousemove 500 300 mousemove 800 500 mouseup 1
e2e_wait_for 20 grep -qF "x frozen in" "$out" || e2e_fail "the area did not freeze"
sleep 0.5
# Enter shares: the chooser offers the viewer, with the file written.
xdotool key Return
e2e_wait_for 10 png_shared || { cat "$out" >&2; e2e_fail "Enter wrote no PNG to share"; }
sleep 1
xdotool key Escape
e2e_wait_for 10 no_png_shared || e2e_fail "Esc on the chooser left $(shared_pngs)"
[ -z "$(find "$TMPDIR" -maxdepth 1 -name 'frambo_*' ! -name frambo_new123)" ] ||
  e2e_fail "Esc on the chooser left its folder: $(ls "$TMPDIR")"
sleep 0.5
overlay_up || e2e_fail "Esc on the chooser closed the capture"
[ ! -e "$E2E_ROOT/viewed" ] || e2e_fail "Esc on the chooser started the viewer"
echo "chooser dismissed: its PNG and folder went at once, the capture stayed"

xdotool key Return
e2e_wait_for 10 png_shared || e2e_fail "a second Enter wrote no PNG to share"
sleep 1
xdotool key Down Return
e2e_wait_for 10 test -s "$E2E_ROOT/viewed" || { cat "$out" >&2; e2e_fail "choosing the viewer did not start it"; }
e2e_wait_for 10 overlay_gone || e2e_fail "the share to the viewer did not close the capture"
viewed=$(cat "$E2E_ROOT/viewed")
case "$viewed" in "$TMPDIR"/frambo_*/*.png) ;; *) e2e_fail "the viewer was started with $viewed" ;; esac
sleep 1
[ -f "$viewed" ] || e2e_fail "the file the viewer took is gone"
echo "shared to the viewer: it was started with $(basename "$viewed"), which stays for it"
