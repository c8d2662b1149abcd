# Global shortcuts through the desktop portal in a headless sway session:
# the real xdg-desktop-portal on the test's bus with a global-shortcut
# backend of the test's own (portal_lib.sh's "shortcuts", which logs every
# call). At start the program opens one session and binds its four
# shortcuts in one go, the stored keys as preferred triggers. The backend's
# activation of capture-area, carrying an xdg-activation token from sway,
# brings up the overlay, which asks for the keyboard with that token once it
# is mapped; the keys typed next reach it: a drag and Ctrl+C put the area on
# the clipboard. The Keyboard shortcuts page shows the keys the desktop
# assigned and follows the desktop when they change; recording a new
# shortcut binds the set again, and one the desktop leaves unbound is taken.
# `frambo capture area` run with a launch token hands the token on to the
# overlay in the same way.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/sway_lib.sh"
source "$(dirname "$0")/portal_lib.sh"
frambo=$1
token_tool="$E2E_TOOLS/e2e_activation_token"
[ -x "$token_tool" ] || e2e_fail "no activation token tool at $token_tool"

e2e_sway_output 1280x720 1 0,0
e2e_start_dbus
portal_start shortcuts
e2e_start_sni_host
e2e_start_sway
swaymsg focus output HEADLESS-1 >/dev/null
e2e_move 640 360
out="$E2E_ROOT/out.log"
# With its Wayland requests in its output.
WAYLAND_DEBUG=client e2e_sway_start_frambo "$frambo"
source "$(dirname "$0")/sway_walk_lib.sh"

# The backend's calls: one JSON object a line.
calls() {  # NAME: that call's lines
  "$E2E_PYTHON" -c 'import json, sys
for line in open(sys.argv[1]):
    try: c = json.loads(line)
    except ValueError: continue
    if c["call"] == sys.argv[2]: print(json.dumps(c))' "$PORTAL_SHORTCUTS_LOG" "$1"
}
# "id trigger description" of a bind's shortcuts, a line each, sorted.
bound() {
  "$E2E_PYTHON" -c 'import json, sys
c = json.loads(sys.argv[1])
for sid, o in sorted(c["shortcuts"]):
    print(sid, o.get("preferred_trigger", "-"), o.get("description", "-"))' "$1"
}
binds() { calls BindShortcuts | wc -l; }

# --- At start: one session, the four shortcuts in one bind. ---
bound_once() { [ "$(binds)" -ge 1 ]; }
e2e_wait_for 20 bound_once || { cat "$out" "$PORTAL_SHORTCUTS_LOG" >&2; e2e_fail "the program bound no shortcuts through the portal"; }
sleep 1
[ "$(calls CreateSession | wc -l)" = 1 ] || e2e_fail "sessions opened: $(calls CreateSession)"
[ "$(binds)" = 1 ] || e2e_fail "the start bound more than once: $(calls BindShortcuts)"
expected="capture-area CTRL+SHIFT+4 Capture area
capture-screen CTRL+SHIFT+3 Capture screen
capture-share CTRL+SHIFT+6 Send to an app
capture-window CTRL+SHIFT+5 Capture active window"
got=$(bound "$(calls BindShortcuts | head -n1)")
[ "$got" = "$expected" ] || e2e_fail "the first bind: $(echo "$got" | paste -sd'|'), expected $(echo "$expected" | paste -sd'|')"
echo "start: one session, one bind of $(echo "$got" | awk '{print $1 "=" $2}' | paste -sd' ')"

# --- An activation brings up the overlay, which asks for focus with its token. ---
# The settings window is still up: the token is for the overlay that
# takes its place, not for it.
overlay_view() { e2e_sway_views_of "$pid" | awk -F'\t' '$4 == 1'; }
overlay_focused() { [ "$(overlay_view | cut -f3)" = 1 ]; }
token=$(e2e_as_user "$token_tool") || e2e_fail "no activation token from sway"
# The area is beside the settings window, which the overlay replaces.
IFS=$'\t' read -r _ _ _ _ _ wx _ _ _ _ _ < <(e2e_sway_settings_window)
[ "$wx" -ge 380 ] || e2e_fail "the settings window is at x $wx, over the area"
e2e_move 2 2
e2e_grim "$E2E_ROOT/area-before.png" -s 1 -g "20,150 350x300"
portal_shortcuts Activate string:capture-area "string:$token"
e2e_wait_for 20 walk_overlay_up || { cat "$out" >&2; e2e_fail "Activated for capture-area brought up no overlay"; }
e2e_wait_for 5 overlay_focused || e2e_fail "the overlay does not have the keyboard: $(overlay_view)"
# sway focuses a full-screen window on its own; what a desktop that keeps
# new windows from stealing focus needs is in the protocol log: the token,
# for the overlay's surface (the newest), after the commit that maps it.
activated() {
  awk -v token="$token" '
    /-> wl_surface@[0-9]+\.attach\(wl_buffer/ { split($0, a, "wl_surface@"); split(a[2], b, "."); attached[b[1]] = 1 }
    /-> wl_compositor@[0-9]+\.create_surface/ { split($0, a, "wl_surface@"); split(a[2], b, ")"); newest = b[1]
                                                  delete attached[newest] }
    index($0, "activate(\"" token "\", wl_surface@") { split($0, a, "wl_surface@"); split(a[2], b, ")")
                                                      if (b[1] == newest && attached[b[1]]) found = 1; exit }
    END { exit !found }' "$out"
}
e2e_wait_for 5 activated ||
  e2e_fail "no xdg-activation request with the activation's token for the mapped overlay: $(grep -a 'activat' "$out" | tail -n 5)"
# Past the overlay's intro, which takes no input.
sleep 0.6
e2e_drag 20 150 370 450
sleep 0.3
e2e_key ctrl+c
e2e_wait_for 20 walk_overlay_gone || e2e_fail "Ctrl+C did not close the overlay"
walk_paste "$E2E_ROOT/area.png"
got=$("$E2E_TOOLS/e2e_image_diff" "$E2E_ROOT/area-before.png" "$E2E_ROOT/area.png") ||
  e2e_fail "the copied area is not the screen's 350x300 at 20,150: $(echo $got)"
e2e_alive "after the portal's capture"
echo "activation: the overlay maps, asks for focus with the activation's token, and a drag and Ctrl+C copy the area"

# The settings window again, from the tray.
e2e_sni click "Settings…" || e2e_fail "the menu's Settings entry could not be clicked"
e2e_wait_for 10 e2e_sway_settings_window_up || e2e_fail "the tray menu's Settings entry did not bring the window back"

# --- The Keyboard shortcuts page and the tray menu show the desktop's keys. ---
# The tray menu's Capture area entry as "label<TAB>flags".
tray_area() { e2e_sni menu | awk -F'\t' '$2 ~ /^Capture area/ {print $2 "\t" $3}'; }
tray_says() { [ "$(tray_area)" = "$1"$'\t' ]; }
e2e_wait_for 5 tray_says "Capture area    Ctrl+Shift+4" ||
  e2e_fail "the tray menu does not show the desktop's keys for Capture area: $(tray_area)"
e2e_sway_open_shortcuts_page
e2e_sway_shot desktop_keys
# The user gives Capture area other keys in the desktop's settings: the
# page and the tray follow, and come back with the desktop's first words.
portal_shortcuts Describe string:capture-area string:Hyper+4
e2e_wait_for 5 e2e_sway_differs_from desktop_keys || e2e_fail "the page did not follow the desktop's new keys for capture-area"
e2e_wait_for 5 tray_says "Capture area    Hyper+4" || e2e_fail "the tray menu did not follow the desktop's keys: $(tray_area)"
portal_shortcuts Describe string:capture-area string:Ctrl+Shift+4
e2e_wait_for 5 e2e_sway_shows desktop_keys || e2e_fail "the page did not come back with the desktop's Ctrl+Shift+4"
e2e_wait_for 5 tray_says "Capture area    Ctrl+Shift+4" || e2e_fail "the tray menu did not come back: $(tray_area)"
echo "shortcuts page and tray menu: show and follow the desktop's trigger descriptions"

# --- Recording binds the set again; keys the desktop refuses are taken. ---
portal_shortcuts Take array:string:CTRL+ALT+7
e2e_click $((wx + 240)) $((wy + 80))   # Capture area: its list
sleep 0.8
e2e_click $((wx + 240)) $((wy + 80))   # its one shortcut: the capture sheet
sleep 0.8
e2e_key ctrl+alt+7
rebound() { [ "$(binds)" -ge 2 ]; }
e2e_wait_for 10 rebound || { cat "$out" "$PORTAL_SHORTCUTS_LOG" >&2; e2e_fail "recording a shortcut bound nothing again"; }
got=$(bound "$(calls BindShortcuts | sed -n 2p)")
expected="capture-area CTRL+ALT+7 Capture area
capture-screen CTRL+SHIFT+3 Capture screen
capture-share CTRL+SHIFT+6 Send to an app
capture-window CTRL+SHIFT+5 Capture active window"
[ "$got" = "$expected" ] || e2e_fail "the bind after recording: $(echo "$got" | paste -sd'|')"
taken_logged() { grep -q "\[hotkey\] .*⌃⌥7 is taken" "$out"; }
e2e_wait_for 10 taken_logged || { cat "$out" >&2; e2e_fail "the shortcut the desktop left unbound was not taken"; }
e2e_alive "after recording"
echo "recorder: the new shortcut went to the desktop in a second bind of all four; the desktop's refusal reads as taken"

# --- A session the desktop closes is opened again, with the set bound in it. ---
sessions() { calls CreateSession | wc -l; }
before=$(binds)
portal_shortcuts CloseSession
reopened() { [ "$(sessions)" -ge 2 ] && [ "$(binds)" -gt "$before" ]; }
e2e_wait_for 10 reopened || { cat "$out" >&2; e2e_fail "the program opened no new session after the desktop closed its own"; }
sleep 0.5
session=$(calls CreateSession | tail -n1 | "$E2E_PYTHON" -c 'import json, sys; print(json.load(sys.stdin)["session"])')
last=$(calls BindShortcuts | tail -n1)
[ "$(echo "$last" | "$E2E_PYTHON" -c 'import json, sys; print(json.load(sys.stdin)["session"])')" = "$session" ] ||
  e2e_fail "the bind after the new session went elsewhere: $last"
[ "$(bound "$last")" = "$expected" ] || e2e_fail "the new session's bind: $(bound "$last" | paste -sd'|')"
e2e_alive "after the desktop closed the session"
echo "session: closed by the desktop, opened again with the four shortcuts bound"

# --- A command's launch token: `frambo capture area` run with an
# xdg-activation token (as a launcher gives one) hands it to the running
# copy, and the overlay asks for the keyboard with it. ---
token=$(e2e_as_user "$token_tool") || e2e_fail "no activation token from sway"
e2e_as_user env XDG_ACTIVATION_TOKEN="$token" "$frambo" capture area || e2e_fail "'frambo capture area' failed"
e2e_wait_for 20 walk_overlay_up || { cat "$out" >&2; e2e_fail "'frambo capture area' brought up no overlay"; }
e2e_wait_for 5 activated ||
  e2e_fail "no xdg-activation request with the launch's token for the mapped overlay: $(grep -a 'activat' "$out" | tail -n 5)"
sleep 0.6
e2e_key esc
e2e_wait_for 20 walk_overlay_gone || e2e_fail "Esc did not close the overlay the command opened"
e2e_alive "after the command's capture"
echo "command: the overlay 'frambo capture area' opens asks for focus with the launch's token"
