# A share that fails keeps the capture. On a desktop where no application
# opens PNG files, both ways in, a share capture (Ctrl+Shift+6, drag, draw,
# Enter) and Ctrl+Shift+S inside an area capture (Ctrl+Shift+4), leave the
# overlay up with its area and mark, and Ctrl+C then puts a PNG with the
# mark on the clipboard; no PNG stays in TMPDIR. E2E_SHOTS=DIR keeps a
# picture of the screen after the failure.
source "$(dirname "$0")/lib.sh"
frambo=$1
probe="$(dirname "$4")/e2e_image_probe"
# No application opens anything: the system's are out of sight.
mkdir -p "$E2E_ROOT/no-apps" "$E2E_ROOT/fb"
export XDG_DATA_DIRS="$E2E_ROOT/no-apps"
e2e_start_display 1200x800x24 -fbdir "$E2E_ROOT/fb" || e2e_fail "Xvfb did not start"
e2e_start_dbus
xsetroot -solid '#336699'

out="$E2E_ROOT/out.log"
LANG=en_US.UTF-8 LANGUAGE=en "$frambo" --autostart >"$out" 2>&1 &
pid=$!
E2E_PIDS+=($pid)
e2e_wait_for 30 grep -qF "[memory] capture buffers" "$out" || { cat "$out" >&2; e2e_fail "the program did not come up"; }
log_count() { grep -cF -- "$1" "$out" || true; }

# The whole screen as a PNG file, for a person looking at the overlay.
screen_png() {
  python3 - "$E2E_ROOT/fb/Xvfb_screen0" "$1" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
header = struct.unpack('>25I', data[:100])
start, stride, w, h = header[0] + header[19] * 12, header[12], header[4], header[5]
rows = [data[start + y * stride:start + y * stride + w * 4] for y in range(h)]
raw = b''.join(b'\0' + bytes(v for p in range(w) for v in row[p * 4:p * 4 + 3][::-1]) for row in rows)
chunk = lambda t, d: struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
open(sys.argv[2], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
                          chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
PY
}
overlay_up() { e2e_window_of "$pid" 1200x800+0+0; }
overlay_gone() { ! overlay_up; }
park() { xdotool mousemove 1195 5; sleep 0.3; }

# The area (200,150)-(800,500) and a rectangle from (300,250) to (450,350)
# in it.
way_in() {
  local what=$1 shortcut=$2 share_key=$3 frozen failed
  frozen=$(log_count "x frozen in")
  failed=$(log_count "[share] failed: Bad state: no application opens image/png")
  e2e_start_capture "$shortcut"
  sleep 0.6
  xdotool mousemove 200 150 mousedown 1 mousemove 500 300 mousemove 800 500 mouseup 1
  e2e_wait_for 20 sh -c "[ \$(grep -cF 'x frozen in' '$out') -gt $frozen ]" || e2e_fail "$what: the area did not freeze"
  sleep 0.3
  xdotool key r
  xdotool mousemove 300 250 mousedown 1 mousemove 380 300 mousemove 450 350 mouseup 1
  sleep 0.5
  park
  xdotool key "$share_key"
  e2e_wait_for 20 sh -c "[ \$(grep -cF '[share] failed: Bad state: no application opens image/png' '$out') -gt $failed ]" ||
    { cat "$out" >&2; e2e_fail "$what: the share did not fail as it should here"; }
  sleep 0.5
  park
  overlay_up || { cat "$out" >&2; e2e_fail "$what: the failed share closed the capture"; }
  # The file written for the share went with it.
  [ -z "$(find "$TMPDIR" -name '*.png')" ] || e2e_fail "$what: the failed share left $(find "$TMPDIR" -name '*.png')"
  # The message is on the screen, over the capture: its pill at the bottom
  # centre is not the dimmed screen just above it.
  screen_png "$E2E_ROOT/failed.png"
  [ -z "${E2E_SHOTS:-}" ] || { mkdir -p "$E2E_SHOTS"; cp "$E2E_ROOT/failed.png" "$E2E_SHOTS/share-failed-$shortcut.png"; }
  local seen
  seen=($("$probe" "$E2E_ROOT/failed.png" 365,749 365,700 | tail -n +2)) || e2e_fail "$what: the screen could not be read"
  [ "${seen[0]}" != "${seen[1]}" ] || e2e_fail "$what: no message on the screen (${seen[*]})"

  # Copy is still there: the PNG holds the area with the mark.
  xdotool key ctrl+c
  e2e_wait_for 20 overlay_gone || e2e_fail "$what: Ctrl+C did not close the overlay"
  rm -f "$E2E_ROOT/copy.png"
  e2e_wait_for 10 sh -c 'xclip -selection clipboard -t image/png -o >"$1" 2>/dev/null && [ -s "$1" ]' _ "$E2E_ROOT/copy.png" ||
    e2e_fail "$what: the clipboard holds no PNG"
  local got
  got=$("$probe" "$E2E_ROOT/copy.png" 20,20 100,150 175,100 300,150) || e2e_fail "$what: the PNG could not be read"
  [ "$(echo "$got" | head -1)" = "size 600x350" ] || e2e_fail "$what: the PNG is $(echo "$got" | head -1), not the area"
  local pixels=($(echo "$got" | tail -n +2))
  [ "${pixels[0]}" = "#336699" ] || e2e_fail "$what: the copy away from the mark is ${pixels[0]}, not the screen"
  [ "${pixels[1]}" != "#336699" ] && [ "${pixels[2]}" != "#336699" ] ||
    e2e_fail "$what: the copy has no rectangle edge where it was drawn (${pixels[*]})"
  [ "${pixels[3]}" = "#336699" ] || e2e_fail "$what: the copy past the rectangle is ${pixels[3]}"
  echo "$what: the failed share kept the capture, and Ctrl+C copied it with its mark"
}

way_in "the share capture" ctrl+shift+6 Return
way_in "an area capture" ctrl+shift+4 ctrl+shift+s

kill -0 $pid || { cat "$out" >&2; e2e_fail "the program ended"; }
grep -q "Uncaught\|uncaught\|\[capture\].*failed" "$out" && { cat "$out" >&2; e2e_fail "an error was logged"; }
echo "a share that fails keeps the capture, both ways in"
