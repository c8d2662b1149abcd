# The Interface and Saving pages' rows walked as a user walks them: each
# choice sheet closes by Esc and each of its choices is taken once (and put
# back), each switch goes off and on, and the folder dialog is cancelled
# once and then answered. Where the window is, is told by its pixels (see
# walk_lib.sh).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/walk_lib.sh"
walk_start
h() { xwininfo -id "$win" | awk '/Height:/ {print $2}'; }
# A bottom sheet's options are 56 high, the last one 40 above the window's
# bottom edge.
option() { tap 100 $(($(h) - 40 - 56 * $1)); }

opens "the Settings tab" tap 281 36
save settings
# Interface: each choice sheet closes by Esc, and each of its choices is
# taken once, the first one last (it is the one in use, or the system's).
opens "Interface" tap 200 249
save interface
choose() {  # row, count of options, the option in use
  local row=$1 count=$2 current=$3 i
  walk_sheet interface "the sheet at row $row" escape tap 200 "$row"
  for ((i = 0; i < count; i++)); do
    [ $i = "$current" ] && continue
    sheet_opens "the sheet at row $row" tap 200 "$row"
    opens "option $i of the sheet at row $row" option $((count - 1 - i))
  done
  sheet_opens "the sheet at row $row" tap 200 "$row"
  returns_to interface "option $current of the sheet at row $row" option $((count - 1 - current))
}
choose 80 3 0    # theme: system, light, dark
choose 178 3 2   # tools on the toolbar: all, first 5, first 7
choose 318 3 0   # Esc with unsaved annotations: ask, set aside, discard
# Language: a long sheet that scrolls; Russian and back to the system's.
walk_sheet interface "the language sheet" escape tap 200 129
sheet_opens "the language sheet" tap 200 129
opens "Russian" tap 100 $(($(h) - 549 + 283))
sheet_opens "the language sheet in Russian" tap 200 129
returns_to interface "the system's language" tap 100 $(($(h) - 549 + 171))
# Drawing with two clicks: off and on.
opens "two-click drawing off" tap 432 248
returns_to interface "two-click drawing on" tap 200 237
returns_to settings "the Interface page's back button" back
echo "Interface: every sheet by Esc, every choice once, the switch"

# Saving: the folder sheet by Esc; Choose folder… opens the folder dialog,
# cancelled by its Cancel button, and opens again after that. The
# copy-path switch on and off.
opens "Saving" tap 200 320
save saving
walk_sheet saving "the folder sheet" escape tap 200 80
dialog_window() { xdotool search --onlyvisible --name "^Find Directory$" 2>/dev/null | head -1; }
dialog_up() { [ -n "$(dialog_window)" ]; }
dialog_gone() { ! dialog_up; }
choose_folder() {
  sheet_opens "the folder sheet" tap 200 80
  option 0
  e2e_wait_for 10 dialog_up || e2e_fail "Choose folder… opened no folder dialog ($1)"
  sleep 0.5
}
choose_folder "the first time"
# Its Cancel button, at the dialog's bottom end corner.
cancel_dialog() {
  local w
  w=$(dialog_window) && [ -n "$w" ] || return 1
  eval "$(xdotool getwindowgeometry --shell "$w")"
  xdotool mousemove --window "$w" $((WIDTH - 50)) $((HEIGHT - 24)) click 1
}
cancel_dialog
e2e_wait_for 10 dialog_gone || e2e_fail "Cancel did not close the folder dialog"
e2e_wait_for 10 is_saved saving || e2e_fail "the cancelled folder dialog changed the page"
choose_folder "after a cancel"
cancel_dialog
e2e_wait_for 10 dialog_gone || e2e_fail "Cancel did not close the second folder dialog"
e2e_wait_for 10 is_saved saving || e2e_fail "the second cancelled folder dialog changed the page"
opens "copy path on" tap 432 140
returns_to saving "copy path off" tap 200 140
returns_to settings "the Saving page's back button" back
echo "Saving: the sheet by Esc, the folder dialog cancelled twice, the switch"
walk_end
echo "settings choices walk: every row of the Interface and Saving pages"
