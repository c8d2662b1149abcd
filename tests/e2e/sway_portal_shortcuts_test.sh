# Global shortcuts through the desktop portal in a headless sway session:
# the real xdg-desktop-portal on the test's bus with a global-shortcut
# backend of the test's own (portal_lib.sh's "shortcuts", which logs every
# call), binding as newer portals do (BindShortcuts) or, with
# PORTAL_SHORTCUTS_MODE=create, as Plasma 5.27's does (what CreateSession
# carries; a BindShortcuts that binds nothing and opens the desktop's
# settings). At start the program opens one session under its stable token,
# carrying its four shortcuts, the stored keys as preferred triggers, asks
# what the session holds, and binds them in one go only where it does not
# hold them: never where CreateSession bound them. The backend's
# activation of capture-area, carrying an xdg-activation token from sway,
# brings up the overlay, which asks for the keyboard with that token once it
# is mapped; the keys typed next reach it: a drag and Ctrl+C put the area on
# the clipboard. The Keyboard shortcuts page shows the keys the desktop
# assigned and follows the desktop when they change, as do the tray menu's
# entries, all in the program's words (Ctrl+Shift+4 for KDE's Ctrl+$);
# recording a new
# shortcut binds the set again (an empty answer is read from ListShortcuts),
# and one the desktop leaves without keys is said to have none, never to be
# taken. `frambo capture area` run with a launch token hands the token on to
# the overlay in the same way. A second start under the same token finds the
# keys bound, binds nothing and opens nothing.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/sway_lib.sh"
source "$(dirname "$0")/portal_lib.sh"
frambo=$1
mode=${PORTAL_SHORTCUTS_MODE:-bind}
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
# "id trigger description" of a bind's shortcuts (or those CreateSession
# carried), a line each, sorted.
bound() {
  "$E2E_PYTHON" -c 'import json, sys
c = json.loads(sys.argv[1])
for sid, o in sorted(c.get("shortcuts", c.get("options", {}).get("shortcuts", []))):
    print(sid, o.get("preferred_trigger", "-"), o.get("description", "-"))' "$1"
}
binds() { calls BindShortcuts | wc -l; }
sessions() { calls CreateSession | wc -l; }
settings_opened() { calls OpenSettings | wc -l; }
# The backend's calls in order, by name, from line FROM on (1 unless given).
order() {
  "$E2E_PYTHON" -c 'import json, sys
lines = [l for l in open(sys.argv[1]) if l.startswith("{")][int(sys.argv[2]) - 1:]
print(" ".join(json.loads(l)["call"] for l in lines))' "$PORTAL_SHORTCUTS_LOG" "${1:-1}"
}
# Whether the calls from line FROM on are CALLS, each later registration
# run adding a ListShortcuts that binds nothing.
order_is() { order "$1" | grep -Eqx "$2( ListShortcuts)*"; }
# Every session under the program's one token.
one_token() {
  calls CreateSession | "$E2E_PYTHON" -c 'import json, sys
for line in sys.stdin:
    c = json.loads(line)
    assert c["options"].get("session_handle_token") == "frambo" and c["session"].endswith("/frambo"), line'
}
# The tray menu's entry LABEL as "label<TAB>flags".
tray_entry() { e2e_sni menu | awk -F'\t' -v l="$1" 'index($2, l) == 1 {print $2 "\t" $3}'; }
tray_shows() { [ "$(tray_entry "$1")" = "$1    $2"$'\t' ]; }
tray_area() { tray_entry "Capture area"; }
tray_says() { [ "$(tray_area)" = "$1"$'\t' ]; }
# The lines saying the desktop assigned a shortcut no keys.
no_keys_logged() { grep -c "\[hotkey\] .* has no keys from the desktop" "$out"; }

# --- At start: one session under the stable token, carrying the four;
# asked what it holds; bound only where it does not hold them. ---
expected="capture-area CTRL+SHIFT+4 Capture area
capture-screen CTRL+SHIFT+3 Capture screen
capture-share CTRL+SHIFT+6 Send to an app
capture-window CTRL+SHIFT+5 Capture active window"
e2e_wait_for 20 tray_shows "Capture screen" "Ctrl+Shift+3" ||
  { cat "$out" "$PORTAL_SHORTCUTS_LOG" >&2; e2e_fail "the desktop's keys did not reach the tray: $(tray_entry 'Capture screen')"; }
sleep 1
[ "$(sessions)" = 1 ] || e2e_fail "sessions opened: $(calls CreateSession)"
one_token || e2e_fail "a session under another token: $(calls CreateSession)"
got=$(bound "$(calls CreateSession | head -n1)")
[ "$got" = "$expected" ] || e2e_fail "CreateSession carried: $(echo "$got" | paste -sd'|'), expected $(echo "$expected" | paste -sd'|')"
case $mode in
  bind)
    order_is 1 "CreateSession ListShortcuts BindShortcuts" || e2e_fail "the start's calls: $(order)"
    got=$(bound "$(calls BindShortcuts | head -n1)")
    [ "$got" = "$expected" ] || e2e_fail "the first bind: $(echo "$got" | paste -sd'|'), expected $(echo "$expected" | paste -sd'|')"
    echo "start: one session, asked what it holds, one bind of $(echo "$got" | awk '{print $1 "=" $2}' | paste -sd' ')" ;;
  create)
    order_is 1 "CreateSession ListShortcuts" || e2e_fail "the start's calls: $(order)"
    echo "start: one session, bound by CreateSession, asked what it holds; no bind, no settings opened" ;;
esac
grep -q "is taken\|has no keys from the desktop" "$out" && { cat "$out" >&2; e2e_fail "a key read as taken or without keys at start"; }
for entry in "Capture area|Ctrl+Shift+4" "Capture active window|Ctrl+Shift+5" "Capture screen|Ctrl+Shift+3"; do
  tray_shows "${entry%|*}" "${entry#*|}" || e2e_fail "the tray menu: $(tray_entry "${entry%|*}"), expected ${entry#*|}"
done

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
e2e_wait_for 5 tray_says "Capture area    Ctrl+Shift+4" ||
  e2e_fail "the tray menu does not show the desktop's keys for Capture area: $(tray_area)"
e2e_sway_open_shortcuts_page
e2e_sway_shot desktop_keys
e2e_shows_text all "$E2E_ROOT/desktop_keys.png" 14 400 "Ctrl+Shift+4" || e2e_fail "the page does not show Ctrl+Shift+4"
# The user gives Capture area other keys in the desktop's settings: the
# page and the tray follow, and come back with the desktop's first words.
portal_shortcuts Describe string:capture-area string:Hyper+4
e2e_wait_for 5 e2e_sway_differs_from desktop_keys || e2e_fail "the page did not follow the desktop's new keys for capture-area"
e2e_wait_for 5 tray_says "Capture area    Hyper+4" || e2e_fail "the tray menu did not follow the desktop's keys: $(tray_area)"
# Written in the program's words, whatever the desktop's: Qt's Meta first
# is Super last, and KDE's Ctrl+$ (how it holds Ctrl+Shift+4) is the keys
# as pressed, the page then as it was with the desktop's Ctrl+Shift+4.
portal_shortcuts Describe string:capture-area string:Meta+Ctrl+4
e2e_wait_for 5 tray_says "Capture area    Ctrl+Super+4" || e2e_fail "the tray menu in the desktop's order: $(tray_area)"
page_says() { e2e_sway_shot now && e2e_shows_text all "$E2E_ROOT/now.png" 14 400 "$1" 2>/dev/null; }
e2e_wait_for 5 page_says Ctrl+Super+4 || e2e_fail "the page does not show Ctrl+Super+4 for the desktop's Meta+Ctrl+4"
portal_shortcuts Describe string:capture-area 'string:Ctrl+$'
e2e_wait_for 5 e2e_sway_shows desktop_keys || e2e_fail "the page shows KDE's Ctrl+\$ otherwise than Ctrl+Shift+4"
e2e_wait_for 5 tray_says "Capture area    Ctrl+Shift+4" || e2e_fail "the tray menu shows KDE's Ctrl+\$ as: $(tray_area)"
portal_shortcuts Describe string:capture-area string:Ctrl+Shift+4
e2e_wait_for 5 e2e_sway_shows desktop_keys || e2e_fail "the page did not come back with the desktop's Ctrl+Shift+4"
e2e_wait_for 5 tray_says "Capture area    Ctrl+Shift+4" || e2e_fail "the tray menu did not come back: $(tray_area)"
echo "shortcuts page and tray menu: show and follow the desktop's trigger descriptions, in the program's words"

# --- Recording binds the set again; keys the desktop assigns none are
# said to have none, never to be taken. ---
portal_shortcuts Take array:string:CTRL+ALT+7
before_lists=$(calls ListShortcuts | wc -l)
e2e_click $((wx + 240)) $((wy + 80))   # Capture area: its list
sleep 0.8
e2e_click $((wx + 240)) $((wy + 80))   # its one shortcut: the capture sheet
sleep 0.8
e2e_key ctrl+alt+7
rebound() { [ "$(binds)" -ge "$1" ]; }
case $mode in bind) want=2 ;; create) want=1 ;; esac
e2e_wait_for 10 rebound $want || { cat "$out" "$PORTAL_SHORTCUTS_LOG" >&2; e2e_fail "recording a shortcut bound nothing again"; }
got=$(bound "$(calls BindShortcuts | sed -n ${want}p)")
expected="capture-area CTRL+ALT+7 Capture area
capture-screen CTRL+SHIFT+3 Capture screen
capture-share CTRL+SHIFT+6 Send to an app
capture-window CTRL+SHIFT+5 Capture active window"
[ "$got" = "$expected" ] || e2e_fail "the bind after recording: $(echo "$got" | paste -sd'|')"
case $mode in
  bind)
    no_keys() { grep -q "\[hotkey\] .*⌃⌥7 has no keys from the desktop" "$out"; }
    e2e_wait_for 10 no_keys || { cat "$out" >&2; e2e_fail "the shortcut the desktop left without keys was not said to have none"; }
    echo "recorder: the new shortcut went to the desktop in a second bind of all four; the one left without keys is said to have none" ;;
  create)
    # The bind binds nothing and answers nothing: the session is asked,
    # and still holds the keys CreateSession bound.
    listed_after_bind() { [ "$(order | grep -o 'BindShortcuts OpenSettings ListShortcuts' | wc -l)" -ge 1 ]; }
    e2e_wait_for 10 listed_after_bind || e2e_fail "the empty answer was not read from ListShortcuts: $(order)"
    e2e_wait_for 5 tray_says "Capture area    Ctrl+Shift+4" || e2e_fail "the tray menu after the empty answer: $(tray_area)"
    sleep 0.5
    [ "$(no_keys_logged)" = 0 ] || e2e_fail "an empty answer was read as keys not assigned: $(grep 'has no keys' "$out")"
    echo "recorder: the new set went to BindShortcuts, whose empty answer was read from ListShortcuts: the keys stay" ;;
esac
grep -q "is taken" "$out" && { cat "$out" >&2; e2e_fail "a key the portal assigned none was called taken"; }
e2e_alive "after recording"

# --- A session the desktop closes (its shortcut service restarted and
# lost the component) is opened again under the same token, carrying the
# set, and bound only where CreateSession did not bind it. ---
# What the recording set off (its bind, the lists after it) is done
# before the desktop closes the session: no call for two seconds.
calls_settled() { local n; n=$(order | wc -w); sleep 2; [ "$(order | wc -w)" = "$n" ]; }
e2e_wait_for 20 calls_settled || e2e_fail "the program kept calling the portal after recording: $(order)"
from=$(( $(order | wc -w) + 1 ))
case $mode in
  bind) after_close="CloseSession CreateSession ListShortcuts BindShortcuts" ;;
  create) after_close="CloseSession CreateSession ListShortcuts" ;;
esac
portal_shortcuts CloseSession boolean:true
reopened() { order_is "$from" "$after_close"; }
e2e_wait_for 10 reopened || { cat "$out" >&2; e2e_fail "after the desktop closed the session: $(order "$from")"; }
sleep 0.5
order_is "$from" "$after_close" || e2e_fail "after the close: $(order "$from")"
one_token || e2e_fail "the new session is under another token: $(calls CreateSession)"
[ "$(bound "$(calls CreateSession | tail -n1)")" = "$expected" ] ||
  e2e_fail "the new session carried: $(bound "$(calls CreateSession | tail -n1)" | paste -sd'|')"
if [ "$mode" = bind ]; then
  last=$(calls BindShortcuts | tail -n1)
  [ "$(bound "$last")" = "$expected" ] || e2e_fail "the new session's bind: $(bound "$last" | paste -sd'|')"
fi
# Ctrl+Alt+7 is still another program's: said to have no keys.
reopened_no_keys() { grep -q "\[hotkey\] the new session assigned no keys to: capture-area" "$out"; }
e2e_wait_for 10 reopened_no_keys ||
  { cat "$out" >&2; e2e_fail "the new session's capture-area was not said to have no keys"; }
e2e_wait_for 5 tray_shows "Capture screen" "Ctrl+Shift+3" || e2e_fail "the tray after the new session: $(tray_entry 'Capture screen')"
e2e_alive "after the desktop closed the session"
echo "session: closed by the desktop, opened again under the same token with the four shortcuts"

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

# --- A second start under the same token: the keys are bound, the
# session is asked, nothing is bound and nothing opened. ---
e2e_sni click Quit || e2e_fail "the menu's Quit could not be clicked"
ended() { ! kill -0 $pid 2>/dev/null; }
e2e_wait_for 20 ended || { cat "$out" >&2; e2e_fail "Quit did not end the program"; }
wait $pid || e2e_fail "the program ended with status $?"
before_sessions=$(sessions)
before=$(binds)
opened=$(settings_opened)
from=$(( $(order | wc -w) + 1 ))
out="$E2E_ROOT/out-again.log"
(cd "$E2E_ROOT" && QT_QPA_PLATFORM=wayland LANG=en_US.UTF-8 LANGUAGE=en \
  exec setpriv --reuid="$E2E_SWAY_USER" --regid="$E2E_SWAY_GROUP" --clear-groups "$frambo") >"$out" 2>&1 &
pid=$!
E2E_PIDS+=($pid)
asked_again() { [ "$(sessions)" -gt "$before_sessions" ] && order "$from" | grep -q ListShortcuts; }
e2e_wait_for 30 asked_again || { cat "$out" "$PORTAL_SHORTCUTS_LOG" >&2; e2e_fail "the second start asked the desktop nothing"; }
e2e_wait_for 20 tray_shows "Capture screen" "Ctrl+Shift+3" ||
  { cat "$out" >&2; e2e_fail "the second start's tray: $(tray_entry 'Capture screen')"; }
sleep 1
one_token || e2e_fail "the second start's session is under another token: $(calls CreateSession)"
order_is "$from" "CreateSession ListShortcuts" || e2e_fail "the second start's calls: $(order "$from")"
[ "$(binds)" = "$before" ] && [ "$(settings_opened)" = "$opened" ] || e2e_fail "the second start bound again or opened the settings"
grep -q "is taken" "$out" && { cat "$out" >&2; e2e_fail "a key was called taken at the second start"; }
# Activated still reaches this run.
portal_shortcuts Activate string:capture-area string:
e2e_wait_for 20 walk_overlay_up || { cat "$out" >&2; e2e_fail "Activated after the second start brought up no overlay"; }
sleep 0.6
e2e_key esc
e2e_wait_for 20 walk_overlay_gone || e2e_fail "Esc did not close the overlay"
e2e_alive "after the second start"
echo "second start: the same token, the keys still bound; nothing bound, nothing opened; Activated opens the overlay"
