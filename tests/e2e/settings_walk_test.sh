# The settings window walked as a user walks it: every pushed page
# (Keyboard shortcuts, Interface, Saving, About, and the App log under About)
# comes back by its back button and by Esc, and the "Our apps" sheet closes by
# its close button and by Esc; Esc with the log page's search open closes the
# search only, and the next one leaves the page. Where the window is, is told
# by its pixels (see walk_lib.sh).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/walk_lib.sh"
walk_start
h() { xwininfo -id "$win" | awk '/Height:/ {print $2}'; }

opens "the Settings tab" tap 281 36
save settings
for leave in back escape; do
  walk settings "Keyboard shortcuts" $leave tap 200 178
  walk settings "Interface" $leave tap 200 249
  walk settings "Saving" $leave tap 200 320
  walk settings "About" $leave tap 200 440
  walk_sheet settings "Our apps" "$([ $leave = back ] && echo close_sheet || echo escape)" tap 200 509
done
echo "pages and sheet left by their controls and by Esc"

# The App log, the last row of the About page: scrolled to the end, it sits
# just above the window's bottom edge; its left part opens it.
opens "About" tap 200 440
xdotool mousemove --window "$win" 240 300 click --repeat 15 --delay 20 5
settle
save about_end
walk about_end "App log" "back escape" tap 200 $(($(h) - 30))
opens "App log" tap 200 $(($(h) - 30))
save log
# The search field's caret blinks: the open search is told by a change only.
tap 428 27
e2e_wait_for 10 changed_from log || e2e_fail "the log page's search did not open"
returns_to log "Esc in the log page's search" escape
returns_to about_end "Esc after the log page's search" escape
walk_end
echo "settings walk: every page back by button and Esc, the sheet closed by both, the log page's search first"
