# The Keyboard shortcuts page in a headless sway session, which has no
# global-shortcut service: instead of the recorder it shows the commands to
# bind in the compositor, and a row's copy button puts its command on the
# session's clipboard (read back with wl-paste).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/sway_lib.sh"
frambo=$1

e2e_sway_output 1280x720 1 0,0
e2e_start_dbus
e2e_start_sni_host
e2e_start_sway
swaymsg focus output HEADLESS-1 >/dev/null
e2e_move 640 360
out="$E2E_ROOT/out.log"
e2e_sway_start_frambo "$frambo"
window_rect() { IFS=$'\t' read -r _ _ _ _ _ wx wy ww wh _ _ < <(e2e_sway_settings_window); }
window_rect
shot() {  # the pointer parked away: a headless output draws it into its frames
  e2e_move 10 10
  window_rect
  e2e_grim "$E2E_ROOT/$1.png" -s 1 -g "$wx,$wy ${ww}x$wh"
}
differs_from() { shot now; ! "$E2E_TOOLS/e2e_image_diff" "$E2E_ROOT/now.png" "$E2E_ROOT/$1.png" >/dev/null; }

# The Settings tab, then its Keyboard shortcuts row (as in the session test).
sleep 1
shot about
e2e_click $((wx + 281)) $((wy + 36))
e2e_wait_for 5 differs_from about || e2e_fail "a click on the Settings tab changed nothing"
sleep 1
shot settings
e2e_click $((wx + 200)) $((wy + 178))
e2e_wait_for 5 differs_from settings || e2e_fail "a click on Keyboard shortcuts changed nothing"
sleep 1

# The copy button of the third row (Capture screen), at the window's right
# edge. Where the recorder's slot rows are instead, this click opens a list.
e2e_click $((wx + ww - 40)) $((wy + 309))
copied() { [ "$(wl-paste -n 2>/dev/null)" = "frambo capture screen" ]; }
e2e_wait_for 10 copied ||
  { cat "$out" >&2; e2e_fail "the copy button left '$(wl-paste -n 2>&1)' on the clipboard, not 'frambo capture screen'"; }
e2e_alive "after the copy"
echo "sway: the shortcuts page offers the compositor commands; its copy button puts 'frambo capture screen' on the clipboard"
