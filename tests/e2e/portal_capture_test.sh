# Captures through the desktop portal, as on a desktop without a compositor
# interface for screenshots (GNOME): a headless sway with two outputs (the
# second at scale 2), the program forced onto the portal
# (FRAMBO_CAPTURE_BACKEND=portal), Debian's own xdg-desktop-portal with a
# screenshot backend of ours (portal_lib.sh) that answers a test pattern of
# the whole 1680x720-point desktop at scale 2 in place of sway's screen.
# The first capture asks the portal's "allow screenshots?" once, in the
# screenshot the capture takes; while the user thinks, the program answers
# (a settings command is served, a second capture is ignored); the overlay
# shows the pattern, a copied area and a copied scale-2 output are the
# pattern's pixels at their pixel size, a window capture copies the whole
# output (the portal tells no window), and the portal's files are gone. A
# cancelled and a failed screenshot end the capture with no overlay, and a
# notification and the log say why; the next capture works again.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/sway_lib.sh"
source "$(dirname "$0")/sway_walk_lib.sh"
source "$(dirname "$0")/portal_lib.sh"
frambo=$1
probe="$E2E_TOOLS/e2e_image_probe"

e2e_sway_output 1280x720 1 0,0
e2e_sway_output 800x600 2 1280,0
walk_bind_captures "$frambo"
e2e_sway_bind ctrl+shift+7 "$frambo" settings
e2e_start_dbus
e2e_start_sni_host
e2e_start_sway
portal_start screenshot
# The desktop's notifications, where a capture that could not be taken is told.
e2e_start_notes
# The picture has the pixels of the larger scale, as GNOME's of a mixed
# layout: HEADLESS-1 is its left 2560x1440, HEADLESS-2 the 800x600 beside.
portal_screenshot_answer "pattern 3360x1440"

out="$E2E_ROOT/out.log"
export FRAMBO_CAPTURE_BACKEND=portal
swaymsg focus output HEADLESS-1 >/dev/null
e2e_sway_start_frambo "$frambo"
grep -qF "[capture] screen capture through the desktop portal's Screenshot" "$out" ||
  { cat "$out" >&2; e2e_fail "the program does not capture through the portal"; }
e2e_sway_close_settings_window
sleep 0.5

# The pattern's cell at a point of the picture, as the backend paints it.
cell() { printf '#%02x%02x%02x\n' $(($1 / 16 * 37 % 256)) $(($2 / 16 * 53 % 256)) $((($1 / 16 + $2 / 16) * 17 % 256)); }
# FILE's pixels at "x,y" ... equal the picture's at x*S+OX, y*S+OY, within
# 2 a channel where the picture was scaled down (S > 1).
shows_pattern() {
  local file=$1 scale=$2 ox=$3 oy=$4 point expected="" got
  shift 4
  for point in "$@"; do expected+="$(cell $((${point%,*} * scale + ox)) $((${point#*,} * scale + oy))) "; done
  got=$("$probe" "$file" "$@") || return 1
  echo "$got" | tail -n +2 | tr '\n' ' ' | awk -v want="$expected" -v slack=$((scale > 1 ? 2 : 0)) '
    function ch(h, i) { return index("0123456789abcdef", substr(h, i, 1)) * 16 + index("0123456789abcdef", substr(h, i + 1, 1)) }
    { n = split(want, w, " "); if (NF != n) bad = 1
      for (i = 1; i <= n; i++) for (c = 2; c <= 6; c += 2) { d = ch($i, c) - ch(w[i], c); if (d > slack || -d > slack) bad = 1 } }
    END { exit bad }' || { echo "at $*: $(echo $got) where the pattern is $expected"; return 1; }
}

# --- The first capture: the portal asks, and the user takes a while; the
# program answers meanwhile; then the overlay shows the portal's picture. ---
portal_access_answer "later 8 grant"
e2e_move 2 2
e2e_key ctrl+shift+4
e2e_wait_for 15 sh -c '[ "$(grep -c "\"method\": \"AccessDialog\"" "$1")" -ge 1 ]' _ "$PORTAL_SCREENSHOT_LOG" ||
  { cat "$out" >&2; e2e_fail "the first capture did not have the portal ask"; }
# The settings command, through the running copy's event loop.
e2e_key ctrl+shift+7
e2e_wait_for 6 e2e_sway_settings_window_up ||
  { cat "$out" >&2; e2e_fail "the settings command was not served while the desktop asked"; }
# A second capture while the first waits for the user: ignored.
e2e_key ctrl+shift+3
sleep 1
grep -qF '"AccessAnswered"' "$PORTAL_SCREENSHOT_LOG" &&
  e2e_fail "the question was answered before the program could be tried (this machine is slower than the backend's delay)"
walk_overlay_up && e2e_fail "an overlay came up before the desktop's answer"
e2e_wait_for 20 walk_overlay_up || { cat "$out" >&2; e2e_fail "no overlay after the user allowed screenshots"; }
e2e_wait_for 5 walk_overlay_is HEADLESS-1 || e2e_fail "the overlay is on $(walk_overlay), not HEADLESS-1"
[ "$(portal_calls AccessDialog)" = 1 ] || e2e_fail "the portal asked $(portal_calls AccessDialog) times to allow screenshots"
# One screenshot served the question and the capture, and the second
# capture asked for none.
[ "$(portal_calls Screenshot)" = 1 ] || e2e_fail "the first capture asked for $(portal_calls Screenshot) screenshots"
echo "first capture: one screenshot asked and served; the program answered while the desktop asked"
[ "$(portal_store_get)" = yes ] || e2e_fail "the portal did not remember the answer: '$(portal_store_get)'"
# sway lists the view once the window is mapped again at its new size, a
# frame before that frame is drawn; the picture follows within frames.
# Away from the pointer's corner, where the overlay draws its crosshair.
overlay_shows_pattern() {
  e2e_grim "$WALK_SHOTS/overlay.png" -o HEADLESS-1
  got=$(shows_pattern "$WALK_SHOTS/overlay.png" 2 0 0 1240,40 40,680 1240,680 300,100 1000,600 200,500 639,360)
}
e2e_wait_for 5 overlay_shows_pattern || e2e_fail "the overlay does not show the portal's picture: $got"
e2e_drag 200 150 600 450
sleep 0.3
e2e_key ctrl+c
e2e_wait_for 20 walk_overlay_gone || e2e_fail "Ctrl+C did not close the overlay"
walk_paste "$WALK_SHOTS/area.png"
[ "$("$probe" "$WALK_SHOTS/area.png" 0,0 | head -1)" = "size 400x300" ] ||
  e2e_fail "the copied area is $("$probe" "$WALK_SHOTS/area.png" 0,0 | head -1), not 400x300"
got=$(shows_pattern "$WALK_SHOTS/area.png" 2 400 300 0,0 399,0 0,299 399,299 7,7 8,8 123,45 250,260) ||
  e2e_fail "the copied area is not the portal's picture: $got"
echo "area: the overlay and the copy are the portal's picture of HEADLESS-1"

# --- The scale-2 output: its 800x600 pixels of the picture. ---
swaymsg focus output HEADLESS-2 >/dev/null
e2e_move 1480 150
e2e_move 1282 2
walk_capture ctrl+shift+3
[ "$(walk_overlay)" = HEADLESS-2 ] || e2e_fail "the overlay is on $(walk_overlay), not HEADLESS-2"
e2e_key ctrl+c
e2e_wait_for 20 walk_overlay_gone || e2e_fail "Ctrl+C did not close the overlay on HEADLESS-2"
walk_paste "$WALK_SHOTS/output.png"
[ "$("$probe" "$WALK_SHOTS/output.png" 0,0 | head -1)" = "size 800x600" ] ||
  e2e_fail "the copy of HEADLESS-2 is $("$probe" "$WALK_SHOTS/output.png" 0,0 | head -1), not 800x600"
got=$(shows_pattern "$WALK_SHOTS/output.png" 1 2560 0 0,0 799,0 0,599 799,599 15,15 16,16 401,333) ||
  e2e_fail "the copy of HEADLESS-2 is not the portal's picture: $got"
echo "output: the copy of the scale-2 output is its 800x600 of the picture"

# --- A window capture: the portal tells no window, so the output under
# the pointer starts selected and Ctrl+C copies all of it. ---
swaymsg focus output HEADLESS-1 >/dev/null
e2e_move 640 360
e2e_move 2 2
walk_capture ctrl+shift+5
[ "$(walk_overlay)" = HEADLESS-1 ] || e2e_fail "the window capture's overlay is on $(walk_overlay), not HEADLESS-1"
e2e_key ctrl+c
e2e_wait_for 20 walk_overlay_gone || e2e_fail "Ctrl+C did not close the window capture's overlay"
walk_paste "$WALK_SHOTS/window.png"
[ "$("$probe" "$WALK_SHOTS/window.png" 0,0 | head -1)" = "size 1280x720" ] ||
  e2e_fail "the window capture copied $("$probe" "$WALK_SHOTS/window.png" 0,0 | head -1), not the 1280x720 output"
got=$(shows_pattern "$WALK_SHOTS/window.png" 2 0 0 0,0 1279,0 0,719 1279,719 8,8 640,360 1000,600) ||
  e2e_fail "the window capture's copy is not the portal's picture of HEADLESS-1: $got"
grep -qF "[capture] the portal tells no window: window captures take the display" "$out" ||
  { cat "$out" >&2; e2e_fail "the log does not say window captures take the display"; }
echo "window: no window told, the whole of HEADLESS-1 selected and copied"

# Every screenshot the portal made was for us: none is left behind; none
# was interactive; the desktop asked once.
[ -z "$(ls "$PORTAL_SHOTS")" ] || e2e_fail "the portal's screenshots stay behind: $(ls "$PORTAL_SHOTS")"
grep '"method": "Screenshot"' "$PORTAL_SCREENSHOT_LOG" | grep -qv '"interactive": false' &&
  e2e_fail "a screenshot was asked for interactively: $(cat "$PORTAL_SCREENSHOT_LOG")"
[ "$(portal_calls AccessDialog)" = 1 ] || e2e_fail "the portal asked again"

# --- Cancelled and failed: no overlay, and the log says why. ---
overlay_seen() {  # for $1 seconds
  local end=$((SECONDS + $1))
  while [ $SECONDS -lt $end ]; do walk_overlay_up && return 0; sleep 0.1; done
  return 1
}
for answer in cancel fail; do
  portal_screenshot_answer "$answer"
  calls=$(portal_calls Screenshot)
  failures=$(grep -c "\[capture\] failed:" "$out" || true)
  told=$(notes)
  e2e_key ctrl+shift+4
  e2e_wait_for 10 sh -c "[ \$(grep -c '\"method\": \"Screenshot\"' '$PORTAL_SCREENSHOT_LOG') -gt $calls ]" ||
    e2e_fail "$answer: the shortcut asked the portal for no screenshot"
  overlay_seen 3 && e2e_fail "$answer: an overlay came up without a picture"
  [ "$(grep -c "\[capture\] failed:" "$out" || true)" -gt "$failures" ] ||
    { cat "$out" >&2; e2e_fail "$answer: the failed capture was not told"; }
  case $answer in
    cancel) want="cancelled on the desktop" ;;
    fail) want="the desktop refused the screenshot" ;;
  esac
  grep "\[capture\] failed:" "$out" | tail -n 1 | grep -qF "$want" ||
    e2e_fail "$answer: the log says $(grep "\[capture\] failed:" "$out" | tail -n 1), not why"
  # The user, who sees no overlay, is told why.
  e2e_wait_for 10 sh -c "[ \$(grep -c '\"summary\"' '$E2E_ROOT/notes.log' || true) -gt $told ]" ||
    { cat "$E2E_ROOT/notes.log" >&2; e2e_fail "$answer: no notification told the user"; }
  case "$(last_note)" in
    "Screenshot not taken|"*"$want"*) ;;
    *) e2e_fail "$answer: the notification said '$(last_note)'" ;;
  esac
  e2e_alive "after a screenshot answered $answer"
  echo "$answer: no overlay; told '$(last_note)'"
done

# The next capture is not held back by the failed ones.
portal_screenshot_answer "pattern 3360x1440"
swaymsg focus output HEADLESS-1 >/dev/null
e2e_move 640 360
e2e_move 2 2
walk_capture ctrl+shift+4
e2e_grim "$WALK_SHOTS/again.png" -o HEADLESS-1
got=$(shows_pattern "$WALK_SHOTS/again.png" 2 0 0 1240,40 1240,680) || e2e_fail "the capture after the failures: $got"
e2e_key esc
e2e_wait_for 20 walk_overlay_gone || e2e_fail "Esc did not close the overlay"
grep -a "\[capture\] portal screenshot\|\[capture\] the overlay.s first frame" "$out" | tail -n 6
e2e_alive "after the captures"
grep -q "Uncaught\|uncaught" "$out" && { cat "$out" >&2; e2e_fail "an uncaught error was logged"; }
echo "portal captures: the pattern shown and copied, cancel and failure told, no files left"
