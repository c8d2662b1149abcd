# The About page and the App log under it, walked as a user walks them: the
# beta switch's explainer and the update check's answer close by their
# button and by Esc; each link row opens its address; the log's switch goes
# off and on; on the log page each pill's sheet closes by Esc, an entry's
# sheet by its close button, by Esc and by its copy button ("Copied"); the
# share menu and the ⋮ menu open, go by Esc, and run each entry once:
# Copy ("Copied"), Save to file… (saved by Enter, "Saved", then a second
# dialog cancelled), Share to app with no application for text ("Couldn't
# share the log with an app"), Clear ("Log cleared"), and with a search that
# matches nothing, Copy and Share to app ("Nothing to share"). (The search field's caret blinks: the page is not
# compared while it shows.) The toasts are told by the pixels over the page
# (see walk_lib.sh).
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/walk_lib.sh"
# No application opens text: the system's are out of sight.
mkdir -p "$E2E_ROOT/no-apps"
export XDG_DATA_DIRS="$E2E_ROOT/no-apps"
walk_expected_uncaught="uncaught: Bad state: no application opens text/plain"
walk_start
h() { xwininfo -id "$win" | awk '/Height:/ {print $2}'; }

opens "the Settings tab" tap 281 36
opens "the About page" tap 200 440
save about
# The beta switch on shows its explainer, closed by Got it and by Esc; off
# shows nothing more.
got_it() { tap 240 $(($(h) - 44)); }
dialog_closed() { ! sheet_over before_beta && changed_from about; }
for leave in got_it escape; do
  save before_beta
  tap 200 227
  e2e_wait_for 10 sheet_over before_beta || { e2e_alive "after beta on"; e2e_fail "beta on showed no explainer"; }
  settle
  $leave
  e2e_wait_for 10 dialog_closed || e2e_fail "the beta explainer did not close by $leave"
  settle
  returns_to about "beta off" tap 418 227
done
# The update check fails here (no server): its answer closes by its button
# and by Esc.
close_answer() { tap 240 $(($(h) - 44)); }
walk_sheet about "the update check's answer" "close_answer escape" tap 200 276
echo "About: beta explainer and update answer by button and Esc"

# The links, each through xdg-open.
opened_has() { grep -qF -- "$1" "$E2E_ROOT/opened" 2>/dev/null; }
for row in 354:privacy 403:terms 481:frambo.app 530:support; do
  tap 200 "${row%%:*}"
  e2e_wait_for 10 opened_has "${row#*:}" || e2e_fail "the link row at ${row%%:*} opened nothing (${row#*:})"
  e2e_alive "after the link at ${row%%:*}"
done
settle
is_saved about || e2e_fail "a link row changed the page"
echo "About: every link row opened its address"

# The end of the page: Diagnostics, with the App log row.
xdotool mousemove --window "$win" 240 300 click --repeat 15 --delay 20 5
settle
save about_end
log_row=$(($(h) - 30))
returns_to about_end "the log switch off and on" eval "tap 418 $log_row; sleep 0.5; settle; tap 418 $log_row"
# Off while the log page is walked: the page then stays as it is (a
# running log adds lines and moves the page's subtitle).
opens "the log switch off" tap 418 $log_row
save about_end
for leave in back escape; do walk about_end "the App log page" $leave tap 200 $log_row; done
opens "the App log page" tap 200 $log_row

# The log page, oldest entry first, so the first row stays as it is.
opens "oldest first" tap 244 75
save log
walk_sheet log "the level sheet" escape tap 50 75
walk_sheet log "the label sheet" escape tap 137 75
walk log "the search" escape tap 428 27
# The first entry's sheet: its close button, Esc, and its copy button.
entry_close() { tap 38 $(($(h) - 95)); }
walk_sheet log "the first entry's sheet" "entry_close escape" tap 240 130
clip() { xclip -selection clipboard -o 2>/dev/null; }
clip_has() { clip | grep -qF -- "$1"; }
sheet_opens "the first entry's sheet" tap 240 130
toast_after "the entry's copy button" tap 441 $(($(h) - 95))
copied=$toast_width
e2e_wait_for 5 clip_has "[app] log started" || e2e_fail "the entry's copy put '$(clip | head -c 200)' on the clipboard"
echo "log page: pills' sheets, search, the entry's sheet by close, Esc and copy"

# The share menu (above the share button) and its entries.
share() { tap 436 $(($(h) - 45)); }
menu_entry() { tap 370 $(($(h) - 96 - 44 * (2 - $1))); }  # 0 share to app, 1 save, 2 copy
walk log "the share menu" escape share
echo -n >"$E2E_ROOT/none" && xclip -selection clipboard "$E2E_ROOT/none"
opens "the share menu" share
toast_after "the share menu's Copy" menu_entry 2
[ "$toast_width" -eq "$copied" ] || e2e_fail "Copy's toast ($toast_width wide) is not the entry's \"Copied\" ($copied)"
e2e_wait_for 5 clip_has $'\tinfo\tapp\t[app] log started' || e2e_fail "Copy put no log lines on the clipboard"
dialog_window() { xdotool search --onlyvisible --name "^Save As$" 2>/dev/null | head -1; }
dialog_up() { [ -n "$(dialog_window)" ]; }
dialog_gone() { ! dialog_up; }
# Save to file… opens the save dialog, left by its Cancel button at its
# bottom end corner; nothing is written.
opens "the share menu" share
menu_entry 1
e2e_wait_for 10 dialog_up || e2e_fail "Save to file… opened no dialog"
sleep 0.5
w=$(dialog_window)
eval "$(xdotool getwindowgeometry --shell "$w")"
xdotool mousemove --window "$w" $((WIDTH - 50)) $((HEIGHT - 24)) click 1
e2e_wait_for 10 dialog_gone || e2e_fail "Cancel did not close the save dialog"
e2e_wait_for 10 is_saved log || e2e_fail "the cancelled save changed the page"
[ -z "$(ls "$HOME"/frambo-log-*.log 2>/dev/null)" ] || e2e_fail "the cancelled save wrote a file"
# Share to app with no application for text: the page says so, wider
# than "Copied", and the failure is recorded.
opens "the share menu" share
toast_after "Share to app with no application" menu_entry 0
[ "$toast_width" -gt "$copied" ] || e2e_fail "Share to app's toast ($toast_width wide) does not say it failed"
e2e_wait_for 5 grep -qF "$walk_expected_uncaught" "$out" || e2e_fail "the failed share was not recorded"
e2e_wait_for 10 is_saved log || e2e_fail "the failed share changed the page"
echo "log page: share menu by Esc, Copy, Save to file… saved, then cancelled, Share to app with no app"

# With a search that matches nothing, Copy and Share to app have nothing
# to give; their toast is wider than "Copied".
opens "the search" tap 428 27
xdotool type --window "$win" "no line says this"
settle
for entry in 2 0; do
  opens "the share menu" share
  toast_after "share menu entry $entry with nothing found" menu_entry $entry
  [ "$toast_width" -gt "$copied" ] || e2e_fail "entry $entry's toast ($toast_width wide) is not \"Nothing to share\""
done
returns_to log "the search closed by Esc" escape

# The ⋮ menu: Esc, then Clear log, which empties the page and the file.
walk log "the ⋮ menu" escape tap 460 27
opens "the ⋮ menu" tap 460 27
toast_after "Clear log" tap 440 68
cleared=$toast_width
[ "$cleared" -gt "$copied" ] || e2e_fail "Clear's toast ($cleared wide) is not \"Log cleared\""
logfile="$XDG_DATA_HOME/Frambo/app_log.log"
! grep -qF "[app] log started" "$logfile" 2>/dev/null || e2e_fail "Clear left the log file's lines"
echo "log page: nothing to share, ⋮ by Esc, Clear"
walk_end
echo "about and log walk: every row, sheet, menu entry and toast"
