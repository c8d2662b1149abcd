# The X11 desktops users have, for the end-to-end walks: Xvfb with the
# Composite extension and its screen kept in a file (-fbdir), the desktop's
# own compositing window manager (and, for Xfce, its panel, notification
# service and file manager), all run as one unprivileged user on a private
# session bus, as a login session runs them; the program as that user too.
# Judged by the X server's own picture of the screen, the clipboard and the
# files. Sourced after lib.sh, with the script's arguments.
#
#   x11_desktop_start xfce|mate|cinnamon|kde|gnome
#   x11_desktop_walk                      # overlay, captures, share, settings
#   x11_desktop_walk_notification         # where the desktop shows them
#
# Tools come from the build beside the key grabber (CTest's fourth argument).

X11D_FRAMBO=$(realpath "$1")
X11D_TOOLS=$(dirname "${4:-.}")
X11D_USER=${E2E_X11_USER:-nobody}
X11D_GROUP=$(id -gn "$X11D_USER")
X11D_SHOTS="$E2E_ROOT/shots"
X11D_SAVED="$E2E_ROOT/saved"
X11D_VIEWED="$E2E_ROOT/viewed"
X11D_W=1280 X11D_H=800
E2E_PYTHON=/usr/bin/python3
mkdir -p "$X11D_SHOTS" "$X11D_SAVED" "$E2E_ROOT/fb"

x11d_as_user() { setpriv --reuid="$X11D_USER" --regid="$X11D_GROUP" --clear-groups "$@"; }
# portal_lib.sh runs the portal as the session's user.
e2e_as_user() { x11d_as_user "$@"; }
e2e_user_dir() { mkdir -p "$@" && chown "$X11D_USER:$X11D_GROUP" "$@"; }
source "$(dirname "${BASH_SOURCE[0]}")/portal_lib.sh"
# The file chooser of the Xfce, MATE and Cinnamon sessions: GTK's.
portal_backend_gtk() {
  portal_add_backend gtk org.freedesktop.impl.portal.desktop.gtk "org.freedesktop.impl.portal.FileChooser;" \
    org.freedesktop.portal.FileChooser -- /usr/libexec/xdg-desktop-portal-gtk --replace
}
# A bus takes connections from its own user only.
dbus-daemon() { x11d_as_user dbus-daemon "$@"; }
dbus-send() { x11d_as_user dbus-send "$@"; }

x11d_diff() { "$X11D_TOOLS/e2e_image_diff" "$@"; }
x11d_says() {  # WHAT DIFF-ARGS...: one line of e2e_image_diff's answer
  local what=$1
  shift
  x11d_diff "$@" | awk -v w="$what" '$1 == w {$1 = ""; print substr($0, 2)}' || true
}

# The X server's picture of the screen (or of "x y w h" of it) as a PNG.
x11d_shot() {
  "$E2E_PYTHON" - "$E2E_ROOT/fb/Xvfb_screen0" "$@" <<'PY'
import struct, sys, zlib
fb, out = sys.argv[1:3]
data = open(fb, 'rb').read()
h = struct.unpack('>25I', data[:100])
start, stride = h[0] + h[19] * 12, h[12]
x, y, w, ht = map(int, sys.argv[3:7]) if len(sys.argv) > 3 else (0, 0, h[4], h[5])
raw = bytearray()
for r in range(y, y + ht):
    row = data[start + r * stride + x * 4:start + r * stride + (x + w) * 4]
    line = bytearray(w * 3)
    line[0::3], line[1::3], line[2::3] = row[2::4], row[1::4], row[0::4]
    raw += b'\0' + line
def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
open(out, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, ht, 8, 2, 0, 0, 0)) +
                      chunk(b'IDAT', zlib.compress(bytes(raw), 1)) + chunk(b'IEND', b''))
PY
}

# Who owns a selection (the compositing manager's _NET_WM_CM_S0), 0 for none.
x11d_selection_owner() {
  "$E2E_PYTHON" - "$1" <<'PY'
import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XInternAtom.restype = ctypes.c_ulong
x.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XGetSelectionOwner.restype = ctypes.c_ulong
d = x.XOpenDisplay(None)
print(x.XGetSelectionOwner(d, x.XInternAtom(d, sys.argv[1].encode(), 0)) if d else 0)
PY
}
_x11d_composited() { [ "$(x11d_selection_owner _NET_WM_CM_S0)" != 0 ] && xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }

# Runs a desktop's program as the session's user, its output in
# $E2E_ROOT/NAME.log.
_x11d_run() {
  local name=$1
  shift
  (cd "$E2E_ROOT" && exec setpriv --reuid="$X11D_USER" --regid="$X11D_GROUP" --clear-groups "$@") \
    >"$E2E_ROOT/$name.log" 2>&1 &
  E2E_PIDS+=($!)
}
_x11d_owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

# The display, the bus and the desktop DESKTOP, composited; returns once
# the window manager owns the compositing selection.
x11_desktop_start() {
  X11D_DESKTOP=$1
  e2e_start_display ${X11D_W}x${X11D_H}x24 -fbdir "$E2E_ROOT/fb" -ardelay 30000 +extension Composite ||
    e2e_fail "Xvfb did not start"
  chown -R "$X11D_USER:$X11D_GROUP" "$E2E_ROOT"
  e2e_start_dbus
  # What a login session of the desktop sets; no accessibility bus on a
  # bus that starts nothing.
  export XDG_SESSION_TYPE=x11 NO_AT_BRIDGE=1
  local wm
  case "$X11D_DESKTOP" in
    xfce)
      export XDG_CURRENT_DESKTOP=XFCE
      _x11d_run xfconfd /usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd
      e2e_wait_for 10 _x11d_owned org.xfce.Xfconf || e2e_fail "xfconfd did not start"
      _x11d_run wm xfwm4 --compositor=on --vblank=off
      wm=xfwm4 ;;
    mate)
      export XDG_CURRENT_DESKTOP=MATE
      _x11d_run wm marco --composite --replace
      wm=marco ;;
    cinnamon)
      export XDG_CURRENT_DESKTOP=X-Cinnamon
      _x11d_run wm muffin --replace
      wm=muffin ;;
    kde)
      export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
      _x11d_run wm kwin_x11 --replace
      wm=kwin_x11 ;;
    gnome)
      export XDG_CURRENT_DESKTOP=GNOME
      _x11d_run wm mutter --x11 --replace
      wm=mutter ;;
    *) e2e_fail "no such desktop: $X11D_DESKTOP" ;;
  esac
  command -v "$wm" >/dev/null || e2e_fail "$wm is not installed (scripts/install-deps)"
  e2e_wait_for 30 _x11d_composited || { cat "$E2E_ROOT/wm.log" >&2; e2e_fail "$wm did not come up compositing"; }
  if [ "$X11D_DESKTOP" = xfce ]; then
    _x11d_run panel xfce4-panel
    _x11d_run notifyd /usr/lib/x86_64-linux-gnu/xfce4/notifyd/xfce4-notifyd
    e2e_wait_for 20 _x11d_owned org.freedesktop.Notifications || e2e_fail "xfce4-notifyd did not start"
    e2e_wait_for 20 sh -c 'xwininfo -root -tree | grep -q xfce4-panel' || e2e_fail "xfce4-panel did not start"
    portal_start gtk
    _x11d_file_manager
  fi
  _x11d_viewer
  echo "$X11D_DESKTOP: $wm composites"
}

# The desktop's file manager, Thunar, as its session runs it: a daemon that
# owns org.freedesktop.FileManager1 and opens a window of what it is asked
# to show. What it is asked is recorded off the bus.
_x11d_file_manager() {
  _x11d_run thunar thunar --daemon
  e2e_wait_for 20 _x11d_owned org.freedesktop.FileManager1 || { cat "$E2E_ROOT/thunar.log" >&2; e2e_fail "Thunar did not start"; }
  _x11d_run reveals dbus-monitor --session "type='method_call',interface='org.freedesktop.FileManager1'"
  e2e_wait_for 10 grep -q NameAcquired "$E2E_ROOT/reveals.log" || e2e_fail "dbus-monitor did not start"
}

# An application that opens PNG images (the share chooser's choice),
# writing down the files it was given; saves go into $X11D_SAVED.
_x11d_viewer() {
  local apps="$XDG_DATA_HOME/applications"
  mkdir -p "$apps" "$XDG_DATA_HOME/Frambo"
  cat >"$E2E_ROOT/viewer.sh" <<EOS
#!/bin/sh
printf '%s\n' "\$@" >>'$X11D_VIEWED'
EOS
  chmod 755 "$E2E_ROOT/viewer.sh"
  printf '[Desktop Entry]\nType=Application\nName=E2E Viewer\nExec=%s %%f\nMimeType=image/png;\n' \
    "$E2E_ROOT/viewer.sh" >"$apps/frambo-e2e-viewer.desktop"
  printf '[Default Applications]\nimage/png=frambo-e2e-viewer.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list"
  printf '{"save_mode": "folder", "save_folder": "%s"}\n' "$X11D_SAVED" >"$XDG_DATA_HOME/Frambo/preferences.json"
  chown -R "$X11D_USER:$X11D_GROUP" "$E2E_ROOT"
}

out="$E2E_ROOT/out.log"
x11d_overlay_up() { e2e_window_of "$pid" "${X11D_W}x${X11D_H}+0+0"; }
x11d_overlay_gone() { ! x11d_overlay_up; }
overlay_up() { x11d_overlay_up; }

# The program in the tray as at login, and a window of another program
# that has the focus, as the user works in it.
x11d_start_frambo() {
  (cd "$HOME" && LANG=en_US.UTF-8 LANGUAGE=en exec setpriv --reuid="$X11D_USER" --regid="$X11D_GROUP" \
    --clear-groups "$X11D_FRAMBO" --autostart) >"$out" 2>&1 &
  pid=$!
  E2E_PIDS+=($pid)
  e2e_wait_for 30 grep -qF "[memory] capture buffers" "$out" || { cat "$out" >&2; e2e_fail "the program did not come up"; }
  _x11d_run xmessage xmessage -geometry 420x220+760+420 -bg '#c06030' "the window the user works in"
  e2e_wait_for 10 sh -c 'xdotool search --name "^xmessage$" >/dev/null' || e2e_fail "xmessage did not map"
  X11D_WORK=$(xdotool search --name '^xmessage$' | head -n1)
  # A frame of the window manager's around it, and the focus on it.
  sleep 1
  xdotool windowactivate --sync "$X11D_WORK" 2>/dev/null || true
  e2e_wait_for 10 sh -c '[ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]' _ "$X11D_WORK" ||
    e2e_fail "the window manager gave the work window no focus"
  # The pointer rests in a corner, drawn by the server into its picture
  # but into no capture: comparisons leave its corner out.
  xdotool mousemove $((X11D_W - 4)) $((X11D_H - 4))
  sleep 1
}
X11D_POINTER="$((X11D_W - 40)),$((X11D_H - 40)),40,40"

x11d_clipboard() {
  rm -f "$1"
  e2e_wait_for 10 sh -c 'xclip -selection clipboard -t image/png -o >"$1" 2>/dev/null && [ -s "$1" ]' _ "$1" ||
    e2e_fail "nothing on the clipboard"
}
x11d_focus_is_back() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$X11D_WORK" ]; }
# The window manager's own record of the overlay: out of the task bar and
# the pager (and so of the window switcher).
x11d_check_no_task() {
  local states state
  states=$(xprop -id "$1" _NET_WM_STATE 2>/dev/null)
  for state in _NET_WM_STATE_SKIP_TASKBAR _NET_WM_STATE_SKIP_PAGER; do
    echo "$states" | grep -q "$state" || e2e_fail "the overlay is a task of the desktop: $states"
  done
}
x11d_overlay_window() {
  local w
  for w in $(xdotool search --pid "$pid" --name '^Frambo$' 2>/dev/null); do
    xwininfo -id "$w" 2>/dev/null | grep -q IsViewable &&
      xwininfo -id "$w" 2>/dev/null | grep -q -- "-geometry ${X11D_W}x${X11D_H}+0+0" && { echo "$w"; return 0; }
  done
  return 1
}

# The walk: the overlay drawn and frozen, captures equal to the screen at
# the key, the share chooser, the settings window opaque afterwards.
x11_desktop_walk() {
  x11d_start_frambo
  local s=$X11D_SHOTS bounds differ
  x11d_shot "$s/before.png"

  # The whole screen: the overlay comes over a picture of the screen taken
  # at the key; the desktop changing under it shows nowhere; Ctrl+C copies
  # the screen as it was, the work window focused and no task of ours.
  e2e_start_capture ctrl+shift+3
  x11d_check_no_task "$(x11d_overlay_window)"
  sleep 1
  x11d_shot "$s/screen-overlay.png"
  x11d_diff "$s/before.png" "$s/screen-overlay.png" "$X11D_POINTER" >/dev/null &&
    e2e_fail "the screen capture's overlay drew nothing"
  xdotool windowmove "$X11D_WORK" 100 100
  sleep 1
  x11d_shot "$s/screen-moved.png"
  differ=$(x11d_says differ "$s/screen-overlay.png" "$s/screen-moved.png" "$X11D_POINTER")
  [ "$differ" = 0 ] || e2e_fail "the screen is not frozen: $differ pixels changed under the overlay"
  xdotool windowmove "$X11D_WORK" 760 420
  sleep 0.5
  xdotool key ctrl+c
  e2e_wait_for 20 x11d_overlay_gone || e2e_fail "Ctrl+C did not end the screen capture"
  x11d_clipboard "$s/screen-copy.png"
  x11d_diff "$s/before.png" "$s/screen-copy.png" "$X11D_POINTER" >"$s/screen-copy.diff" ||
    { cat "$s/screen-copy.diff" >&2; e2e_fail "the screen copied is not the screen at the key"; }
  e2e_wait_for 10 x11d_focus_is_back || e2e_fail "the focus did not come back to the work window"
  sleep 1
  x11d_shot "$s/screen-after.png"
  # mutter draws its background gradient a step apart from one frame to
  # another.
  x11d_diff --tolerance 4 "$s/before.png" "$s/screen-after.png" "$X11D_POINTER" >"$s/screen-after.diff" ||
    { cat "$s/screen-after.diff" >&2; e2e_fail "the screen after the capture is not as before"; }
  echo "$X11D_DESKTOP: screen capture frozen at the key, copied whole, the focus back"

  # An area: the overlay draws its selection, toolbar and actions from the
  # first drag; Ctrl+C copies the area of the screen as it was.
  e2e_start_capture ctrl+shift+4
  sleep 0.5
  x11d_shot "$s/area-overlay.png"
  xdotool mousemove 300 300 mousedown 1 mousemove 450 400 mousemove 700 550 mouseup 1
  sleep 1
  x11d_shot "$s/area-drawn.png"
  bounds=$(x11d_says bounds --tolerance 8 "$s/area-overlay.png" "$s/area-drawn.png")
  [ "$bounds" != none ] || e2e_fail "the area capture drew nothing after the drag"
  read -r bx by bw bh <<<"${bounds//,/ }"
  [ "$bx" -le 300 ] && [ "$by" -le 300 ] && [ $((bx + bw)) -ge 700 ] && [ $((by + bh)) -ge 550 ] ||
    e2e_fail "the drawn selection does not cover the dragged area: $bounds"
  xdotool key ctrl+c
  e2e_wait_for 20 x11d_overlay_gone || e2e_fail "Ctrl+C did not end the area capture"
  x11d_clipboard "$s/area-copy.png"
  xdotool mousemove $((X11D_W - 4)) $((X11D_H - 4))
  sleep 0.5
  x11d_shot "$s/area-expected.png" 300 300 400 250
  x11d_diff "$s/area-expected.png" "$s/area-copy.png" >"$s/area-copy.diff" ||
    { cat "$s/area-copy.diff" >&2; e2e_fail "the area copied is not the screen's"; }
  echo "$X11D_DESKTOP: area capture drawn ($bounds) and copied as the screen was"

  # Share: the chooser comes over the overlay; Esc goes back, Enter on
  # the default viewer hands it the PNG.
  xdotool mousemove $((X11D_W - 4)) $((X11D_H - 4))
  e2e_start_capture ctrl+shift+6
  xdotool mousemove 200 200 mousedown 1 mousemove 300 300 mousemove 500 400 mouseup 1
  sleep 1
  x11d_shot "$s/share-area.png"
  xdotool key Return
  _x11d_chooser_up() { x11d_shot "$s/share-chooser.png"; ! x11d_diff --tolerance 8 "$s/share-area.png" "$s/share-chooser.png" >/dev/null; }
  e2e_wait_for 10 _x11d_chooser_up || { cat "$out" >&2; e2e_fail "the share chooser did not show"; }
  echo "$X11D_DESKTOP: share chooser at $(x11d_says bounds --tolerance 8 "$s/share-area.png" "$s/share-chooser.png")"
  xdotool key Down
  sleep 0.3
  xdotool key Return
  e2e_wait_for 20 x11d_overlay_gone || e2e_fail "choosing the viewer did not end the share"
  e2e_wait_for 10 sh -c 'grep -q "\.png$" "$1"' _ "$X11D_VIEWED" || e2e_fail "the viewer was not given the PNG"

  # The settings window after all these: opaque, drawn over the orange
  # work window (some desktops' own backgrounds are light too).
  xdotool windowsize "$X11D_WORK" 900 740 windowmove "$X11D_WORK" 190 30
  sleep 0.5
  x11d_as_user env LANG=en_US.UTF-8 LANGUAGE=en "$X11D_FRAMBO" settings
  e2e_wait_for 20 e2e_settings_window_up || { cat "$out" >&2; e2e_fail "frambo settings showed no window"; }
  sleep 1
  local win x y w h
  win=$(e2e_settings_window)
  eval "$(xdotool getwindowgeometry --shell "$win")"
  x=$X y=$Y w=$WIDTH h=$HEIGHT
  x11d_shot "$s/settings.png" "$x" "$y" "$w" "$h"
  "$E2E_PYTHON" - "$E2E_ROOT/fb/Xvfb_screen0" "$x" "$y" "$w" "$h" <<'PY' || e2e_fail "the settings window is see-through"
import struct, sys
data = open(sys.argv[1], 'rb').read()
h = struct.unpack('>25I', data[:100])
start, stride = h[0] + h[19] * 12, h[12]
x, y, w, ht = map(int, sys.argv[2:6])
# The window's content below its title bar: light theme surfaces, not the
# orange window behind it.
light = total = 0
for r in range(y + ht // 4, y + ht - 8, 4):
    for c in range(x + 8, x + w - 8, 4):
        p = start + r * stride + c * 4
        b, g, rr = data[p], data[p + 1], data[p + 2]
        total += 1
        light += (rr + g + b) / 3 > 200
print(f"settings window: {light} of {total} samples light")
sys.exit(0 if light > total * 0.6 else 1)
PY
  echo "$X11D_DESKTOP: the settings window is opaque after the captures"
}

# Where the desktop shows notifications (Xfce): a save into the folder is
# told, and the notification's "Show in folder" button reveals the file.
x11_desktop_walk_notification() {
  xdotool key --window "$(e2e_settings_window)" Escape 2>/dev/null || true
  e2e_start_capture ctrl+shift+4
  xdotool mousemove 300 300 mousedown 1 mousemove 400 400 mousemove 500 450 mouseup 1
  sleep 0.5
  xdotool key ctrl+s
  e2e_wait_for 20 x11d_overlay_gone || e2e_fail "Ctrl+S did not end the capture"
  e2e_wait_for 10 sh -c 'ls "$1"/*.png >/dev/null 2>&1' _ "$X11D_SAVED" || e2e_fail "nothing saved into the folder"
  local saved note
  saved=$(ls "$X11D_SAVED"/*.png | head -n1)
  _x11d_note() {
    local w
    for w in $(xdotool search --class xfce4-notifyd 2>/dev/null); do
      xwininfo -id "$w" | grep -q IsViewable && xwininfo -id "$w" | grep -q -- '-geometry [0-9]*x[0-9]*' &&
        [ "$(xdotool getwindowgeometry --shell "$w" | sed -n 's/^WIDTH=//p')" -gt 100 ] && { echo "$w"; return 0; }
    done
    return 1
  }
  e2e_wait_for 10 _x11d_note >/dev/null || e2e_fail "no notification shown for the save"
  note=$(_x11d_note)
  eval "$(xdotool getwindowgeometry --shell "$note")"
  x11d_shot "$X11D_SHOTS/notification.png" "$X" "$Y" "$WIDTH" "$HEIGHT"
  # Its one button, bottom right, is the labelled action.
  xdotool mousemove $((X + WIDTH - 60)) $((Y + HEIGHT - 30)) click 1
  # Thunar is asked for the file, and shows its folder's window, titled
  # with the folder's name (the file selected in it).
  e2e_wait_for 10 grep -qF "$(basename "$saved" | sed 's/ /%20/g')" "$E2E_ROOT/reveals.log" ||
    { cat "$E2E_ROOT/reveals.log" "$out" >&2; e2e_fail "the notification's Show in folder did not ask for $saved"; }
  _x11d_thunar_titles() { xdotool search --onlyvisible --class Thunar getwindowname %@ 2>/dev/null; }
  _x11d_folder_shown() { _x11d_thunar_titles | grep -qxF "$(basename "$X11D_SAVED") - Thunar"; }
  e2e_wait_for 20 _x11d_folder_shown ||
    { cat "$E2E_ROOT/thunar.log" >&2; e2e_fail "Thunar did not show $saved (its windows: $(_x11d_thunar_titles | tr '\n' ';'))"; }
  x11d_shot "$X11D_SHOTS/revealed.png"
  echo "$X11D_DESKTOP: the save notification's Show in folder opened Thunar on the file's folder"
}

# Where the folder is gone, Ctrl+S asks where to save: the desktop's own
# dialog through the portal (GTK's on Xfce), a window the panel and the
# window switcher list under its title.
x11_desktop_walk_save_dialog() {
  rm -rf "$X11D_SAVED"
  e2e_start_capture ctrl+shift+4
  xdotool mousemove 300 300 mousedown 1 mousemove 400 400 mousemove 500 450 mouseup 1
  sleep 0.5
  xdotool key ctrl+s
  e2e_wait_for 20 x11d_overlay_gone || e2e_fail "Ctrl+S did not end the capture"
  _x11d_dialog() {
    local w
    for w in $(xdotool search --class xdg-desktop-portal-gtk 2>/dev/null); do
      xwininfo -id "$w" | grep -q IsViewable && [ "$(xdotool getwindowgeometry --shell "$w" | sed -n 's/^WIDTH=//p')" -gt 200 ] &&
        { echo "$w"; return 0; }
    done
    return 1
  }
  e2e_wait_for 20 _x11d_dialog >/dev/null || { cat "$out" "$E2E_ROOT/portal-gtk.log" >&2; e2e_fail "no save dialog"; }
  local dialog title
  dialog=$(_x11d_dialog)
  title=$(xprop -id "$dialog" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p')
  [ "$title" = "Save As" ] || e2e_fail "the save dialog is titled \"$title\""
  xprop -root _NET_CLIENT_LIST | grep -q "$(printf '0x%x' "$dialog")" || e2e_fail "the save dialog is not a window of the desktop"
  xdotool windowactivate --sync "$dialog" key Escape 2>/dev/null || true
  e2e_wait_for 10 sh -c '! xwininfo -id "$1" 2>/dev/null | grep -q IsViewable' _ "$dialog" ||
    e2e_fail "Esc did not close the save dialog"
  echo "$X11D_DESKTOP: the desktop's save dialog is titled \"$title\""
}
