# Captures on a display past the size from which a frozen screen crosses
# to the application without a copy (its reply is built around the grab's
# own pixels): Ctrl+Shift+3 twice and an area by Ctrl+Shift+4, each copied
# with Ctrl+C, and the copied PNG's pixels are the screen's as it was.
source "$(dirname "$0")/lib.sh"
frambo=$1
probe="$(dirname "$4")/e2e_image_probe"
mkdir -p "$E2E_ROOT/fb"
e2e_start_display 2560x1440x24 -fbdir "$E2E_ROOT/fb" || e2e_fail "Xvfb did not start"
e2e_start_dbus
# Something to see: a tinted panel on the black root.
trayer --edge top --align left --widthtype pixel --width 900 --heighttype pixel --height 200 --margin 300 \
  --distance 200 --tint 0x3a6ea5 --transparent true --alpha 0 >"$E2E_ROOT/trayer.log" 2>&1 &
E2E_PIDS+=($!)
panel_id() { xwininfo -root -tree | awk '/"panel": \("panel" "trayer"\)/ {print $1; exit}'; }
has_panel() { test -n "$(panel_id)"; }
e2e_wait_for 20 has_panel || e2e_fail "trayer did not start"
eval "$(e2e_xwininfo "$(panel_id)" | awk '/Absolute upper-left X/ {print "px=" $4} /Absolute upper-left Y/ {print "py=" $4}')"

out="$E2E_ROOT/out.log"
LANG=en_US.UTF-8 LANGUAGE=en "$frambo" --autostart >"$out" 2>&1 &
pid=$!
E2E_PIDS+=($pid)
log_count() { grep -cF -- "$1" "$out" || true; }
# The capture buffers are made a second after the tray is up.
e2e_wait_for 30 grep -qF "[memory] capture buffers" "$out" || { cat "$out" >&2; e2e_fail "no capture buffer line"; }
sleep 2

# The screen's colour at each point (#rrggbb), from Xvfb's framebuffer.
screen_at() {
  python3 - "$E2E_ROOT/fb/Xvfb_screen0" "$@" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
header = struct.unpack('>25I', data[:100])
start, stride = header[0] + header[19] * 12, header[12]
for point in sys.argv[2:]:
    x, y = map(int, point.split(','))
    b, g, r = data[start + y * stride + x * 4:start + y * stride + x * 4 + 3]
    print('#%02x%02x%02x' % (r, g, b))
PY
}
overlay_up() { e2e_window_of "$pid" 2560x1440+0+0; }
overlay_gone() { ! overlay_up; }
copy_matches() {
  local what=$1 expected got; shift
  # Xvfb's framebuffer shows the pointer, which no grab holds.
  xdotool mousemove 2550 1430
  expected=$(screen_at "$@")
  xdotool key ctrl+c
  e2e_wait_for 20 overlay_gone || e2e_fail "$what: Ctrl+C did not close the overlay"
  e2e_wait_for 10 sh -c 'xclip -selection clipboard -t image/png -o >"$1" 2>/dev/null && [ -s "$1" ]' _ "$E2E_ROOT/copy.png" ||
    e2e_fail "$what: the clipboard holds no PNG"
  local shifted=() point
  for point in "$@"; do shifted+=("$((${point%,*} - dx)),$((${point#*,} - dy))"); done
  got=$("$probe" "$E2E_ROOT/copy.png" "${shifted[@]}") || e2e_fail "$what: the PNG could not be read"
  [ "$(echo "$got" | head -1)" = "size $size" ] || e2e_fail "$what: the PNG is $(echo "$got" | head -1), not $size"
  [ "$(echo "$got" | tail -n +2)" = "$expected" ] ||
    e2e_fail "$what: the copy's pixels at $* are $(echo $got | cut -d' ' -f3-), the screen's were $(echo $expected)"
}
# The panel's corner and its neighbours outside, and a point well inside.
points=("$px,$py" "$((px - 1)),$py" "$px,$((py - 1))" "$((px + 400)),$((py + 100))" "1500,800")

for round in 1 2; do
  frozen=$(log_count "x frozen in")
  e2e_start_capture ctrl+shift+3
  e2e_wait_for 20 sh -c "[ \$(grep -cF 'x frozen in' '$out') -gt $frozen ]" || e2e_fail "Ctrl+Shift+3 did not freeze"
  sleep 0.6
  dx=0 dy=0 size=2560x1440 copy_matches "screen capture $round" "${points[@]}"
done

# An area from just outside the panel's corner: it freezes as the drag
# begins, from the overlay's own grab.
frozen=$(log_count "x frozen in")
e2e_start_capture ctrl+shift+4
sleep 0.6
xdotool mousemove $((px - 20)) $((py - 20)) mousedown 1 mousemove $((px + 200)) $((py + 150)) \
  mousemove $((px + 500)) $((py + 180)) mouseup 1
e2e_wait_for 20 sh -c "[ \$(grep -cF 'x frozen in' '$out') -gt $frozen ]" || e2e_fail "the area did not freeze"
sleep 0.3
dx=$((px - 20)) dy=$((py - 20)) size=520x200 \
  copy_matches "area capture" "$px,$py" "$((px - 1)),$py" "$px,$((py - 1))" "$((px + 400)),$((py + 100))"

kill -0 $pid || { cat "$out" >&2; e2e_fail "the program ended"; }
grep -q "Uncaught\|uncaught\|\[capture\].*failed" "$out" && { cat "$out" >&2; e2e_fail "an error was logged"; }
echo "large captures: the copies hold the screen's pixels"
