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

# The Settings tab, then its Keyboard shortcuts row (as in the session test).
e2e_sway_open_shortcuts_page

# The copy button of the third row (Capture screen), at the window's right
# edge. Where the recorder's slot rows are instead, this click opens a list.
e2e_click $((wx + ww - 40)) $((wy + 309))
copied() { [ "$(wl-paste -n 2>/dev/null)" = "frambo capture screen" ]; }
e2e_wait_for 10 copied ||
  { cat "$out" >&2; e2e_fail "the copy button left '$(wl-paste -n 2>&1)' on the clipboard, not 'frambo capture screen'"; }
e2e_alive "after the copy"
echo "sway: the shortcuts page offers the compositor commands; its copy button puts 'frambo capture screen' on the clipboard"
