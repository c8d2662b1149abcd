# A large copy on the Wayland clipboard reaches a reader whose pipe does not
# block whole: an area of noise (its PNG far larger than a pipe holds),
# copied with Ctrl+C in a real headless sway session, read by a client that
# makes both ends of its pipe O_NONBLOCK and reads as poll says (as a
# compositor's own transfers and XWayland's bridge do), is a whole PNG with
# the area's pixels; wl-paste, whose pipe blocks, gets the same bytes. Read
# again, the copy is still served whole.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/sway_lib.sh"
source "$(dirname "$0")/sway_walk_lib.sh"
frambo=$1
reader="$E2E_TOOLS/e2e_clip_reader"
[ -x "$reader" ] || e2e_fail "no clipboard reader at $reader (build e2e_clip_reader)"

# Noise that PNG cannot squeeze: a 400x300 area of it is over 300 KB.
noise="$E2E_ROOT/noise.png"
"$E2E_PYTHON" - "$noise" 1280 720 <<'EOF'
import os, struct, sys, zlib
path, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rows = b"".join(b"\x00" + os.urandom(w * 3) for _ in range(h))
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
with open(path, "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b""))
EOF
chmod 644 "$noise"
e2e_sway_config_line "output * bg $noise fill"
walk_bind_captures "$frambo"
e2e_start_dbus
e2e_start_sni_host
e2e_start_sway

out="$E2E_ROOT/out.log"
e2e_sway_start_frambo "$frambo"
e2e_sway_close_settings_window

x1=200 y1=150 x2=600 y2=450
e2e_move 2 2
# The area as the screen shows it once the closed window's frame is gone:
# two shots in a row alike.
area_shot() { e2e_grim "$1" -s 1 -g "$x1,$y1 $((x2 - x1))x$((y2 - y1))"; }
area_shot "$WALK_SHOTS/noise-area.png"
_area_still() {
  area_shot "$WALK_SHOTS/noise-area-again.png"
  cmp -s "$WALK_SHOTS/noise-area.png" "$WALK_SHOTS/noise-area-again.png" && return 0
  mv "$WALK_SHOTS/noise-area-again.png" "$WALK_SHOTS/noise-area.png"
  return 1
}
e2e_wait_for 10 _area_still || e2e_fail "the screen did not hold still after the settings window closed"
walk_capture ctrl+shift+4
e2e_drag $x1 $y1 $x2 $y2
sleep 0.3
e2e_key ctrl+c
e2e_wait_for 20 walk_overlay_gone || e2e_fail "Ctrl+C did not close the overlay"
_offers_png() { "$reader" --types 2>/dev/null | grep -qx image/png; }
e2e_wait_for 10 _offers_png || e2e_fail "the clipboard offers no PNG: $("$reader" --types 2>&1 | tr '\n' ' ')"

# FILE: the clipboard's PNG through the non-blocking reader, checked whole
# and equal to the area.
whole_png() {
  local file=$1 size got
  "$reader" image/png >"$file" 2>"$E2E_ROOT/reader.log" ||
    e2e_fail "the non-blocking reader failed: $(cat "$E2E_ROOT/reader.log")"
  size=$(stat -c %s "$file")
  [ "$size" -gt $((128 * 1024)) ] || e2e_fail "the copy is $size bytes: no larger than a pipe, it shows nothing"
  [ "$(tail -c 8 "$file" | od -An -tx1 | tr -d ' \n')" = 49454e44ae426082 ] ||
    e2e_fail "the non-blocking reader got a PNG cut short ($size bytes)"
  got=$(walk_diff "$WALK_SHOTS/noise-area.png" "$file") ||
    e2e_fail "the PNG the non-blocking reader got is not the area: $(echo $got)"
  echo "non-blocking reader: a whole $size-byte PNG, the area's pixels"
}
whole_png "$WALK_SHOTS/read-1.png"
wl-paste -t image/png >"$WALK_SHOTS/wl-paste.png" || e2e_fail "wl-paste read no PNG"
cmp -s "$WALK_SHOTS/read-1.png" "$WALK_SHOTS/wl-paste.png" ||
  e2e_fail "wl-paste got other bytes ($(stat -c %s "$WALK_SHOTS/wl-paste.png")) than the non-blocking reader"
echo "wl-paste: the same bytes"
whole_png "$WALK_SHOTS/read-2.png"
e2e_alive "after the reads"
echo "clipboard: a $(stat -c %s "$WALK_SHOTS/read-1.png")-byte PNG whole for a non-blocking reader and for wl-paste"
