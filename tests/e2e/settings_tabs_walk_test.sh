# Every row of both tabs of the settings window, walked as a user walks it:
# each opens its page or sheet, each page comes back by its back button and
# by Esc, each sheet closes by its close control and by Esc; the capture
# shortcut's list records, removes and resets a shortcut; keys are written
# as the Linux desktops write them (Ctrl+Shift+4), on the About tab's pill,
# the lists, the capture sheet's hint and the Keyboard shortcuts page.
# (The Interface and Saving pages' rows: settings_choices_walk_test.sh.)
# Where the window is, and what it says, is told by its pixels (see
# walk_lib.sh).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/walk_lib.sh"
walk_start
h() { xwininfo -id "$win" | awk '/Height:/ {print $2}'; }
# The capture shortcut's sheet has no close button: its Cancel, at the
# bottom, closes it.
cancel_capture() { tap 240 $(($(h) - 44)); }

# --- The About tab: the shortcut's pill opens the capture shortcut's list.
save about
shows_text 12 600 "Ctrl+Shift+4"
walk about "the shortcut pill's list" "back escape" tap 228 150
opens "the shortcut pill's list" tap 228 150
save list
shows_text 16 400 "Ctrl+Shift+4" "Default (Ctrl+Shift+4)"
walk_sheet list "the capture sheet from the shortcut's row" "cancel_capture escape" tap 200 80
# Add records a second shortcut (a row more); its remove button takes it
# away again; Default puts the list back to the one default shortcut.
sheet_opens "the capture sheet from Add" tap 200 134
opens "a second shortcut" press ctrl+alt+7
save two
shows_text 16 400 "Ctrl+Alt+7"
returns_to list "the second shortcut's remove button" tap 440 129
sheet_opens "the capture sheet from Add" tap 200 134
# A key alone is refused, and the sheet names the modifiers to add.
opens "the capture sheet's hint" press a
shows_text 16 400 "Ctrl, Alt or Super"
opens "a second shortcut again" press ctrl+alt+8
returns_to list "Default" tap 200 232
returns_to about "the list's back button" back
walk_sheet about "Our apps (About tab)" "close_sheet escape" tap 200 428
echo "About tab: shortcut list, capture sheet, add, remove, default, Our apps; keys in the desktops' words"

# --- The Settings tab.
opens "the Settings tab" tap 281 36
save settings
# The permission row and its switch: granted on X11, with no system page
# to open; the row stays as it is and the program goes on.
tap 432 107; tap 200 107; sleep 1; settle
is_saved settings || e2e_fail "the granted permission row changed (changed: $(fb box settings))"
e2e_alive "after the permission row"
for row in 178 249 320 440; do walk settings "the page at row $row" "back escape" tap 200 $row; done
walk_sheet settings "Our apps" "close_sheet escape" tap 200 509
# Launch at startup: off and on again, by the row and by its switch.
autostart="$XDG_CONFIG_HOME/autostart/app.frambo.Frambo.desktop"
opens "launch at startup off" tap 200 380
e2e_wait_for 5 test ! -e "$autostart" || e2e_fail "launch at startup off left $autostart"
returns_to settings "launch at startup on" tap 432 380
e2e_wait_for 5 test -e "$autostart" || e2e_fail "launch at startup on wrote no $autostart"
# The entry starts this very program in the tray, under the app id's icon.
for line in "Exec=$(realpath "$walk_frambo") --autostart" "Icon=app.frambo.Frambo" "X-GNOME-Autostart-enabled=true"; do
  grep -qxF -- "$line" "$autostart" || { cat "$autostart" >&2; e2e_fail "the login item has no line $line"; }
done
echo "Settings tab: permission row, four pages by back and Esc, Our apps, launch at startup"

# Keyboard shortcuts: each of its four rows opens its list.
opens "Keyboard shortcuts" tap 200 178
save shortcuts
shows_text 14 400 "Ctrl+Shift+4" "Ctrl+Shift+5" "Ctrl+Shift+3" "Ctrl+Shift+6"
for row in 80 129 178 227; do walk shortcuts "the shortcut list at row $row" "back escape" tap 200 $row; done
returns_to settings "the Keyboard shortcuts page's back button" back

walk_end
echo "settings tabs walk: every row of both tabs"
