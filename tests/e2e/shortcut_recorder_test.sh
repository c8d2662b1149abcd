# Recording a shortcut in the settings window with real key presses: while
# the capture sheet is open no key is grabbed, the combination pressed is
# stored by its keyboard usage, and afterwards the new one is grabbed and the
# old one let go. Positions are the window's own (it is 480 wide).
source "$(dirname "$0")/lib.sh"
frambo=$1
grabber=${4:?usage: shortcut_recorder_test.sh frambo test_host test_e2e_overlay key_grabber}
e2e_start_display 1200x800x24
e2e_start_dbus
out="$E2E_ROOT/out.log"
e2e_start_frambo "$frambo"
sleep 2
win=$(e2e_settings_window)

# X keycodes of the evdev keymap: 4 is 13, K is 45.
key4=13
keyK=45
grab_free() { "$grabber" "$1" once >/dev/null; }
held4() { ! grab_free $key4; }
e2e_wait_for 20 held4 || { cat "$out" >&2; e2e_fail "Ctrl+Shift+4 was not grabbed at start"; }

click() { xdotool mousemove --window "$win" "$1" "$2" click 1; }
step() { click "$1" "$2"; sleep 0.8; }
step 281 36    # the Settings tab
step 240 177   # Keyboard shortcuts
step 240 80    # Capture area: its list
step 240 80    # its one shortcut: the capture sheet opens
released() { grab_free $key4; }
e2e_wait_for 10 released || { cat "$out" >&2; e2e_fail "Ctrl+Shift+4 stayed grabbed while recording"; }

# Through the X server, as a keyboard would send it.
xdotool key ctrl+shift+k
stored() {
  find "$HOME" -name preferences.json -exec grep -o '"capture_hotkey": *"[^]]*]' {} \; 2>/dev/null
}
recorded() { stored | grep -q 'usageCode\\":458766}' && stored | grep -q 'modifiers\\":\[\\"control\\",\\"shift\\"\]'; }
e2e_wait_for 10 recorded || { cat "$out" >&2; e2e_fail "Ctrl+Shift+K was not stored (got '$(stored)')"; }

grabbed_k() { ! grab_free $keyK; }
e2e_wait_for 10 grabbed_k || { cat "$out" >&2; e2e_fail "the recorded Ctrl+Shift+K was not grabbed"; }
grab_free $key4 || e2e_fail "the replaced Ctrl+Shift+4 is still grabbed"
kill -0 $pid || e2e_fail "the program ended"
grep -q "Uncaught\|uncaught" "$out" && { cat "$out" >&2; e2e_fail "an uncaught error was logged"; }
echo "shortcut recorder: $(stored)"
