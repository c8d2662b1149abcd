# The settings window walked as a user walks it: every pushed page
# (Keyboard shortcuts, Interface, Saving, About, and the App log under About)
# comes back by its back button and by Esc, and the "Our apps" sheet closes by
# its close button and by Esc. Where the window is, is told by its pixels:
# Xvfb keeps its screen in a file (-fbdir), read here without other tools.
# Positions are the window's own (480 wide).
source "$(dirname "$0")/lib.sh"
frambo=$1
mkdir -p "$E2E_ROOT/fb"
Xvfb -displayfd 3 -screen 0 1200x800x24 -fbdir "$E2E_ROOT/fb" -nolisten tcp -noreset 3>"$E2E_ROOT/display" \
  2>"$E2E_ROOT/xvfb.log" &
E2E_PIDS+=($!)
e2e_wait_for 10 test -s "$E2E_ROOT/display" || e2e_fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$E2E_ROOT/display")"
e2e_start_dbus
out="$E2E_ROOT/out.log"
LANG=en_US.UTF-8 LANGUAGE=en "$frambo" >"$out" 2>&1 &
pid=$!
E2E_PIDS+=($pid)
e2e_wait_for 30 e2e_settings_window_up || { cat "$out" >&2; e2e_fail "the settings window did not show"; }
sleep 1.5
win=$(e2e_settings_window)

# A digest of the window's pixels (the XWD file's rows under the window),
# with the pointer parked outside it.
shot() {
  xdotool mousemove 0 0
  sleep 0.2
  local geometry
  geometry=$(xwininfo -id "$win" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
  python3 - "$E2E_ROOT/fb/Xvfb_screen0" $geometry <<'PY'
import hashlib, struct, sys
data = open(sys.argv[1], 'rb').read()
header = struct.unpack('>25I', data[:100])
start = header[0] + header[19] * 12  # header, then the colour map
stride = header[12]
x, y, w, h = map(int, sys.argv[2:6])
rows = b''.join(data[start + (y + r) * stride + x * 4:start + (y + r) * stride + (x + w) * 4] for r in range(h))
print(hashlib.sha1(rows).hexdigest())
PY
}
height() { xwininfo -id "$win" | awk '/Height:/ {print $2}'; }
alive() { kill -0 $pid 2>/dev/null || { cat "$out" >&2; e2e_fail "the program ended $1"; }; }
# Each step waits for the route's transition (220 ms) to end.
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; sleep 0.7; }
escape() { xdotool key --window "$win" Escape; sleep 0.7; }
back() { click 20 28; }
# The sheet's round close button, at the start of its header.
close_sheet() { click 38 $(($(height) - 254)); }
# Opens a page with "$@" (a click), checks that it shows, leaves it with
# $leave and checks that the window is as it was.
walk() {
  local name=$1 leave=$2 before after; shift 2
  before=$(shot)
  "$@"
  [ "$(shot)" != "$before" ] || e2e_fail "$name did not open"
  $leave
  after=$(shot)
  alive "after leaving $name by $leave"
  [ "$after" = "$before" ] || e2e_fail "$name did not go back by $leave"
}
open_row() { click 200 "$1"; }

click 281 36   # the Settings tab
for leave in back escape; do
  walk "Keyboard shortcuts" $leave open_row 178
  walk "Interface" $leave open_row 249
  walk "Saving" $leave open_row 320
  walk "About" $leave open_row 440
  walk "Our apps" "$([ $leave = back ] && echo close_sheet || echo escape)" open_row 509
done
echo "pages and sheet left by their controls and by Esc"

# The App log, the last row of the About page: scrolled to the end, it sits
# just above the window's bottom edge; its left part opens it.
open_row 440
xdotool mousemove --window "$win" 240 300 click --repeat 15 --delay 20 5
sleep 0.3
open_log() { click 200 $(($(height) - 30)); }
for leave in back escape; do walk "App log" $leave open_log; done
# Esc with the search open closes the search only; the next one leaves.
about=$(shot)
open_log
page=$(shot)
click 428 27   # the search button
[ "$(shot)" != "$page" ] || e2e_fail "the log page's search did not open"
escape
[ "$(shot)" = "$page" ] || e2e_fail "Esc in the log page's search did not close only the search"
escape
[ "$(shot)" = "$about" ] || e2e_fail "the log page did not go back by Esc after its search"
alive "after the log page"
grep -q "Uncaught\|uncaught" "$out" && { cat "$out" >&2; e2e_fail "an uncaught error was logged"; }
grep -q "ERROR: AddressSanitizer\|runtime error:" "$out" && { cat "$out" >&2; e2e_fail "a sanitizer reported an error"; }
echo "settings walk: every page back by button and Esc, the sheet closed by both, the log page's search first"
