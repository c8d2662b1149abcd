# A preferences file with one value of a kind the program does not store
# (esc_action null) beside a save folder and a shortcut of the user's: the
# program starts with the user's choices, Ctrl+Shift+K captures and Ctrl+S
# saves into the folder, the odd entry is logged by its key, the file as it
# was is kept aside, and the next write keeps every other choice.
source "$(dirname "$0")/lib.sh"
frambo=$1
grabber=${4:?usage: odd_preference_test.sh frambo test_host test_e2e_overlay key_grabber}
e2e_start_display 1200x800x24
e2e_start_dbus
out="$E2E_ROOT/out.log"
prefs="$XDG_DATA_HOME/Frambo/preferences.json"
shots="$HOME/Shots"
mkdir -p "$(dirname "$prefs")" "$shots"
# Ctrl+Shift+K in place of Ctrl+Shift+4 (K is usage 0x0E of the keyboard page).
cat >"$prefs" <<JSON
{
  "save_mode": "folder",
  "save_folder": "$shots",
  "capture_hotkey": "[{\"identifier\":\"capture\",\"key\":{\"usageCode\":458766},\"modifiers\":[\"control\",\"shift\"],\"scope\":\"system\"}]",
  "esc_action": null
}
JSON
cp "$prefs" "$E2E_ROOT/original.json"

e2e_start_frambo "$frambo"
grep -qF '[prefs] preferences.json: the value of "esc_action" is null; left out' "$out" ||
  { cat "$out" >&2; e2e_fail "the odd entry was not logged by its key"; }
grep -q 'starting empty' "$out" && { cat "$out" >&2; e2e_fail "the whole file was set aside"; }
cmp -s "$prefs.bad" "$E2E_ROOT/original.json" || e2e_fail "the file as it was is not kept as preferences.json.bad"

# X keycodes of the evdev keymap: 4 is 13, K is 45.
key4=13 keyK=45
grab_free() { "$grabber" "$1" once >/dev/null; }
held_k() { ! grab_free $keyK; }
e2e_wait_for 20 held_k || { cat "$out" >&2; e2e_fail "the stored Ctrl+Shift+K was not grabbed"; }
grab_free $key4 || e2e_fail "the default Ctrl+Shift+4 was grabbed in place of the stored shortcut"

# The stored shortcut captures and the stored folder receives the save.
overlay_up() { e2e_window_of "" 1200x800+0+0; }
overlay_gone() { ! overlay_up; }
xdotool key ctrl+shift+k
e2e_wait_for 20 overlay_up || { cat "$out" >&2; e2e_fail "Ctrl+Shift+K did not map the overlay"; }
# The overlay's intro (320 ms) takes no input.
sleep 0.6
xdotool mousemove 200 150 mousedown 1 mousemove 400 300 mousemove 600 450 mouseup 1
e2e_wait_for 20 grep -qF "x frozen in" "$out" || { cat "$out" >&2; e2e_fail "the area did not freeze"; }
sleep 0.3
xdotool key ctrl+s
e2e_wait_for 20 overlay_gone || { cat "$out" >&2; e2e_fail "Ctrl+S did not close the overlay"; }
saved() { ls "$shots"/*.png >/dev/null 2>&1; }
e2e_wait_for 20 saved || { cat "$out" >&2; e2e_fail "Ctrl+S saved nothing into the stored folder"; }

# The first run's own write (the onboarding shown) drops the odd entry and
# keeps the others; the copy aside stays as it was.
written() { grep -q '"onboarding_shown"' "$prefs"; }
e2e_wait_for 20 written || { cat "$prefs" >&2; e2e_fail "the program wrote no preferences"; }
grep -q '"esc_action"' "$prefs" && { cat "$prefs" >&2; e2e_fail "the odd entry was written back"; }
grep -qF "\"save_folder\": \"$shots\"" "$prefs" || { cat "$prefs" >&2; e2e_fail "the save folder was lost in the write"; }
grep -qF '"save_mode": "folder"' "$prefs" || { cat "$prefs" >&2; e2e_fail "the save mode was lost in the write"; }
grep -qF 'usageCode\":458766' "$prefs" || { cat "$prefs" >&2; e2e_fail "the shortcut was lost in the write"; }
cmp -s "$prefs.bad" "$E2E_ROOT/original.json" || e2e_fail "the write replaced the copy kept aside"
e2e_alive "after the save"
grep -q "Uncaught\|uncaught" "$out" && { cat "$out" >&2; e2e_fail "an uncaught error was logged"; }
echo "odd preference: kept $(ls "$shots" | wc -l) save(s), $(grep -c '^\[prefs\]' "$out") prefs line(s)"
