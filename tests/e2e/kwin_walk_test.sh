# The capture walk in a real KWin Wayland session (kwin_lib.sh) with the
# program's menu entry installed where KWin looks for it: KWin grants the
# program its screenshot interface, so every capture is KWin's (the log
# says so, and no capture takes the portal's way). Driven with real input
# (KWin's fake input), judged by KWin's own screenshots and the clipboard:
# the screen's overlay closes on Esc; an area dragged and copied is KWin's
# pixels of that area; a window capture with another client's window active
# selects that window's frame, and a copy is KWin's pixels of it; the keys
# the desktop binds through the portal and kglobalaccel, pressed, open the
# overlay.
source "$(dirname "$0")/lib.sh"
if [ ! -x /usr/bin/kwin_wayland ]; then
  echo "SKIP: kwin_wayland is not installed (scripts/install-deps installs KWin)"
  exit 77
fi
source "$(dirname "$0")/sway_lib.sh"
source "$(dirname "$0")/kwin_lib.sh"
frambo=$1
shots="$E2E_ROOT/walk"
e2e_user_dir "$shots"
diff_images() { "$E2E_TOOLS/e2e_image_diff" "$@"; }

kwin_install_entry "$frambo"
e2e_start_dbus
kwin_start
out="$E2E_ROOT/out.log"
kwin_start_frambo "$frambo"
grep -q "\[capture\] screen capture through KWin's ScreenShot2" "$out" ||
  { cat "$out" >&2; e2e_fail "the program did not choose KWin's screenshot interface"; }
e2e_wait_for 20 grep -q "\[permission\] screen recording granted=true" "$out" ||
  { cat "$out" >&2; e2e_fail "KWin did not grant the installed entry its screenshots"; }
echo "start: the first run's window; KWin grants the installed entry its screenshots"

# Another client's window, painted so that its pixels tell where they went,
# in front and active.
(QT_QPA_PLATFORM=wayland exec "${KWIN_AS[@]}" "$E2E_TOOLS/e2e_pointer_probe" pattern) >"$E2E_ROOT/probe.log" 2>&1 &
probe=$!
E2E_PIDS+=($probe)
probe_active() {
  IFS=$'\t' read -r _ _ _ px py pw ph _ < <(kwin_windows_of "$probe" | awk -F'\t' '$3 == 1') && [ -n "$pw" ]
}
e2e_wait_for 30 probe_active ||
  { cat "$E2E_ROOT/probe.log" >&2; kwin_windows >&2; e2e_fail "the other client's window did not become active"; }

# KWin's picture is the overlay's, so a capture taken through the portal
# (the pointer in it, half a second) would show in the log.
through_kwin() {
  grep -q "\[capture\] portal screenshot\|KWin does not let this program" "$out" &&
    { grep -a "\[capture\]" "$out" >&2; e2e_fail "$1: the capture did not go through KWin"; }
  return 0
}
# The command line's capture, then the overlay, then past its intro, which
# takes no input.
capture() {
  kwin_frambo capture "$1" || e2e_fail "frambo capture $1 failed"
  e2e_wait_for 20 kwin_overlay_up || { cat "$out" >&2; e2e_fail "frambo capture $1 did not bring up the overlay"; }
  sleep 0.6
}

# --- Screen: the overlay over KWin's picture; Esc closes it. ---
kwin_shot screen "$shots/desktop.ppm"
capture screen
kwin_shot screen "$shots/overlay.ppm"
diff_images "$shots/desktop.ppm" "$shots/overlay.ppm" >/dev/null &&
  e2e_fail "KWin's screen does not show the overlay"
e2e_key esc
e2e_wait_for 20 kwin_overlay_gone || e2e_fail "Esc did not close the overlay"
through_kwin screen
echo "screen: the overlay came up through KWin's screenshot; Esc closed it"

# --- Area: dragged with the pointer; the copy is KWin's pixels of it. ---
e2e_wait_for 10 probe_active || e2e_fail "the other client's window is not active after the overlay"
x1=$((px - 60)) y1=$((py + 40)) x2=$((px + 260)) y2=$((py + 240))
kwin_shot area "$x1" "$y1" $((x2 - x1)) $((y2 - y1)) "$shots/area-kwin.ppm"
capture area
e2e_drag "$x1" "$y1" "$x2" "$y2"
sleep 0.3
e2e_key ctrl+c
e2e_wait_for 20 kwin_overlay_gone || e2e_fail "Ctrl+C did not close the overlay"
kwin_paste "$shots/area-copy.png"
got=$(diff_images "$shots/area-kwin.ppm" "$shots/area-copy.png") ||
  e2e_fail "the copied area is not KWin's pixels of $((x2 - x1))x$((y2 - y1)) at $x1,$y1: $(echo $got)"
through_kwin area
echo "area: the copy of $((x2 - x1))x$((y2 - y1)) at $x1,$y1 is KWin's pixels"

# --- Window: the active window's frame is selected; the copy is its pixels. ---
e2e_click $((px + pw / 2)) $((py + ph / 2))
e2e_wait_for 10 probe_active || e2e_fail "a click did not make the other client's window active"
kwin_shot area "$px" "$py" "$pw" "$ph" "$shots/window-kwin.ppm"
capture window
e2e_key ctrl+c
e2e_wait_for 20 kwin_overlay_gone || e2e_fail "Ctrl+C did not close the window capture's overlay"
kwin_paste "$shots/window-copy.png"
got=$(diff_images "$shots/window-kwin.ppm" "$shots/window-copy.png") ||
  { grep -a "\[capture\]" "$out" >&2
    e2e_fail "the window capture's copy is not KWin's pixels of the ${pw}x$ph window at $px,$py: $(echo $got)"; }
grep -q "window captures take the display\|the capture takes the display" "$out" &&
  { grep -a "\[capture\]" "$out" >&2; e2e_fail "KWin did not tell the program its active window"; }
through_kwin window
echo "window: the copy is the other client's ${pw}x$ph frame at $px,$py"

# --- Keys: bound through the portal in kglobalaccel; Ctrl+Shift+4 opens the overlay. ---
# KWin looks a key up by the symbol it gives with Shift spent on it, so the
# program asks KDE for Ctrl+Shift+4 as Ctrl+$: kglobalaccel's holder of that
# (Qt's key code) is the program's capture-area.
area_holds_dollar() {
  holder=$(e2e_as_user dbus-send --session --print-reply=literal --dest=org.kde.kglobalaccel /kglobalaccel \
    org.kde.KGlobalAccel.action int32:$((0x04000000 | 0x24)) | tr -s ' \n' ' ')
  [ "$holder" = " array [ frambo capture-area frambo Capture area ] " ]
}
e2e_wait_for 20 area_holds_dollar ||
  { grep -a "\[hotkey\]" "$out" >&2; e2e_fail "kglobalaccel does not hold Ctrl+\$ for frambo's capture-area (holder:$holder)"; }
e2e_key ctrl+shift+4
e2e_wait_for 20 kwin_overlay_up || { grep -a "\[hotkey\]" "$out" >&2; e2e_fail "Ctrl+Shift+4 pressed did not open the overlay"; }
sleep 0.6
e2e_key esc
e2e_wait_for 20 kwin_overlay_gone || e2e_fail "Esc did not close the overlay"
echo "keys: kglobalaccel holds Ctrl+\$ for capture-area; Ctrl+Shift+4 pressed opened the overlay"

e2e_alive "after the walk"
grep -q "Uncaught\|uncaught" "$out" && { cat "$out" >&2; e2e_fail "an uncaught error was logged"; }
# The session ends as a logout ends it: KWin first, and the program with it.
kwin_stop
echo "KWin walk: KWin's grant, the screen, an area, the active window's frame, the keys"
