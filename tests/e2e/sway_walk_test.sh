# The capture walk in a real headless sway session, as a user of a
# compositor without a global-shortcut service does it: the captures bound in
# sway's configuration to the program's forwarding commands, the overlay
# driven with the virtual keyboard and pointer, the results read back with
# grim and wl-paste. The settings window shows; Ctrl+Shift+4 maps the
# overlay full screen, and an area with a rectangle copied is the screen
# taken before outside the mark; Ctrl+Shift+3, Ctrl+S saves the output as
# it was; Esc with a mark sets the capture aside, and the tray menu (through
# the tray host stand-in) reopens it; on a second output at scale 2, and on
# a third one turned a quarter at scale 1.5, a copy is that output's
# picture at its pixel size.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/sway_lib.sh"
source "$(dirname "$0")/sway_walk_lib.sh"
frambo=$1

e2e_sway_output 1280x720 1 0,0
e2e_sway_output 800x600 2 1280,0
e2e_sway_output 1200x900 1.5 1680,0
e2e_sway_config_line "output HEADLESS-3 transform 90"
walk_bind_captures "$frambo"
walk_save_folder "$E2E_ROOT/saved"
e2e_start_dbus
e2e_start_sni_host
e2e_start_sway

swaymsg focus output HEADLESS-1 >/dev/null
e2e_move 640 360
out="$E2E_ROOT/out.log"
e2e_sway_start_frambo "$frambo"
echo "settings window: $(e2e_sway_settings_window | cut -f6-11 | tr '\t' ' ')"
e2e_wait_for 20 e2e_sni_item_up || { cat "$out" "$E2E_ROOT/sni.log" >&2; e2e_fail "no StatusNotifierItem registered"; }
# The walk runs on the bare desktop: the window closes to the tray.
e2e_sway_close_settings_window
sleep 0.5
e2e_alive "after its window closed"

walk_area_copy 200 150 600 450
walk_screen_save HEADLESS-1
walk_set_aside HEADLESS-1
walk_reopen_from_shelf
walk_output_copy HEADLESS-2
walk_output_copy HEADLESS-3
e2e_alive "after the walk"
grep -q "Uncaught\|uncaught" "$out" && { cat "$out" >&2; e2e_fail "an uncaught error was logged"; }
echo "sway walk: area copy, screen save, set aside and reopened, a scale-2 and a turned scale-1.5 output's copy"
