# Without a desktop portal the save dialog is Qt's own, and it opens in the
# user's Pictures folder, in home where there is none, and in the folder
# saved to last once there is one, never in the folder the program was
# started from (here /, where nothing can be saved). Each step types a name
# into the dialog and presses Enter, and finds the PNG where the dialog
# was.
source "$(dirname "$0")/lib.sh"
frambo=$1
e2e_start_display 1200x800x24
e2e_start_dbus
xsetroot -solid '#336699'
pictures="$HOME/Pictures"
other="$E2E_ROOT/other"
mkdir -p "$pictures" "$other"

out="$E2E_ROOT/out.log"
start() {
  (cd / && LANG=en_US.UTF-8 LANGUAGE=en exec "$frambo" --autostart) >"$out" 2>&1 &
  pid=$!
  E2E_PIDS+=($pid)
  e2e_wait_for 30 grep -qF "[memory] capture buffers" "$out" || { cat "$out" >&2; e2e_fail "the program did not come up"; }
  e2e_wait_for 10 grep -qF "[save] file dialogs are Qt's own: the session has no desktop portal FileChooser" "$out" ||
    { cat "$out" >&2; e2e_fail "the program did not settle on Qt's dialogs"; }
}
stop() {
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}

overlay_up() { e2e_window_of "$pid" 1200x800+0+0; }
overlay_gone() { ! overlay_up; }
dialog_window() { xdotool search --onlyvisible --name "^Save As$" 2>/dev/null | head -1; }
dialog_up() { [ -n "$(dialog_window)" ]; }
dialog_gone() { ! dialog_up; }
is_png() { [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ]; }

# Ctrl+Shift+3, Ctrl+S, then NAME typed over the suggested one and Enter:
# the PNG must turn up as FILE.
save_as() {
  local name=$1 file=$2 i frozen w
  frozen=$(grep -cF "x frozen in" "$out" || true)
  e2e_start_capture ctrl+shift+3
  e2e_wait_for 20 sh -c "[ \$(grep -cF 'x frozen in' '$out') -gt $frozen ]" || e2e_fail "Ctrl+Shift+3 did not freeze"
  sleep 0.6
  xdotool key ctrl+s
  e2e_wait_for 20 overlay_gone || e2e_fail "Ctrl+S did not close the overlay"
  e2e_wait_for 20 dialog_up || { cat "$out" >&2; e2e_fail "Ctrl+S opened no save dialog"; }
  # The dialog found as it maps may be replaced before the keys: found
  # again, and focused, until it takes them.
  for i in $(seq 10); do
    w=$(dialog_window)
    [ -n "$w" ] && xdotool windowfocus --sync "$w" 2>/dev/null && break
    sleep 0.3
  done
  sleep 0.5
  xdotool key ctrl+a
  xdotool type --delay 20 "$name"
  xdotool key Return
  e2e_wait_for 10 dialog_gone || e2e_fail "Enter did not close the save dialog (typed $name)"
  e2e_wait_for 10 test -s "$file" ||
    { ls -la "$pictures" "$other" "$HOME" >&2; cat "$out" >&2; e2e_fail "\"$name\" was not saved as $file"; }
  is_png "$file" || e2e_fail "$file is no PNG"
}

start
save_as first "$pictures/first.png"
echo "the first dialog opened in Pictures"
save_as "$other/second" "$other/second.png"
save_as third "$other/third.png"
echo "the next dialog opened in the folder saved to last"
stop

# A new run, and no Pictures folder: home.
rm -rf "$pictures"
start
save_as fourth "$HOME/fourth.png"
echo "without Pictures the dialog opened in home"
stop
[ -z "$(find / -maxdepth 1 -name '*.png' 2>/dev/null)" ] || e2e_fail "a file was saved into /"
grep -q "Uncaught\|uncaught" "$out" && { cat "$out" >&2; e2e_fail "an uncaught error was logged"; }
echo "Qt's save dialog opens in Pictures, home or the last folder, never the working folder"
