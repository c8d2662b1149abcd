# The settings window as a user meets it: the first run reveals it, the
# Settings tab leads to the interface page, and the theme chosen there is
# stored at once. Positions are the window's own (it is 480 wide; sheets sit
# at its bottom edge).
source "$(dirname "$0")/lib.sh"
frambo=$1
e2e_start_display 1200x800x24
e2e_start_dbus
out="$E2E_ROOT/out.log"
e2e_start_frambo "$frambo"
# The reveal shows the window a second time when the first show did not take.
sleep 2
win=$(e2e_settings_window)

prefs_theme() {
  find "$HOME" -name preferences.json -exec grep -o '"theme_mode": *"[a-z]*"' {} \; 2>/dev/null | grep -o '"[a-z]*"$' | tr -d '"'
}
click() { xdotool mousemove --window "$win" "$1" "$2" click 1; }
# Each step waits for the previous route's transition.
step() { click "$1" "$2"; sleep 0.8; }

step 281 36       # the Settings tab
step 240 248      # Interface
step 240 80       # Theme: the choice sheet opens
# The window follows its tallest tab page, which may have grown since the
# start; the sheet sits at its bottom edge.
height=$(xwininfo -id "$win" | awk '/Height:/ {print $2}')
step 240 $((height - 40))   # Dark, the last of System, Light, Dark
theme_is_dark() { [ "$(prefs_theme)" = dark ]; }
e2e_wait_for 10 theme_is_dark || { cat "$out" >&2; e2e_fail "the dark theme was not stored (got '$(prefs_theme)')"; }

# Esc closes the interface page; the Settings tab's Saving row is there again
# and its page opens, so the window still answers.
xdotool key --window "$win" Escape
sleep 0.8
step 240 320      # Saving
step 240 80       # Save to: its sheet offers Ask every time and Choose folder
xdotool key --window "$win" Escape
sleep 0.8
kill -0 $pid || e2e_fail "the program ended"
grep -q "Uncaught\|uncaught" "$out" && { cat "$out" >&2; e2e_fail "an uncaught error was logged"; }
echo "settings window: theme stored as $(prefs_theme)"
