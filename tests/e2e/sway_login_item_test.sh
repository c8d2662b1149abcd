# Launch at startup in a real sway session, which starts no login items: the
# first start writes no autostart entry and stores the switch off, the
# Settings tab shows it off with the row's reason, and turning it on comes
# back off without writing one. The same compositor with a systemd user
# manager that started xdg-desktop-autostart.target (a stand-in on the
# session bus) runs the entries: there the first start writes the entry, the
# switch shows on without the reason, and turning it off removes the entry.
# The switch is read from its pixels: on, its track has the accent colour.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/sway_lib.sh"
frambo=$1

e2e_sway_output 1280x720 1 0,0
e2e_start_dbus
e2e_start_sni_host
e2e_start_sway
out="$E2E_ROOT/out.log"
entry="$XDG_CONFIG_HOME/autostart/app.frambo.Frambo.desktop"
refused="[autostart] setEnabled(true) failed: autostart_failed This session's desktop (sway) starts no login items"
refusals() { grep -cF "$refused" "$out" || true; }
stored_off() { grep -rqs '"launch_at_startup": *false' "$XDG_DATA_HOME"; }

# Whether the switch in the picture NAME is on: a pixel of its track, down
# the column through it, with a strong colour (the off track and the rows
# are greys).
switch_on() {
  local points=() y
  for y in $(seq 340 2 500); do points+=("432,$y"); done
  "$E2E_TOOLS/e2e_image_probe" "$E2E_ROOT/$1.png" "${points[@]}" | tail -n +2 | "$E2E_PYTHON" -c '
import sys
def strong(c):
    r, g, b = (int(c[i:i + 2], 16) for i in (1, 3, 5))
    return max(r, g, b) - min(r, g, b) > 60
sys.exit(0 if any(strong(l.strip()) for l in sys.stdin if l.startswith("#")) else 1)'
}
png_height() { "$E2E_TOOLS/e2e_image_probe" "$1" 0,0 | sed -n 's/^size [0-9]*x//p'; }
# The launch row (a tap anywhere on it turns the switch), then the window
# once it has settled.
tap_launch_row() {
  e2e_click $((wx + 200)) $((wy + 380))
  sleep 2
  e2e_sway_shot "$1"
}
quit_program() {
  e2e_sni click Quit || e2e_fail "the menu's Quit could not be clicked"
  ended() { ! kill -0 $pid 2>/dev/null; }
  e2e_wait_for 20 ended || { cat "$out" >&2; e2e_fail "Quit did not end the program"; }
  wait $pid || true
}

# --- sway alone: no login items. ---
e2e_sway_start_frambo "$frambo"
e2e_wait_for 20 stored_off || { cat "$out" >&2; e2e_fail "the first start in sway did not store launch at startup off"; }
[ "$(refusals)" = 1 ] || { cat "$out" >&2; e2e_fail "the first start was not refused once with the reason"; }
[ ! -e "$entry" ] || e2e_fail "the first start in sway wrote $entry"
e2e_wait_for 20 e2e_sni_item_up || e2e_fail "no StatusNotifierItem registered"
e2e_sway_open_settings_tab none
switch_on none && e2e_fail "the switch shows on where the session starts no login items"
tap_launch_row none_tapped
e2e_wait_for 10 sh -c '[ "$(grep -cF "$1" "$2")" -ge 2 ]' _ "$refused" "$out" ||
  { cat "$out" >&2; e2e_fail "turning the switch on did not ask the host"; }
sleep 1
e2e_sway_shot none_tapped
switch_on none_tapped && e2e_fail "the switch stayed on after the host refused"
e2e_sway_shows none || e2e_fail "the Settings tab changed after the refused switch"
[ ! -e "$entry" ] || e2e_fail "turning the switch on in sway wrote $entry"
stored_off || e2e_fail "the refused switch was stored on"
quit_program
echo "sway: nothing written at the first start, the switch off with its reason, turned on it came back off"

# --- sway with a user manager that started the autostart target. ---
e2e_as_user "$E2E_PYTHON" "$E2E_SWAY_HERE/systemd_user_manager.py" active >"$E2E_ROOT/systemd.log" 2>&1 &
E2E_PIDS+=($!)
e2e_wait_for 10 grep -q ready "$E2E_ROOT/systemd.log" || { cat "$E2E_ROOT/systemd.log" >&2; e2e_fail "the user manager stand-in did not start"; }
# A first run again: no settings stored.
rm -rf "$XDG_DATA_HOME"/* "$XDG_CONFIG_HOME"/autostart
: >"$out"
e2e_sway_start_frambo "$frambo"
e2e_wait_for 20 test -e "$entry" || { cat "$out" >&2; e2e_fail "the first start with the autostart target wrote no $entry"; }
grep -qF "GetUnit xdg-desktop-autostart.target" "$E2E_ROOT/systemd.log" || e2e_fail "the program did not ask the user manager"
[ "$(refusals)" = 0 ] || e2e_fail "the host refused where the target runs the entries"
e2e_wait_for 20 e2e_sni_item_up || e2e_fail "no StatusNotifierItem registered"
e2e_sway_open_settings_tab runs
switch_on runs || e2e_fail "the switch shows off where the autostart target runs the entry"
# The reason is only where no login items run: its row is taller there.
[ "$(png_height "$E2E_ROOT/runs.png")" -lt "$(png_height "$E2E_ROOT/none.png")" ] ||
  e2e_fail "the Settings tab is no shorter without the reason"
tap_launch_row runs_off
e2e_wait_for 10 test ! -e "$entry" || e2e_fail "turning the switch off left $entry"
switch_on runs_off && e2e_fail "the switch shows on after it was turned off"
quit_program
echo "sway with the autostart target: the entry written at the first start, the switch on, turned off it went"
