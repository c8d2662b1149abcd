# Captures through KWin's screenshot interface, in a headless sway session
# with a stand-in for KWin's service on the test's bus
# (kwin_screenshot_service.py: a test pattern in QImage's RGBX8888 layout,
# rows padded) and FRAMBO_CAPTURE_BACKEND=kwin. Ctrl+Shift+4 maps the
# overlay over the stand-in's pattern, not sway's screen; an area dragged
# and copied is the pattern's pixels. On a scale-2 output, with the pixels
# written before the answer, a copy of the screen is the pattern at the
# output's pixel size. Ctrl+Shift+5 presets the area to the stand-in's
# active window (CaptureActiveWindow's window id, getWindowInfo's frame):
# a copy is the pattern's pixels of that frame, at the output's scale; with
# one of the program's own windows active, or KWin refusing to tell its
# active window, the whole output is selected. When KWin refuses, the log
# says why once and the captures fail saying so; allowed again, a capture
# works again. A KWin that answers and then sends nothing fails the capture
# after the timeout, and the program goes on.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/sway_lib.sh"
source "$(dirname "$0")/sway_walk_lib.sh"
frambo=$1
service="$E2E_SWAY_HERE/kwin_screenshot_service.py"
kwin_log="$E2E_ROOT/kwin.log"

e2e_sway_output 1280x720 1 0,0
e2e_sway_output 800x600 2 1280,0
walk_bind_captures "$frambo"
e2e_start_dbus
e2e_start_sni_host
e2e_as_user "$E2E_PYTHON" "$service" serve --format 16 --pad 32 HEADLESS-1=1280x720@1 HEADLESS-2=800x600@2 \
  >"$kwin_log" 2>&1 &
E2E_PIDS+=($!)
kwin_up() { grep -q ready "$kwin_log" 2>/dev/null; }
e2e_wait_for 60 kwin_up || { cat "$kwin_log" >&2; e2e_fail "the KWin stand-in did not start"; }
kwin_mode() {
  e2e_as_user dbus-send --session --print-reply --dest=org.kde.KWin /org/kde/KWin/ScreenShot2 \
    org.frambo.test.KWin.SetMode string:"$1" >/dev/null || e2e_fail "the KWin stand-in did not take mode $1"
}
kwin_window() {  # x y width height app-id: the active window from now on
  e2e_as_user dbus-send --session --print-reply --dest=org.kde.KWin /org/kde/KWin/ScreenShot2 \
    org.frambo.test.KWin.SetActiveWindow int32:"$1" int32:"$2" int32:"$3" int32:"$4" string:"$5" >/dev/null ||
    e2e_fail "the KWin stand-in did not take the active window $*"
  kwin_id=$(grep "^active window .* $1,$2 $3x$4 $5\$" "$kwin_log" | tail -n1 | cut -d' ' -f3)
  [ -n "$kwin_id" ] || { cat "$kwin_log" >&2; e2e_fail "the KWin stand-in named no window for $*"; }
}
e2e_start_sway

swaymsg focus output HEADLESS-1 >/dev/null
e2e_move 640 360
out="$E2E_ROOT/out.log"
export FRAMBO_CAPTURE_BACKEND=kwin
e2e_sway_start_frambo "$frambo"
grep -q "screen capture through KWin's ScreenShot2, version 4" "$out" ||
  { cat "$out" >&2; e2e_fail "the program did not choose KWin's screenshot interface"; }
grep -q "window captures take KWin's active window" "$out" ||
  { cat "$out" >&2; e2e_fail "the program did not take its windows from KWin"; }
e2e_sway_close_settings_window
sleep 0.5

pattern() { e2e_as_user "$E2E_PYTHON" "$service" pattern "$@"; }
shots="$WALK_SHOTS"
e2e_user_dir "$shots"

# --- Area: the overlay shows the pattern; a copy is its pixels. ---
pattern HEADLESS-1 0 0 1280 720 "$shots/pattern-1.ppm"
e2e_move 2 2
e2e_grim "$shots/sway-1.png" -o HEADLESS-1
walk_diff "$shots/pattern-1.ppm" "$shots/sway-1.png" >/dev/null && e2e_fail "sway's own screen shows the pattern"
walk_capture ctrl+shift+4
grep -q "CaptureScreen HEADLESS-1 native=1 cursor=0 -> 1280x720 format 16 stride 5152" "$kwin_log" ||
  { cat "$kwin_log" >&2; e2e_fail "the program did not ask KWin for HEADLESS-1 at native size without the pointer"; }
e2e_grim "$shots/overlay-1.png" -o HEADLESS-1
# The overlay dims the screen a shade until there is a selection; the
# pointer sits in the corner, drawn into the output's frames with what
# follows it there.
got=$(walk_diff --tolerance 8 "$shots/pattern-1.ppm" "$shots/overlay-1.png" 0,0,96,64) ||
  e2e_fail "the overlay does not show KWin's picture: $(echo $got)"
e2e_drag 200 150 600 450
sleep 0.3
e2e_key ctrl+c
e2e_wait_for 20 walk_overlay_gone || e2e_fail "Ctrl+C did not close the overlay"
walk_paste "$shots/area-copy.png"
pattern HEADLESS-1 200 150 400 300 "$shots/pattern-area.ppm"
got=$(walk_diff "$shots/pattern-area.ppm" "$shots/area-copy.png") ||
  e2e_fail "the copied area is not KWin's pixels: $(echo $got)"
echo "area: the overlay showed KWin's picture; the copy of 400x300 at 200,150 is its pixels"

# --- A scale-2 output, the pixels before the answer: its pixel size. ---
kwin_mode write-first
pattern HEADLESS-2 0 0 800 600 "$shots/pattern-2.ppm"
swaymsg focus output HEADLESS-2 >/dev/null
e2e_move 1480 150
walk_capture ctrl+shift+3
[ "$(walk_overlay)" = HEADLESS-2 ] || e2e_fail "the overlay is on $(walk_overlay), not HEADLESS-2"
grep -q "CaptureScreen HEADLESS-2 native=1 cursor=0 -> 800x600 format 16 stride 3232 scale 2" "$kwin_log" ||
  { cat "$kwin_log" >&2; e2e_fail "the program did not ask KWin for HEADLESS-2 at its native size"; }
e2e_key ctrl+c
e2e_wait_for 20 walk_overlay_gone || e2e_fail "Ctrl+C did not close the overlay"
walk_paste "$shots/screen-2.png"
got=$(walk_diff "$shots/pattern-2.ppm" "$shots/screen-2.png") ||
  e2e_fail "the copy of HEADLESS-2 is not KWin's pixels at 800x600: $(echo $got)"
echo "scale 2: the copy of HEADLESS-2 is KWin's 800x600 pixels, sent before the answer"

# --- Window: KWin's active window is the area, at the output's scale. ---
# Neither the permission probe nor an area or screen capture asked KWin for
# its active window.
grep -q CaptureActiveWindow "$kwin_log" && e2e_fail "KWin was asked for its active window before a window capture"
kwin_mode allow
window_copy() {  # x y width height app-id output: Ctrl+Shift+5, Ctrl+C
  local name ox oy ow oh scale
  read -r name ox oy ow oh scale < <(walk_output "$6")
  kwin_window "$1" "$2" "$3" "$4" "$5"
  swaymsg focus output "$6" >/dev/null
  e2e_move $((ox + 2)) $((oy + 2))
  walk_capture ctrl+shift+5
  [ "$(walk_overlay)" = "$6" ] || e2e_fail "the window capture's overlay is on $(walk_overlay), not $6"
  e2e_wait_for 10 grep -q "getWindowInfo $kwin_id" "$kwin_log" ||
    { cat "$kwin_log" >&2; e2e_fail "the window capture did not ask KWin where window $kwin_id is"; }
  grep -q "CaptureActiveWindow decoration=0 shadow=0 native=0 cursor=0 -> $3x$4 window $kwin_id" "$kwin_log" ||
    { cat "$kwin_log" >&2; e2e_fail "the window capture did not ask KWin for the smallest image of its active window"; }
  e2e_key ctrl+c
  e2e_wait_for 20 walk_overlay_gone || e2e_fail "Ctrl+C did not close the window capture's overlay"
  local s=${scale%.*}
  walk_paste "$shots/window-$6.png"
  pattern "$6" $((($1 - ox) * s)) $((($2 - oy) * s)) $(($3 * s)) $(($4 * s)) "$shots/pattern-window-$6.ppm"
  got=$(walk_diff "$shots/pattern-window-$6.ppm" "$shots/window-$6.png") ||
    e2e_fail "the window capture's copy is not the pattern of the $3x$4 window at $1,$2 on $6: $(echo $got)"
  echo "window: the copy is the $3x$4 window at $1,$2 on $6, $(($3 * s))x$(($4 * s)) pixels"
}
window_copy 200 120 480 320 org.kde.kate HEADLESS-1
window_copy 1300 40 300 200 org.kde.dolphin HEADLESS-2

# No other application's window known (this program's own in front, or
# KWin refusing to tell its active window while it grants screenshots):
# the capture starts from the whole output under the pointer, selected, so
# Ctrl+C copies all of it.
whole_output_copy() {  # what: Ctrl+Shift+5 on HEADLESS-1, Ctrl+C
  swaymsg focus output HEADLESS-1 >/dev/null
  e2e_move 2 2
  walk_capture ctrl+shift+5
  [ "$(walk_overlay)" = HEADLESS-1 ] || e2e_fail "$1: the overlay is on $(walk_overlay), not HEADLESS-1"
  e2e_key ctrl+c
  e2e_wait_for 20 walk_overlay_gone || e2e_fail "$1: Ctrl+C did not close the overlay"
  walk_paste "$shots/window-$2.png"
  got=$(walk_diff "$shots/pattern-1.ppm" "$shots/window-$2.png") ||
    e2e_fail "$1: the copy is not the whole of HEADLESS-1: $(echo $got)"
  echo "window, $1: the copy is the whole 1280x720 output"
}
kwin_window 100 100 600 400 app.frambo.Frambo
whole_output_copy "the program's own window active" own
grep -q "getWindowInfo $kwin_id" "$kwin_log" || e2e_fail "the window capture did not ask KWin where its own window is"
kwin_window 200 120 480 320 org.kde.kate
kwin_mode refuse-window
refusals=$(grep -c "CaptureActiveWindow refused" "$kwin_log" || true)
whole_output_copy "KWin refusing its active window" refused
[ "$(grep -c "CaptureActiveWindow refused" "$kwin_log" || true)" -gt "$refusals" ] ||
  e2e_fail "the window capture did not ask KWin for its active window"
grep -q "\[capture\] KWin does not let this program ask for its active window .*: window captures take the display" "$out" ||
  { grep -a KWin "$out" >&2; e2e_fail "the refusal of the active window was not logged"; }
kwin_mode allow

# --- Refused: the capture fails saying why, before any overlay shows; the
# next one finds the permission refused and shows the settings window. ---
kwin_mode refuse
swaymsg "[pid=$pid] kill" >/dev/null 2>&1 || true
swaymsg focus output HEADLESS-1 >/dev/null
e2e_move 640 360
failures() { grep -c "\[capture\] failed: .*KWin does not let this program take screenshots.*X-KDE-DBUS-Restricted-Interfaces" "$out" || true; }
e2e_key ctrl+shift+3
e2e_wait_for 20 sh -c "[ \$(grep -c '\[capture\] failed: .*KWin does not let' '$out' || true) -ge 1 ]" ||
  { cat "$out" >&2; e2e_fail "the refused capture did not fail saying why"; }
e2e_wait_for 20 walk_overlay_gone || e2e_fail "the overlay stayed after a refused capture"
[ "$(grep -c 'CaptureScreen HEADLESS-1 refused' "$kwin_log")" = 1 ] || e2e_fail "KWin was not asked at the capture"
[ "$(grep -c '\[capture\] KWin does not let this program take screenshots' "$out")" = 1 ] ||
  { grep -a "KWin" "$out" >&2; e2e_fail "the refusal was not logged exactly once"; }
[ "$(failures)" = 1 ] || { grep -a "KWin" "$out" >&2; e2e_fail "the failure does not say how KWin allows it"; }
e2e_key ctrl+shift+3
e2e_wait_for 20 e2e_sway_settings_window_up ||
  { cat "$out" >&2; e2e_fail "a capture after KWin refused did not show the settings window"; }
walk_overlay_up && e2e_fail "an overlay came up while KWin refuses"
[ "$(grep -c 'CaptureScreen HEADLESS-1 refused' "$kwin_log")" = 1 ] || e2e_fail "KWin was asked for a screen it refuses again"
grep -q "\[permission\] screen recording granted=false" "$out" || e2e_fail "the permission was not seen refused"
e2e_alive "after KWin refused"
echo "refused: the capture failed saying how KWin allows it; the next one showed the settings window"

kwin_mode allow
walk_capture ctrl+shift+3
e2e_key esc
e2e_wait_for 20 walk_overlay_gone || e2e_fail "Esc did not close the overlay"
echo "allowed again: the next capture works"

# --- Stalled: the capture fails after the timeout; the program goes on. ---
kwin_mode stall
e2e_key ctrl+shift+3
e2e_wait_for 30 grep -q "\[capture\] failed: .*KWin sent 0 of .* bytes of its screenshot, then nothing for 5 s" "$out" ||
  { grep -a "\[capture\]" "$out" >&2; e2e_fail "a stalled KWin did not fail the capture"; }
e2e_wait_for 20 walk_overlay_gone || e2e_fail "the overlay stayed after a stalled capture"
kwin_mode allow
walk_capture ctrl+shift+3
e2e_key esc
e2e_wait_for 20 walk_overlay_gone || e2e_fail "Esc did not close the overlay"
e2e_alive "after the walk"
grep -q "Uncaught\|uncaught" "$out" && { cat "$out" >&2; e2e_fail "an uncaught error was logged"; }
echo "KWin capture: pattern in the overlay and the copies, scale 2, refusal, stall"
