# The screen-recording permission where captures go through the desktop
# portal (FRAMBO_CAPTURE_BACKEND=portal in a headless sway, Debian's own
# xdg-desktop-portal and permission store, a screenshot backend of ours):
# the settings window's permission row follows the portal's remembered
# answer as the store changes under it. Its switch asks the portal, which
# asks the user where nothing is remembered, after which the row turns.
# Where "no" is remembered the portal refuses at once, and no desktop has
# a page to change it: the program forgets its own no, and the portal asks.
# Turning the switch off has no desktop page to open: the log says so, once. A capture refused by the portal ends on the
# no-permission path: no overlay, the settings window back on its row, and
# a notification that says so, once. A capture whose own screenshot asks,
# and which the user denies, ends the same way; one whose question gets no
# answer (the desktop's dialog timed out) says so at once, remembers
# nothing, and the next capture asks again.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/sway_lib.sh"
source "$(dirname "$0")/sway_walk_lib.sh"
source "$(dirname "$0")/portal_lib.sh"
frambo=$1

e2e_sway_output 1280x720 1 0,0
walk_bind_captures "$frambo"
e2e_start_dbus
e2e_start_sni_host
e2e_start_sway
portal_start screenshot
portal_screenshot_answer "pattern 1280x720"
# The desktop's notifications, where a refused capture is told.
e2e_start_notes
# Waits for one more notification than COUNT, and that it says TEXT.
expect_note() {  # count text what
  e2e_wait_for 10 sh -c "[ \$(grep -c '\"summary\"' '$E2E_ROOT/notes.log' || true) -gt $1 ]" ||
    { cat "$E2E_ROOT/notes.log" >&2; e2e_fail "$3: no notification told the user"; }
  sleep 1
  [ "$(notes)" = $(($1 + 1)) ] || e2e_fail "$3: told $(($(notes) - $1)) times"
  case "$(last_note)" in
    "Screenshot not taken|$2"*) ;;
    *) e2e_fail "$3: the notification said '$(last_note)'" ;;
  esac
}
REFUSED="The desktop did not allow Frambo to take screenshots."
UNANSWERED="The desktop's question whether Frambo may take screenshots got no answer in time."

out="$E2E_ROOT/out.log"
export FRAMBO_CAPTURE_BACKEND=portal
e2e_sway_start_frambo "$frambo"
logged() { grep -cF -- "$1" "$out" || true; }
# Waits until the log has more lines with TEXT than COUNT.
more_logged() { e2e_wait_for "${3:-15}" sh -c '[ "$(grep -cF -- "$1" "$2")" -gt "$3" ]' _ "$1" "$out" "$2"; }

# The window's own points: the tabs' Settings segment, the row's switch.
window_at() {
  local x y
  read -r _ _ _ _ _ x y _ < <(e2e_sway_settings_window) || e2e_fail "no settings window"
  echo "$((x + $1)) $((y + $2))"
}
# "red dark": the pixels of the permission row's title in the danger red
# and in the ordinary text colour, from the compositor's picture.
row_title() {
  local x y
  read -r x y < <(window_at 60 86)
  grim -t ppm -g "$x,$y 160x22" - | "$E2E_PYTHON" -c '
import sys
data = sys.stdin.buffer.read()
magic, size, depth, pixels = data.split(b"\n", 3)
w, h = map(int, size.split())
red = dark = 0
for i in range(0, w * h * 3, 3):
    r, g, b = pixels[i], pixels[i + 1], pixels[i + 2]
    if r > 170 and g < 120 and b < 120: red += 1
    elif r < 100 and g < 100 and b < 100: dark += 1
print(red, dark)'
}
row_is() {
  local red dark
  read -r red dark < <(row_title)
  case $1 in
    denied) [ "$red" -gt 20 ] && [ "$dark" -lt 5 ] ;;
    granted) [ "$red" -eq 0 ] && [ "$dark" -gt 20 ] ;;
  esac
}
expect_row() {
  e2e_wait_for 10 row_is "$1" || e2e_fail "$2: the permission row is not $1 (title pixels red, dark: $(row_title))"
}
granted_true=0 granted_false=0
expect_status() {  # granted|denied, what
  if [ "$1" = granted ]; then
    more_logged "[permission] screen recording granted=true" $granted_true || { cat "$out" >&2; e2e_fail "$2: not granted"; }
    granted_true=$(logged "[permission] screen recording granted=true")
  else
    more_logged "[permission] screen recording granted=false" $granted_false || { cat "$out" >&2; e2e_fail "$2: not denied"; }
    granted_false=$(logged "[permission] screen recording granted=false")
  fi
  expect_row "$1" "$2"
}
switch() {  # the switch of the row, whose height follows its subtitle
  local x y
  if row_is denied; then read -r x y < <(window_at 432 127); else read -r x y < <(window_at 432 107); fi
  e2e_click "$x" "$y"
  read -r x y < <(window_at 240 470)
  e2e_move "$x" "$y"
}

# Nothing remembered: the portal will ask first, so not granted yet.
more_logged "[permission] screen recording granted=false" 0 || { cat "$out" >&2; e2e_fail "no permission answer"; }
granted_false=1
e2e_click $(window_at 281 36)
sleep 0.5
expect_row denied "nothing remembered"
echo "nothing remembered: the row asks for access"

portal_store_set yes
expect_status granted "a remembered yes"
portal_store_set no
expect_status denied "a remembered no"
echo "the row follows the store: yes, no"

# The switch with "no" remembered: the portal refuses without asking. No
# desktop has a page to change it, so the program forgets its own remembered
# no, and the portal asks; the user allows, and the row turns.
switch
more_logged "[permission] the desktop's answer to a screenshot: ended (2)" 0 ||
  { cat "$out" >&2; e2e_fail "the switch did not ask the portal"; }
more_logged "[permission] the portal's remembered no is forgotten" 0 || { cat "$out" >&2; e2e_fail "the remembered no stayed"; }
expect_status granted "allowed when asked again"
[ "$(portal_calls AccessDialog)" = 1 ] || e2e_fail "the portal asked $(portal_calls AccessDialog) times"
[ "$(portal_store_get)" = yes ] || e2e_fail "the portal did not remember the answer: '$(portal_store_get)'"
[ -z "$(ls "$PORTAL_SHOTS")" ] || e2e_fail "the request's screenshot stays behind: $(ls "$PORTAL_SHOTS")"
echo "switch on a remembered no: refused, forgotten at the user's request, asked, allowed, granted"
# Forgotten in the store: the row asks for access again; the switch has the
# portal ask, the user allows, the row turns.
portal_store_delete
expect_status denied "forgotten"
switch
expect_status granted "allowed when asked"
[ "$(portal_calls AccessDialog)" = 2 ] || e2e_fail "the portal asked $(portal_calls AccessDialog) times"
[ "$(portal_store_get)" = yes ] || e2e_fail "the portal did not remember the answer: '$(portal_store_get)'"
# Turning it off would open the desktop's page: there is none, which the log
# says; the yes stays.
switch
more_logged "[permission] this desktop has no settings page" 0 || { cat "$out" >&2; e2e_fail "no word on the settings page"; }
sleep 1
expect_row granted "the switch turned off"
[ "$(portal_store_get)" = yes ] || e2e_fail "turning the switch off changed the remembered answer: '$(portal_store_get)'"
echo "switch on nothing remembered: asked, allowed, granted; off: no page, the yes stays"

# A capture the portal refuses: the no-permission path, the settings window
# back on the row that says why, and no overlay.
portal_store_set no
expect_status denied "no again"
asked=$(portal_calls AccessDialog)
told=$(notes)
e2e_sway_close_settings_window
sleep 0.5
e2e_key ctrl+shift+4
e2e_wait_for 15 e2e_sway_settings_window_up || { cat "$out" >&2; e2e_fail "a refused capture did not show the settings window"; }
walk_overlay_up && e2e_fail "a refused capture brought up the overlay"
sleep 1
expect_row denied "after a refused capture"
[ "$(portal_calls AccessDialog)" = "$asked" ] || e2e_fail "the refused capture asked the user again"
expect_note "$told" "$REFUSED" "a capture refused by a remembered no"
echo "a capture refused by a remembered no: the settings window on its row, told once"

# A capture with nothing remembered: its own screenshot is the question.
# The user denies: refused, remembered, told once.
refused_capture() {  # what
  e2e_sway_close_settings_window
  sleep 0.5
  e2e_key ctrl+shift+4
  e2e_wait_for 15 sh -c "[ \$(grep -c '\"method\": \"AccessDialog\"' '$PORTAL_SCREENSHOT_LOG') -gt $asked ]" ||
    { cat "$out" >&2; e2e_fail "$1: the capture did not have the portal ask"; }
  e2e_wait_for 45 e2e_sway_settings_window_up || { cat "$out" >&2; e2e_fail "$1: the settings window did not come back"; }
  walk_overlay_up && e2e_fail "$1: the overlay came up"
  # One question: the capture's own screenshot request asked it, and no
  # request of the permission's beside it.
  [ "$(portal_calls AccessDialog)" = $((asked + 1)) ] || e2e_fail "$1: the portal asked $(($(portal_calls AccessDialog) - asked)) times"
  grep -F "[permission] the desktop's answer to a screenshot" "$out" | tail -n 1 | grep -qF "$2" ||
    { cat "$out" >&2; e2e_fail "$1: the screenshot's answer was not $2"; }
}
portal_store_delete
portal_access_answer deny
asked=$(portal_calls AccessDialog) told=$(notes)
refused_capture "denied at the capture's question" "ended (2)"
expect_note "$told" "$REFUSED" "denied at the capture's question"
[ "$(portal_store_get)" = no ] || e2e_fail "the denial was not remembered: '$(portal_store_get)'"
echo "denied at the capture's own question: one screenshot asked, the no remembered, told once"

# The question gets no answer: told at once (the portal answers as soon as
# its dialog gave up), nothing remembered; the next capture asks again.
portal_store_delete
portal_access_answer timeout
asked=$(portal_calls AccessDialog) told=$(notes)
refused_capture "no answer" "no answer: no answer within 27000 ms"
expect_note "$told" "$UNANSWERED" "no answer"
# Told once the portal had given up (it says nothing itself after its
# dialog's 25 s), not after a wait of minutes.
grep -qF "[permission] the desktop's question got no answer" "$out" || { cat "$out" >&2; e2e_fail "no answer: not logged"; }
[ -z "$(portal_store_get)" ] || e2e_fail "no answer, yet the store remembers '$(portal_store_get)'"
expect_row denied "no answer"
portal_access_answer grant
asked=$(portal_calls AccessDialog)
e2e_sway_close_settings_window
sleep 0.5
e2e_key ctrl+shift+4
e2e_wait_for 20 walk_overlay_up || { cat "$out" >&2; e2e_fail "the capture after no answer brought up no overlay"; }
[ "$(portal_calls AccessDialog)" = $((asked + 1)) ] || e2e_fail "the capture after no answer did not ask again"
[ "$(portal_store_get)" = yes ] || e2e_fail "allowed after no answer, yet the store has '$(portal_store_get)'"
sleep 0.6
e2e_key esc
e2e_wait_for 20 walk_overlay_gone || e2e_fail "Esc did not close the overlay"
echo "no answer: told at once, nothing remembered; the next capture asked again and came up"
e2e_alive "after the permission walk"
grep -q "Uncaught\|uncaught" "$out" && { cat "$out" >&2; e2e_fail "an uncaught error was logged"; }
echo "portal permission: the row follows the store, its switch asks, a refused capture shows why"
