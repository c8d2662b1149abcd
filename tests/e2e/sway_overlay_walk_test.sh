# The overlay walked in a real headless sway session with two outputs, the
# second at scale 2: a capture on one output after a capture on the other
# shows its frozen screen whole once the pointer moves (both ways); the
# share chooser comes up in the overlay, Esc on it goes back to the marked
# capture, and it offers the default viewer, found in the user's data
# folder without a type cache; the text tool chosen by its letter starts
# the text at the first click, with its style panel while it is typed; the
# crosshair is where the resting pointer is from the first frame; the
# panels are dark under the stored dark theme, and Ctrl+Shift+Z in the
# overlay turns them light.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/sway_lib.sh"
source "$(dirname "$0")/sway_walk_lib.sh"
frambo=$1

e2e_sway_output 1280x720 1 0,0
e2e_sway_output 800x600 2 1280,0
walk_backgrounds "#3a6ea5"
walk_bind_captures "$frambo"
walk_save_folder "$E2E_ROOT/saved" '"theme_mode": "dark"'
walk_image_viewer "$E2E_ROOT/viewed"
e2e_start_dbus
e2e_start_sni_host
e2e_start_sway

swaymsg focus output HEADLESS-1 >/dev/null
e2e_move 640 360
out="$E2E_ROOT/out.log"
e2e_sway_start_frambo "$frambo"
e2e_wait_for 20 e2e_sni_item_up || { cat "$out" "$E2E_ROOT/sni.log" >&2; e2e_fail "no StatusNotifierItem registered"; }
e2e_sway_close_settings_window
sleep 0.5
e2e_alive "after its window closed"

walk_pointer_known_at_start
walk_overlay_theme
walk_area_copy 200 150 600 450
walk_frozen_whole HEADLESS-2
walk_area_copy 1400 100 1600 250
walk_frozen_whole HEADLESS-1
walk_share_chooser
walk_text_first_click
e2e_alive "after the walk"
grep -q "Uncaught\|uncaught" "$out" && { cat "$out" >&2; e2e_fail "an uncaught error was logged"; }
echo "sway overlay walk: frozen screens whole across outputs, the share chooser, the text tool's first click, the resting pointer, the theme"
