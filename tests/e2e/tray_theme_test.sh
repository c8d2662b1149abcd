# The program's look follows the desktop it runs on. A settings portal on
# the private bus flips the desktop between light and dark and the open
# settings window follows within a second, without a restart; so does an
# open capture's overlay, whose panels Ctrl+Shift+Z in it turns light and
# dark again, stored and shown at once. Then, with no
# portal, the tray icon stands out from a dark panel and, after the panel
# comes back light, from a light one; and a tray that names its icons'
# colour is followed.
source "$(dirname "$0")/lib.sh"
frambo=$1
fb="$E2E_ROOT/fb"
mkdir -p "$fb"
e2e_start_display 1200x800x24 -fbdir "$fb"
e2e_start_dbus
xsetroot -solid '#336699'
out="$E2E_ROOT/out.log"
# The system's python, which has the D-Bus bindings (a python of the user's
# own earlier on PATH may not).
python=/usr/bin/python3

# Prints the colours of screen pixels, one "x,y" argument each, as "r g b".
pixels() {
  "$python" - "$fb/Xvfb_screen0" "$@" <<'PY'
import struct, sys
d = open(sys.argv[1], "rb").read()
header = struct.unpack(">25I", d[:100])
bpl, ncolors = header[12], header[19]
off = header[0] + ncolors * 12
for a in sys.argv[2:]:
    x, y = map(int, a.split(","))
    o = off + y * bpl + x * 4
    print(d[o + 2], d[o + 1], d[o])
PY
}
luma() { awk '{ printf "%d\n", 0.299 * $1 + 0.587 * $2 + 0.114 * $3 }'; }
geometry() { e2e_xwininfo "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x, y, w, h}'; }

# --- The window follows the portal's color-scheme. ---
"$python" "$(dirname "$0")/settings_portal.py" 1 >"$E2E_ROOT/portal.log" 2>&1 &
E2E_PIDS+=($!)
portal_up() { grep -q ready "$E2E_ROOT/portal.log" 2>/dev/null; }
e2e_wait_for 10 portal_up || { cat "$E2E_ROOT/portal.log" >&2; e2e_fail "the portal stand-in did not start"; }
set_scheme() {
  dbus-send --session --print-reply --dest=org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop \
    org.frambo.test.Portal.SetColorScheme "uint32:$1" >/dev/null
}

e2e_start_frambo "$frambo"
sleep 2
win=$(e2e_settings_window)
# The window's own background: a strip along its left edge, below the tabs.
window_luma() {
  local x y w h
  read -r x y w h < <(geometry "$win")
  pixels "$((x + 3)),$((y + h - 4))" | luma
}
window_is() {  # dark or light
  local l
  l=$(window_luma)
  if [ "$1" = dark ]; then [ "$l" -lt 80 ]; else [ "$l" -gt 175 ]; fi
}
# Qt's own palette here is light: dark is the portal's word.
e2e_wait_for 5 window_is dark || { cat "$out" >&2; e2e_fail "the window is not dark though the desktop prefers dark (luma $(window_luma))"; }
for scheme in light dark light; do
  set_scheme "$([ $scheme = dark ] && echo 1 || echo 2)"
  # The theme blends over 200 ms; a loaded machine gets a few seconds.
  e2e_wait_for 3 window_is $scheme || { cat "$out" >&2; e2e_fail "the window did not turn $scheme within 3 s (luma $(window_luma))"; }
done

# --- The overlay's panels follow the theme, in a capture that is up. ---
# An area from 300,150 to 900,450: the toolbar hangs 12 below it, its right
# end at the area's; the action panel stands 12 right of it, its foot at
# the area's. Probed 3 inside their ends, clear of the buttons.
overlay_up() { e2e_window_of "$pid" 1200x800+0+0; }
overlay_gone() { ! overlay_up; }
panels_luma() { pixels 897,482 914,343 | luma | sort -n | sed -n '1p;$p' | tr '\n' ' '; }
panels_are() {  # dark or light: both panels
  local lo hi
  read -r lo hi < <(panels_luma)
  if [ "$1" = dark ]; then [ "$hi" -lt 80 ]; else [ "$lo" -gt 200 ]; fi
}
prefs_theme() { grep -o '"theme_mode": *"[a-z]*"' "$XDG_DATA_HOME/Frambo/preferences.json" 2>/dev/null | grep -o '[a-z]*"$' | tr -d '"'; }
stored_is() { [ "$(prefs_theme)" = "$1" ]; }
e2e_start_capture ctrl+shift+4
sleep 0.6
xdotool mousemove 300 150 mousedown 1 mousemove 600 300 mousemove 900 450 mouseup 1 mousemove 40 40
e2e_wait_for 20 grep -qF "x frozen in" "$out" || { cat "$out" >&2; e2e_fail "the area did not freeze"; }
e2e_wait_for 3 panels_are light || e2e_fail "the overlay's panels are not light under the light desktop (luma $(panels_luma))"
# Theme mode "system": the desktop turning dark reaches the open overlay.
set_scheme 1
e2e_wait_for 3 panels_are dark || e2e_fail "the overlay's panels did not follow the desktop to dark (luma $(panels_luma))"
# Ctrl+Shift+Z in the overlay: stored light, shown at once; and back.
for theme in light dark; do
  xdotool key ctrl+shift+z
  e2e_wait_for 3 panels_are $theme || e2e_fail "Ctrl+Shift+Z in the overlay did not turn its panels $theme (luma $(panels_luma))"
  e2e_wait_for 5 stored_is $theme || e2e_fail "Ctrl+Shift+Z in the overlay stored '$(prefs_theme)', not $theme"
done
xdotool key Escape
e2e_wait_for 20 overlay_gone || e2e_fail "Esc did not close the overlay"
echo "overlay: light, then dark with the desktop, then light and dark by Ctrl+Shift+Z"
kill -0 $pid || { cat "$out" >&2; e2e_fail "the program ended"; }
kill $pid
wait $pid 2>/dev/null || true
grep -q "Uncaught\|uncaught" "$out" && { cat "$out" >&2; e2e_fail "an uncaught error was logged"; }
kill "${E2E_PIDS[-2]}"  # the portal

# --- The tray icon stands out from a dark panel and from a light one. ---
panel_id() { xwininfo -root -tree | awk '/"panel": \("panel" "trayer"\)/ {print $1; exit}'; }
start_panel() {  # tint
  trayer --SetDockType true --expand false --widthtype pixel --width 200 \
    --transparent true --alpha 0 --tint "$1" >>"$E2E_ROOT/trayer.log" 2>&1 &
  E2E_PIDS+=($!)
  panel=$!
  e2e_wait_for 20 has_panel || e2e_fail "trayer did not start"
}
has_panel() { test -n "$(panel_id)"; }
tray_icon() { e2e_xwininfo "$(panel_id)" -tree 2>/dev/null | awk '/"Frambo"/ {print $1; exit}'; }
icon_embedded() { test -n "$(tray_icon)"; }
# The share of the icon's pixels whose brightness is far from the panel's
# (its corner, which the glyph leaves clear), in percent.
contrast_share() {
  local x y w h args=() i j
  read -r x y w h < <(geometry "$(tray_icon)")
  for ((j = 0; j < h; j++)); do for ((i = 0; i < w; i++)); do args+=("$((x + i)),$((y + j))"); done; done
  pixels "${args[@]}" | luma | awk 'NR == 1 {p = $1} { d = $1 - p; if (d < 0) d = -d; if (d > 90) n++ } END {printf "%d\n", 100 * n / NR}'
}
icon_stands_out() { [ "$(contrast_share)" -ge 10 ]; }
panel_luma() { local x y w h; read -r x y w h < <(geometry "$(tray_icon)"); pixels "$x,$y" | luma; }

start_panel 0x202020
LANG=en_US.UTF-8 LANGUAGE=en "$frambo" >"$out" 2>&1 &
pid=$!
E2E_PIDS+=($pid)
e2e_wait_for 30 icon_embedded || { cat "$out" >&2; e2e_fail "the tray icon was not embedded"; }
[ "$(panel_luma)" -lt 60 ] || e2e_fail "the panel is not dark (luma $(panel_luma))"
e2e_wait_for 10 icon_stands_out || e2e_fail "the tray icon does not stand out from a dark panel ($(contrast_share)% of its pixels)"
echo "dark panel: $(contrast_share)% of the icon's pixels stand out"

# The panel comes back light (a theme change restarts it); the program takes
# its icon to the new tray.
kill $panel
# Else the dying panel's window could pass for the new one's.
no_panel() { ! has_panel; }
e2e_wait_for 10 no_panel || e2e_fail "the killed panel's window stayed"
start_panel 0xf0f0f0
e2e_wait_for 30 icon_embedded || { cat "$out" >&2; e2e_fail "the tray icon was not embedded in the new panel"; }
[ "$(panel_luma)" -gt 200 ] || e2e_fail "the panel is not light (luma $(panel_luma))"
e2e_wait_for 10 icon_stands_out || e2e_fail "the tray icon does not stand out from a light panel ($(contrast_share)% of its pixels)"
echo "light panel: $(contrast_share)% of the icon's pixels stand out"

# A tray that names the colour its icons are drawn in (_NET_SYSTEM_TRAY_COLORS
# on the tray manager's window) is taken at its word over the pixels; when it
# stops saying, the pixels decide again.
tray_manager() {
  "$python" - <<'PY'
import ctypes
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XGetSelectionOwner.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
d = x.XOpenDisplay(None)
print(hex(x.XGetSelectionOwner(d, x.XInternAtom(d, b"_NET_SYSTEM_TRAY_S0", 0))))
PY
}
dot_luma() { local x y w h; read -r x y w h < <(geometry "$(tray_icon)"); pixels "$((x + w / 2)),$((y + h / 2))" | luma; }
dot_is() { if [ "$1" = light ]; then [ "$(dot_luma)" -gt 200 ]; else [ "$(dot_luma)" -lt 60 ]; fi; }
manager=$(tray_manager)
[ "$manager" != 0x0 ] || e2e_fail "no tray manager owns the selection"
dot_is dark || e2e_fail "the glyph on the light panel is not dark (luma $(dot_luma))"
# normal, error, warning, success; 16 bits a channel
xprop -id "$manager" -f _NET_SYSTEM_TRAY_COLORS 32c -set _NET_SYSTEM_TRAY_COLORS \
  0xffff,0xffff,0xffff,0xffff,0,0,0xffff,0xffff,0,0,0xffff,0
e2e_wait_for 10 dot_is light || e2e_fail "the glyph did not follow the tray's light colour (luma $(dot_luma))"
xprop -id "$manager" -remove _NET_SYSTEM_TRAY_COLORS
e2e_wait_for 10 dot_is dark || e2e_fail "the glyph did not go back to the panel's own contrast (luma $(dot_luma))"
kill -0 $pid || { cat "$out" >&2; e2e_fail "the program ended"; }
grep -q "Uncaught\|uncaught" "$out" && { cat "$out" >&2; e2e_fail "an uncaught error was logged"; }
exit 0
