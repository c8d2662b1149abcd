# The program in a real headless sway session with swaybar's own tray, as
# the desktop around it decides: the settings window floats at its own fixed
# size on Qt's wayland platform and through XWayland, at every height its
# pages give it; a right click on the icon (swaybar shows no menus, it asks
# the item) opens the tray menu at the pointer; its words follow the
# session's XDG_CURRENT_DESKTOP (a bare compositor that starts no login
# items, GNOME's own shortcut settings); and forced onto XWayland, where the
# screen cannot be captured, a capture from a bound key opens the window,
# whose Permission row says so (no notification service runs here).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/sway_lib.sh"
frambo=$1

e2e_sway_output 1280x720 1 0,0
e2e_sway_config_line "floating_modifier Mod4 normal"
e2e_sway_config_line "xwayland enable"
e2e_sway_bind ctrl+shift+4 "$frambo" capture area
# swaybar with its own tray, which hosts the items the stand-in watches.
e2e_sway_config_line "bar {
  position top
  tray_output *
  colors {
    background #000000
  }
}"
e2e_start_dbus
e2e_start_sni_host
e2e_start_sway
out="$E2E_ROOT/out.log"

# The window floats (sway floats a toplevel whose least and largest sizes
# are equal) at 480 wide and the height it asked for.
# (awk: an XWayland view has no app_id, an empty field read would drop.)
window_rect() { read -r floating wx wy ww wh < <(e2e_sway_settings_window | awk -F'\t' '{print $5, $6, $7, $8, $9}'); }
fixed_and_floating() {
  window_rect
  [ "$floating" = 1 ] && [ "$ww" = 480 ] && [ "$wh" -ge 200 ] && [ "$wh" -lt 720 ]
}
# Until its height has settled (the pages size it once laid out).
settled() {
  local first
  window_rect; first="$ww $wh"
  sleep 1.5
  window_rect; [ "$ww $wh" = "$first" ]
}
# Resizing it as a user does (the floating modifier and a right-button
# drag, which sway holds to the window's least and largest sizes) leaves
# it as it was.
keeps_size_when_asked() {
  e2e_wait_for 10 settled || return 1
  local before="$ww $wh" cx=$((wx + ww / 2)) cy=$((wy + wh / 2))
  e2e_move $cx $cy
  e2e_input press super
  e2e_input down right
  local i
  for i in 1 2 3 4 5 6 7 8; do e2e_move $((cx + i * 40)) $((cy + i * 25)); done
  e2e_input up right
  e2e_input release super
  sleep 0.5
  e2e_wait_for 5 fixed_and_floating || return 1
  [ "$ww $wh" = "$before" ] || { echo "resized from $before to $ww $wh" >&2; return 1; }
}
png_height() { "$E2E_TOOLS/e2e_image_probe" "$1" 0,0 | sed -n 's/^size [0-9]*x//p'; }
# A later start stays in the tray: the icon's left click opens the window.
open_from_tray() {
  e2e_wait_for 30 e2e_sni_item_up || { cat "$out" >&2; e2e_fail "no StatusNotifierItem registered"; }
  e2e_sni activate || e2e_fail "the item could not be activated"
  e2e_wait_for 20 e2e_sway_settings_window_up || { cat "$out" >&2; e2e_fail "a left click on the icon showed no window"; }
}
quit_program() {
  e2e_sni click Quit || e2e_fail "the menu's Quit could not be clicked"
  ended() { ! kill -0 $pid 2>/dev/null; }
  e2e_wait_for 20 ended || { cat "$out" >&2; e2e_fail "Quit did not end the program"; }
  wait $pid || true
  no_items() { [ -z "$(e2e_sni items)" ]; }
  e2e_wait_for 10 no_items || e2e_fail "the item stayed registered: $(e2e_sni items)"
}

# --- On Qt's wayland platform, in a session that names sway. ---
e2e_sway_start_frambo "$frambo"
e2e_wait_for 10 fixed_and_floating || e2e_fail "the About tab's window is not fixed and floating: $(e2e_sway_settings_window)"
about_h=$wh
keeps_size_when_asked || e2e_fail "a resize changed the window: $(e2e_sway_settings_window)"
e2e_wait_for 20 e2e_sni_item_up || e2e_fail "no StatusNotifierItem registered"
e2e_sway_open_shortcuts_page
e2e_wait_for 10 fixed_and_floating || e2e_fail "the shortcuts page's window is not fixed and floating: $(e2e_sway_settings_window)"
e2e_sway_shot shortcuts_sway
[ "$wh" != "$about_h" ] || e2e_fail "the shortcuts page kept the About tab's height $wh"
e2e_key esc
e2e_wait_for 5 e2e_sway_shows settings || e2e_fail "Esc did not bring the Settings tab back"
e2e_wait_for 10 fixed_and_floating || e2e_fail "the Settings tab's window is not fixed and floating"
keeps_size_when_asked || e2e_fail "a resize changed the Settings tab's window: $(e2e_sway_settings_window)"
settings_sway_h=$wh
cp "$E2E_ROOT/settings.png" "$E2E_ROOT/settings_sway.png"
echo "wayland: fixed and floating at ${about_h} and ${settings_sway_h}; a resize kept it"

# --- The tray menu from swaybar's own tray, which shows no menus itself:
# a right click on the icon asks the item for its menu (ContextMenu), which
# opens at the pointer as a popup, never as a window of its own. ---
e2e_sway_close_settings_window
# The icon: the bar's rightmost pixel that is not its background.
icon_x=""
bar_shot() { e2e_grim "$E2E_ROOT/bar.png" -s 1 -g "0,0 1280x${bar_h}"; }
find_icon() {
  bar_shot
  local x colour
  for x in $(seq 1276 -2 1150); do
    colour=$("$E2E_TOOLS/e2e_image_probe" "$E2E_ROOT/bar.png" "$x,$((bar_h / 2))" | tail -n1)
    if [ "$colour" != "#000000" ]; then icon_x=$((x - 6)); return 0; fi
  done
  return 1
}
bar_h=$(swaymsg -t get_bar_config bar-0 -r | "$E2E_PYTHON" -c 'import json,sys; b=json.load(sys.stdin); print(b.get("height") or 0)')
[ "$bar_h" -gt 0 ] 2>/dev/null || bar_h=20
e2e_move 640 400
e2e_wait_for 20 find_icon || e2e_fail "swaybar shows no tray icon"
e2e_move $icon_x $((bar_h / 2))
e2e_input click right
# The menu is drawn beside the pointer, over the output as it was: away
# from the pointer the screen is what it was before.
near="$((icon_x - 300)),0 300x320"
far="0,420 700x300"
e2e_grim "$E2E_ROOT/near_before.png" -s 1 -g "$near"
e2e_grim "$E2E_ROOT/far_before.png" -s 1 -g "$far"
menu_up() {
  e2e_grim "$E2E_ROOT/near.png" -s 1 -g "$near"
  ! "$E2E_TOOLS/e2e_image_diff" "$E2E_ROOT/near_before.png" "$E2E_ROOT/near.png" >/dev/null
}
e2e_wait_for 15 menu_up || { cat "$out" >&2; e2e_fail "a right click on swaybar's icon showed no menu"; }
sleep 1
e2e_grim "$E2E_ROOT/far.png" -s 1 -g "$far"
"$E2E_TOOLS/e2e_image_diff" --tolerance 8 "$E2E_ROOT/far_before.png" "$E2E_ROOT/far.png" >/dev/null ||
  e2e_fail "with the menu open the screen away from it changed"
# No tiled window came with it: the program's only view is the full-screen
# one the menu is a popup of.
views=$(e2e_sway_views_of $pid)
[ "$(echo "$views" | awk -F'\t' '$5 == 0 && $4 == 0' | grep -c .)" = 0 ] ||
  e2e_fail "the tray menu came with a tiled window: $views"
# (The menu's window is full-screen and has the program's name too.)
e2e_sway_views_of $pid | awk -F'\t' '$11 == "Frambo" && $4 == 0' | grep -q . && { cat "$out" "$E2E_ROOT/sni.log" >&2; grep -i "swaybar\|tray\|sni" "$E2E_ROOT/sway.log" | tail -20 >&2; e2e_fail "a right click on the icon opened the settings window"; }
# Esc closes the menu and what it came over.
e2e_key esc
menu_gone() { [ -z "$(e2e_sway_views_of $pid)" ]; }
e2e_wait_for 10 menu_gone || e2e_fail "Esc left the menu's window: $(e2e_sway_views_of $pid)"
# Its entries are the menu's: the last one, Quit, chosen by the keyboard,
# ends the program.
e2e_move $icon_x $((bar_h / 2))
e2e_input click right
e2e_wait_for 15 menu_up || e2e_fail "a second right click showed no menu"
# Drawn whole: two pictures alike.
menu_still() {
  cp "$E2E_ROOT/near.png" "$E2E_ROOT/near_last.png"
  sleep 0.5
  menu_up && "$E2E_TOOLS/e2e_image_diff" "$E2E_ROOT/near_last.png" "$E2E_ROOT/near.png" >/dev/null
}
e2e_wait_for 10 menu_still || e2e_fail "the menu did not settle"
e2e_key up
e2e_key return
ended() { ! kill -0 $pid 2>/dev/null; }
e2e_wait_for 20 ended || { cat "$out" >&2; e2e_fail "Quit from the menu swaybar asked for did not end the program"; }
wait $pid || true
no_items() { [ -z "$(e2e_sni items)" ]; }
e2e_wait_for 10 no_items || e2e_fail "the item stayed registered: $(e2e_sni items)"
echo "tray: swaybar's right click opened the menu at the pointer; Esc closed it, its Quit ended the program"

# --- The same program in a session that names GNOME. ---
(cd "$E2E_ROOT" && XDG_CURRENT_DESKTOP=GNOME QT_QPA_PLATFORM=wayland LANG=en_US.UTF-8 LANGUAGE=en \
  exec setpriv --reuid="$E2E_SWAY_USER" --regid="$E2E_SWAY_GROUP" --clear-groups "$frambo") >"$out" 2>&1 &
pid=$!
E2E_PIDS+=($pid)
open_from_tray
e2e_wait_for 10 fixed_and_floating || e2e_fail "the window is not fixed and floating"
e2e_sway_open_shortcuts_page
e2e_sway_shot shortcuts_gnome
_e2e_sway_same shortcuts_gnome shortcuts_sway &&
  e2e_fail "the shortcuts page reads the same under GNOME as under sway (the note names no desktop's settings)"
# Launch at startup says what starts the program only where the session
# runs no login items: its row is shorter under GNOME.
[ "$(png_height "$E2E_ROOT/settings.png")" -lt "$(png_height "$E2E_ROOT/settings_sway.png")" ] ||
  e2e_fail "the Settings tab is as tall under GNOME as under sway: the launch row's note is missing on sway or shown on GNOME"
quit_program
echo "words: the shortcuts note and the launch row follow XDG_CURRENT_DESKTOP"

# --- Forced onto XWayland: no capture, and the window says why. ---
swaymsg exec "echo \$DISPLAY >$E2E_ROOT/display" >/dev/null
e2e_wait_for 10 test -s "$E2E_ROOT/display" || e2e_fail "sway told no DISPLAY"
xdisplay=$(cat "$E2E_ROOT/display")
[ -n "$xdisplay" ] || { grep -i xwayland "$E2E_ROOT/sway.log" >&2; e2e_fail "sway runs no XWayland"; }
: >"$out"
(cd "$E2E_ROOT" && DISPLAY=$xdisplay QT_QPA_PLATFORM=xcb LANG=en_US.UTF-8 LANGUAGE=en \
  exec setpriv --reuid="$E2E_SWAY_USER" --regid="$E2E_SWAY_GROUP" --clear-groups "$frambo") >"$out" 2>&1 &
pid=$!
E2E_PIDS+=($pid)
open_from_tray
grep -q "no screen capture: running on X11 (XWayland)" "$out" || { cat "$out" >&2; e2e_fail "the program did not log why it cannot capture"; }
e2e_wait_for 10 fixed_and_floating || e2e_fail "on XWayland the window is not fixed and floating: $(e2e_sway_settings_window)"
keeps_size_when_asked || e2e_fail "on XWayland a resize changed the window: $(e2e_sway_settings_window)"
e2e_sway_close_settings_window
# The bound key: nothing is captured, and the window comes back on the
# Settings tab, whose Permission row says why.
e2e_key ctrl+shift+4
e2e_wait_for 20 e2e_sway_settings_window_up || { cat "$out" "$E2E_RELAY_LOG" >&2; e2e_fail "a capture on XWayland showed nothing"; }
e2e_wait_for 10 fixed_and_floating || e2e_fail "the window that came back is not fixed and floating"
sleep 1
e2e_sway_shot settings_xwayland
# Its row is the tab's first, red and longer than "Screenshots are
# available": the tab is taller than the wayland run's.
[ "$(png_height "$E2E_ROOT/settings_xwayland.png")" -gt "$settings_sway_h" ] ||
  e2e_fail "the Settings tab on XWayland is no taller than where captures work ($wh)"
# No overlay came up: the program has one view, not full-screen.
[ "$(e2e_sway_views_of $pid | awk -F'\t' '$4 == 1' | wc -l)" = 0 ] && [ "$(e2e_sway_views_of $pid | wc -l)" = 1 ] ||
  e2e_fail "the refused capture left other views: $(e2e_sway_views_of $pid)"
e2e_alive "after the refused capture"
quit_program
echo "xwayland: the refused capture opened the Settings tab (${wh} tall), fixed and floating"
