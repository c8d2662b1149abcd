# The whole program as ./run starts it, under Xvfb with a tray host and a
# private session bus: the tray icon, the global shortcuts, a copy to the
# clipboard, a full-screen capture set aside and reopened from the tray's
# shelf, the tray menu's keys (as the desktops write them), the settings
# entry, quitting (which lets the keys go), and a
# shortcut that another client already holds.
source "$(dirname "$0")/lib.sh"
frambo=$1
grabber=${4:?usage: shell_test.sh frambo test_host test_e2e_overlay key_grabber}
# English texts for the program only: the X tools want a locale that exists.
run_frambo() { LANG=en_US.UTF-8 LANGUAGE=en "$frambo" "$@"; }
mkdir -p "$E2E_ROOT/fb"
e2e_start_display 1200x800x24 -fbdir "$E2E_ROOT/fb"
e2e_start_dbus
xsetroot -solid '#336699'
trayer --SetDockType true --expand false --widthtype pixel --width 200 >"$E2E_ROOT/trayer.log" 2>&1 &
E2E_PIDS+=($!)
out="$E2E_ROOT/out.log"
shelf="$XDG_DATA_HOME/Frambo/shelf"

panel_id() { xwininfo -root -tree | awk '/"panel": \("panel" "trayer"\)/ {print $1; exit}'; }
has_panel() { test -n "$(panel_id)"; }
e2e_wait_for 20 has_panel || e2e_fail "trayer did not start"

# Key codes of the digits on the Xvfb keyboard (evdev + 8).
key3=12 key4=13

run_frambo >"$out" 2>&1 &
pid=$!
E2E_PIDS+=($pid)

tray_icon() { e2e_xwininfo "$(panel_id)" -tree | awk '/"Frambo"/ {print $1; exit}'; }
icon_embedded() { test -n "$(tray_icon)"; }
e2e_wait_for 30 icon_embedded || { cat "$out" >&2; e2e_fail "the tray icon was not embedded"; }

# The Frambo window whose geometry is $1 and that is viewable, if any.
window_with() {
  local w
  for w in $(xdotool search --name '^Frambo$' 2>/dev/null); do
    if xwininfo -id "$w" | grep -q "IsViewable" && xwininfo -id "$w" | grep -q -- "-geometry $1"; then
      echo "$w"
      return 0
    fi
  done
  return 1
}
overlay_up() { window_with '1200x800+0+0' >/dev/null; }
overlay_gone() { ! overlay_up; }
# 480 wide; its height follows the content.
settings_up() { window_with '480x' >/dev/null; }
settings_gone() { ! settings_up; }
log_has() { grep -qF -- "$1" "$out"; }
log_count() { grep -cF -- "$1" "$out" || true; }

# The first run shows the settings window by itself; closing it hides it.
e2e_wait_for 20 settings_up || e2e_fail "the first run did not reveal the settings window"
e2e_wait_for 20 log_has "[permission] screen recording granted=true" || e2e_fail "no permission answer"
xdotool key --window "$(window_with 480x)" alt+F4 2>/dev/null || true
xdotool windowclose "$(window_with 480x)" 2>/dev/null || true
e2e_wait_for 20 settings_gone || true
kill -0 $pid || e2e_fail "closing the window ended the program"

# Ctrl+Shift+4: the overlay; a drag, a rectangle and Ctrl+C copy a PNG.
xdotool key ctrl+shift+4
e2e_wait_for 20 overlay_up || { cat "$out" >&2; e2e_fail "Ctrl+Shift+4 did not map the overlay"; }
# The overlay's intro (320 ms) takes no input.
sleep 0.6
xdotool mousemove 200 150 mousedown 1 mousemove 400 300 mousemove 600 450 mouseup 1
e2e_wait_for 20 log_has "x frozen in" || e2e_fail "the area did not freeze the capture"
xdotool mousemove 300 250 mousedown 1 mousemove 400 300 mousemove 500 350 mouseup 1
sleep 0.3
xdotool key ctrl+c
e2e_wait_for 20 overlay_gone || e2e_fail "copy did not close the overlay"
png_head=$(xclip -selection clipboard -t image/png -o | head -c 8 | od -An -tx1 | tr -d ' \n')
[ "$png_head" = "89504e470d0a1a0a" ] || e2e_fail "the clipboard holds no PNG (got '$png_head')"

# Ctrl+Shift+3: the whole screen, frozen at once; a mark, then Esc asks
# and Enter sets the capture aside.
frozen_before=$(log_count "x frozen in")
xdotool key ctrl+shift+3
e2e_wait_for 20 overlay_up || e2e_fail "Ctrl+Shift+3 did not map the overlay"
e2e_wait_for 20 sh -c "[ \$(grep -cF 'x frozen in' '$out') -gt $frozen_before ]" ||
  e2e_fail "the screen capture was not frozen at once"
sleep 0.6
xdotool key r
xdotool mousemove 300 250 mousedown 1 mousemove 400 300 mousemove 500 350 mouseup 1
sleep 0.3
# The new mark is selected: the first Esc deselects it, the second asks.
xdotool key Escape
sleep 0.3
xdotool key Escape
sleep 0.5
overlay_up || e2e_fail "Esc with a mark closed the overlay without asking"
xdotool key Return
e2e_wait_for 20 overlay_gone || e2e_fail "Enter on the close sheet did not close the overlay"
e2e_wait_for 20 sh -c "ls '$shelf'/*/item.json >/dev/null 2>&1" || { cat "$out" >&2; find "$XDG_DATA_HOME" >&2; e2e_fail "nothing was set aside in the shelf"; }

# The tray menu by keyboard: 1-3 captures, 4 the shelf, 5 settings, 6 quit.
open_tray_menu() {
  local icon x y w h
  icon=$(tray_icon)
  eval "$(xwininfo -id "$icon" | awk '/Absolute upper-left X/ {print "x=" $4} /Absolute upper-left Y/ {print "y=" $4}
                                      /Width:/ {print "w=" $2} /Height:/ {print "h=" $2}')"
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1
  sleep "${1:-0.5}"
}
# The open tray menu's place, "x,y,w,h": the program's one other window
# wider than its icon.
tray_menu_area() {
  local w
  for w in $(xdotool search --onlyvisible --class frambo 2>/dev/null); do
    xwininfo -id "$w" 2>/dev/null | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
      /Width:/ {w=$2} /Height:/ {h=$2} END {if (w > 100 && w != 480 && w != 1200) print x "," y "," w "," h}'
  done | head -n1
}
tray_menu_up() { [ -n "$(tray_menu_area)" ]; }
tray_menu_gone() { ! tray_menu_up; }
# Each capture's entry names its keys as GNOME and KDE do (Qt's own text
# would be Shift+Ctrl+4). A loaded machine may miss the first click as the
# menu is rebuilt for the shelf: the click is tried again, slower.
for wait in 0.5 1 2 3; do
  open_tray_menu $wait
  e2e_wait_for 5 tray_menu_up && break
done
tray_menu_up || e2e_fail "the tray menu did not open"
sleep 0.3
e2e_shows_text "$(tray_menu_area)" "$E2E_ROOT/fb/Xvfb_screen0" 12 400 "Capture area    Ctrl+Shift+4" \
  "Capture active window    Ctrl+Shift+5" "Capture screen    Ctrl+Shift+3" ||
  e2e_fail "the tray menu does not name the keys as the desktops do"
xdotool key Escape
e2e_wait_for 10 tray_menu_gone || e2e_fail "Esc left the tray menu open"
# The shelf's first entry reopens the capture set aside. The entry comes
# once the store has the capture, a moment after its files are in place,
# and a loaded machine may open the menu after the keys meant for it: a
# look that reopens nothing closes the menu and looks again, slower.
for wait in 0.5 1 2 3; do
  open_tray_menu $wait
  xdotool key Down Down Down Down Right Return
  e2e_wait_for 8 overlay_up && break
  xdotool key Escape Escape
  sleep 0.5
done
overlay_up || { cat "$out" >&2; e2e_fail "the tray's shelf did not list the capture set aside"; }
e2e_wait_for 20 log_has "[shelf] reopen" || e2e_fail "no reopen line"
sleep 0.6
xdotool key Escape
sleep 0.5
xdotool key Return
e2e_wait_for 20 overlay_gone || e2e_fail "the reopened capture did not close"
e2e_wait_for 20 sh -c "ls '$shelf'/*/item.json >/dev/null 2>&1" || e2e_fail "the reopened capture left the shelf"

open_tray_menu
xdotool key Down Down Down Down Down Return
e2e_wait_for 20 settings_up || e2e_fail "the tray's settings entry did not show the settings window"

open_tray_menu
xdotool key Down Down Down Down Down Down Return
for _ in $(seq 1 200); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -0 $pid 2>/dev/null && e2e_fail "the tray's quit entry did not end the program"
status=0
wait $pid || status=$?
[ $status -eq 0 ] || { cat "$out" >&2; e2e_fail "quit ended with status $status"; }
"$grabber" $key4 once >/dev/null || e2e_fail "Ctrl+Shift+4 was still grabbed after quitting"

# A shortcut another client holds is reported taken and not registered.
"$grabber" $key3 hold >"$E2E_ROOT/grabber.log" &
E2E_PIDS+=($!)
e2e_wait_for 20 grep -q held "$E2E_ROOT/grabber.log" || e2e_fail "the other client could not grab Ctrl+Shift+3"
run_frambo --autostart >"$out" 2>&1 &
pid=$!
E2E_PIDS+=($pid)
e2e_wait_for 30 log_has $'[hotkey] \u200e⌃⇧3 is taken' || { cat "$out" >&2; e2e_fail "Ctrl+Shift+3 was not reported taken"; }
log_has "[hotkey] register failed" && e2e_fail "a taken shortcut was still registered"
settings_up && e2e_fail "a start with --autostart showed the settings window"
kill $pid
echo "shell journey passed"
