# The log page as a user reaches it (Settings tab, About, App log): the share
# menu dismissed with Esc, then its Copy puts the log's lines on the
# clipboard, and the ⋮ menu's Clear empties the log file. Both menus await a
# sheet built from a capturing lambda, whose temporaries a miscompiled
# co_await destroys twice: the program must outlive each of them. Positions
# are the window's own (480 wide; each menu opens at the button that opened
# it: the share menu above the share button at the bottom edge, the ⋮ menu
# under the ⋮ button at the top end corner).
source "$(dirname "$0")/lib.sh"
frambo=$1
e2e_start_display 1200x800x24
e2e_start_dbus
out="$E2E_ROOT/out.log"
logfile="$XDG_DATA_HOME/Frambo/app_log.log"
e2e_start_frambo "$frambo"
log_has() { grep -qF -- "$1" "$out"; }
e2e_wait_for 20 log_has "[permission] screen recording granted" || { cat "$out" >&2; e2e_fail "no permission answer"; }
# The reveal shows the window a second time when the first show did not take.
sleep 1
win=$(e2e_settings_window)

click() { xdotool mousemove --window "$win" "$1" "$2" click 1; }
# Each step waits for the previous route's or popup's transition.
step() { click "$1" "$2"; sleep 0.6; }
height() { xwininfo -id "$win" | awk '/Height:/ {print $2}'; }

step 281 36       # the Settings tab
step 240 440      # About, the last row of its first section
# App log is the last row of the About page: scrolled to the end, it sits
# just above the window's bottom edge. Its left part opens the page (the
# right part is the recording switch).
xdotool mousemove --window "$win" 240 300 click --repeat 15 --delay 20 5
sleep 0.3
h=$(height)
step 200 $((h - 30))
# The share button's menu: Share to app, Save to file…, Copy, bottom up from
# the button at the bottom end corner.
share_button() { step 436 $((h - 45)); }
share_button
xdotool key --window "$win" Escape
sleep 0.6
e2e_alive "after dismissing the share menu with Esc"

clip_has() { xclip -selection clipboard -o 2>/dev/null | grep -qF -- "$1"; }
share_button
step 370 $((h - 96))   # Copy
# Lines the program wrote at its start, in the log line form (time, level,
# label, message with its bracketed tag).
e2e_wait_for 10 clip_has $'\tinfo\tapp\t[app] log started' ||
  { e2e_alive "after Copy"; e2e_fail "the clipboard holds no log lines (got '$(xclip -selection clipboard -o 2>/dev/null | head -c 300)')"; }
clip_has $'\tpermission\t[permission] screen recording granted' || e2e_fail "the copy lacks the permission line"
e2e_alive "after Copy"

file_has() { grep -qF -- "$1" "$logfile" 2>/dev/null; }
file_lacks() { ! file_has "$1"; }
e2e_wait_for 10 file_has "[app] log started" || e2e_fail "the log file never held the start line"
step 460 27              # ⋮, 32 pixels square at (444, 12)
# Its card starts 2 below the button (y 46) and ends 8 from the window's right
# edge; Clear log, its one entry, is 44 high. A card at the window's centre
# would leave this click outside it, which only dismisses the menu.
step 440 68
e2e_wait_for 10 file_lacks "[app] log started" || { e2e_alive "after Clear"; e2e_fail "Clear left the log file's entries"; }
sleep 0.5
e2e_alive "after Clear"
grep -q "Uncaught\|uncaught" "$out" && { cat "$out" >&2; e2e_fail "an uncaught error was logged"; }
grep -q "ERROR: AddressSanitizer\|runtime error:" "$out" && { cat "$out" >&2; e2e_fail "a sanitizer reported an error"; }
echo "log page: share menu dismissed, copied $(xclip -selection clipboard -o | wc -l) lines, log cleared"
