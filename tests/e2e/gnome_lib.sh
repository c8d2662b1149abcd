# A real headless GNOME Shell session for the end-to-end tests, sourced after
# lib.sh: Debian's gnome-shell on one virtual 1920x1080 monitor, with the
# services a GNOME login has (PipeWire, dconf, the shell's notification
# service, the media-keys daemon that runs custom shortcuts, and on request
# the desktop portal with GNOME's own backends), on a private session bus
# and a private system bus. Torn down with the rest by lib.sh's exit trap.
#
# The session runs as an unprivileged user (gnome-shell, like sway, is not
# for root), and so does everything that talks to it: a bus takes
# connections from its own user only. The headless backend needs no seat:
# logind, where the machine runs it, is on the system bus the test does not
# use.
#
# Hands and eyes: gnome_session.py holds a remote-desktop session of the
# shell's (org.gnome.Mutter.RemoteDesktop, with a screen-cast stream of the
# monitor, so PipeWire runs), which injects pointer and keys and reads the
# clipboard, and it takes GNOME's own screenshots (org.gnome.Shell.Screenshot).
#
# A test:
#   source lib.sh; source gnome_lib.sh     # with the script's arguments
#   gnome_require                          # skips (77) where there is no gnome-shell
#   gnome_start                            # buses, shell, services, input; overview left
#   gnome_start_portal                     # xdg-desktop-portal with GNOME's backends
#   gnome_start_frambo "$frambo"           # $pid, $out; waits for the settings window
#   gnome_key ctrl+c; gnome_drag 100 100 300 200; gnome_click 960 540
#   gnome_shot "$E2E_ROOT/a.png"; gnome_clip image/png "$E2E_ROOT/c.png"
#   gnome_notes                            # the notifications sent so far
#
# The desktop's background is a pattern of 16x16 cells (gnome_session.py
# pattern, variant 0) drawn pixel for pixel, so a picture of the desktop is
# known everywhere but the top bar and the windows on it;
# gnome_background 1 changes it to another.

E2E_GNOME_USER=${E2E_GNOME_USER:-nobody}
E2E_GNOME_GROUP=${E2E_GNOME_GROUP:-$(id -gn "$E2E_GNOME_USER")}
E2E_GNOME_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The build's test tools: E2E_TOOLS (lib.sh).
E2E_PYTHON=/usr/bin/python3
GNOME_WIDTH=1920 GNOME_HEIGHT=1080
# The top bar, which shows the time: pictures of the desktop leave it out.
GNOME_PANEL="0,0,$GNOME_WIDTH,32"
GNOME_SESSION_LOG="$E2E_ROOT/gnome-session.log"
GNOME_NOTES_LOG="$E2E_ROOT/notifications.log"

gnome_require() {
  command -v gnome-shell >/dev/null || { echo "SKIP: gnome-shell is not installed (scripts/install-deps installs it)"; exit 77; }
}

e2e_as_user() { setpriv --reuid="$E2E_GNOME_USER" --regid="$E2E_GNOME_GROUP" --clear-groups "$@"; }
e2e_user_dir() { mkdir -p "$@" && chown "$E2E_GNOME_USER:$E2E_GNOME_GROUP" "$@"; }
chown -R "$E2E_GNOME_USER:$E2E_GNOME_GROUP" "$E2E_ROOT"
# lib.sh's e2e_start_dbus, as the session's user.
dbus-daemon() { e2e_as_user dbus-daemon "$@"; }
dbus-send() { e2e_as_user dbus-send "$@"; }
gsettings() { e2e_as_user gsettings "$@"; }

# Qt's wayland platform leaks at exit, whatever the program (see the file).
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$E2E_GNOME_HERE/wayland_leaks.supp:print_suppressions=0"

# A GNOME Wayland session as GDM starts it; no X server (the shell runs
# without Xwayland unless GNOME_X11 is set, and the test's own processes
# never see its display).
unset DISPLAY
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_DESKTOP=gnome DESKTOP_SESSION=gnome
# The session in English (programs it starts, like the media keys' custom
# shortcuts, too), in the locale every machine has.
export LANG=C.UTF-8 LANGUAGE=en

_gnome_owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}
# NAME LOG COMMAND...: runs COMMAND as the session's user, output in LOG.
_gnome_run() {
  local log=$1; shift
  (cd "$E2E_ROOT" && exec setpriv --reuid="$E2E_GNOME_USER" --regid="$E2E_GNOME_GROUP" --clear-groups "$@") >"$log" 2>&1 &
  E2E_PIDS+=($!)
}

# The system bus: services of the machine's never start on it (its
# configuration, like the session's, names no service folder); the shell
# and the daemons find no logind, accounts or network service there and
# carry on without.
_gnome_start_system_bus() {
  cat >"$E2E_ROOT/system-bus.conf" <<'EOF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:dir=/nonexistent/give-an-address</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
  local out
  out=$(dbus-daemon --config-file="$E2E_ROOT/system-bus.conf" --address="unix:path=$E2E_ROOT/system-bus" --fork \
          --print-address=1 --print-pid=1) || e2e_fail "the system bus did not start"
  export DBUS_SYSTEM_BUS_ADDRESS=$(echo "$out" | sed -n 1p)
  E2E_PIDS+=("$(echo "$out" | sed -n 2p)")
}

_gnome_wayland_up() { [ -S "$XDG_RUNTIME_DIR/wayland-0" ]; }
_gnome_overview_shown() {
  dbus-send --session --print-reply --dest=org.gnome.Shell /org/gnome/Shell org.freedesktop.DBus.Properties.Get \
    string:org.gnome.Shell string:OverviewActive 2>/dev/null | grep -q 'boolean true'
}
_gnome_shell_ready() { _gnome_owned org.gnome.Shell.Screenshot && _gnome_owned org.gnome.Mutter.RemoteDesktop && _gnome_wayland_up; }

# The desktop's background picture: pattern VARIANT (0, 1) at the
# monitor's size, one image pixel a screen pixel. Returns once a screenshot
# shows it.
gnome_background() {
  local file="$E2E_ROOT/background-$1.png"
  [ -f "$file" ] || { "$E2E_PYTHON" "$E2E_GNOME_HERE/gnome_session.py" pattern "$file" $GNOME_WIDTH $GNOME_HEIGHT "$1" &&
                      chmod 644 "$file"; } || e2e_fail "no background pattern $1"
  gsettings set org.gnome.desktop.background picture-uri "file://$file"
  gsettings set org.gnome.desktop.background picture-uri-dark "file://$file"
  GNOME_BACKGROUND=$file
  if [ -n "${E2E_GNOME_INPUT_W:-}" ]; then
    e2e_wait_for 20 gnome_desktop_is "$file" || e2e_fail "the desktop does not show background $1"
  fi
}
# The screen shows PICTURE outside the top bar and the areas given
# (x,y,w,h ...).
gnome_desktop_is() {
  local picture=$1; shift
  gnome_shot "$E2E_ROOT/desktop-check.png" >/dev/null
  "$E2E_TOOLS/e2e_image_diff" "$E2E_ROOT/desktop-check.png" "$picture" "$GNOME_PANEL" "$@" >"$E2E_ROOT/desktop-check.diff"
}

# Starts the session: the buses, PipeWire, dconf with the session's
# settings, gnome-shell, its notification service, the media-keys daemon,
# the input and screenshot helper; leaves the overview the shell starts in.
gnome_start() {
  _gnome_start_system_bus
  e2e_start_dbus
  _gnome_run "$E2E_ROOT/pipewire.log" pipewire
  _gnome_run "$E2E_ROOT/wireplumber.log" wireplumber
  _gnome_run "$E2E_ROOT/dconf.log" /usr/libexec/dconf-service
  e2e_wait_for 10 _gnome_owned ca.desrt.dconf || { cat "$E2E_ROOT/dconf.log" >&2; e2e_fail "dconf did not start"; }
  # A desktop that holds still: no animations, no screen blanking or lock,
  # new windows in the middle.
  gsettings set org.gnome.desktop.interface enable-animations false
  gsettings set org.gnome.desktop.session idle-delay 0
  gsettings set org.gnome.desktop.screensaver lock-enabled false
  gsettings set org.gnome.mutter center-new-windows true
  gsettings set org.gnome.desktop.background picture-options zoom
  gnome_background 0
  local x11=--no-x11
  [ -z "${GNOME_X11:-}" ] || x11=
  # shellcheck disable=SC2086
  _gnome_run "$E2E_ROOT/gnome-shell.log" gnome-shell --headless --wayland $x11 \
    --virtual-monitor "${GNOME_WIDTH}x$GNOME_HEIGHT"
  E2E_GNOME_SHELL_PID=${E2E_PIDS[-1]}
  e2e_wait_for 60 _gnome_shell_ready || { cat "$E2E_ROOT/gnome-shell.log" >&2; e2e_fail "gnome-shell did not start"; }
  [ -z "${GNOME_X11:-}" ] || _gnome_find_x11
  export WAYLAND_DISPLAY=wayland-0
  # The shell's notifications (org.freedesktop.Notifications) are served by
  # a gjs service of its own, started on demand in a real session.
  _gnome_run "$E2E_ROOT/notifications-service.log" gjs /usr/share/gnome-shell/org.gnome.Shell.Notifications
  e2e_wait_for 20 _gnome_owned org.freedesktop.Notifications ||
    { cat "$E2E_ROOT/notifications-service.log" >&2; e2e_fail "the shell's notification service did not start"; }
  # What programs send it, a message a record (banners do not show over a
  # full-screen window, so the test reads them here).
  _gnome_run "$GNOME_NOTES_LOG" dbus-monitor --session \
    "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"
  _gnome_run "$E2E_ROOT/media-keys.log" /usr/libexec/gsd-media-keys
  e2e_wait_for 60 _gnome_owned org.gnome.SettingsDaemon.MediaKeys ||
    { cat "$E2E_ROOT/media-keys.log" >&2; e2e_fail "gsd-media-keys did not start"; }
  _gnome_start_input
  # The shell shows the overview at login; Esc leaves it, as a user does.
  local try
  for try in 1 2 3 4 5 6 7 8 9 10; do
    _gnome_overview_shown || break
    gnome_key Escape
    e2e_wait_for 3 sh -c "! dbus-send --session --print-reply --dest=org.gnome.Shell /org/gnome/Shell \
      org.freedesktop.DBus.Properties.Get string:org.gnome.Shell string:OverviewActive 2>/dev/null | grep -q 'boolean true'" || true
  done
  ! _gnome_overview_shown || e2e_fail "Esc did not leave the overview"
  e2e_wait_for 20 gnome_desktop_is "$GNOME_BACKGROUND" ||
    e2e_fail "the desktop does not show its background: $(cat "$E2E_ROOT/desktop-check.diff")"
}

# GNOME_X11=1: the shell runs XWayland for X11 programs, as a login with
# X11 support does; its display and cookie into GNOME_X11_DISPLAY and
# GNOME_X11_AUTH.
_gnome_x11_up() {
  GNOME_X11_DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$E2E_ROOT/gnome-shell.log" | tail -n1)
  GNOME_X11_AUTH=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* 2>/dev/null | head -n1)
  [ -n "$GNOME_X11_DISPLAY" ] && [ -n "$GNOME_X11_AUTH" ]
}
_gnome_find_x11() {
  e2e_wait_for 30 _gnome_x11_up || { cat "$E2E_ROOT/gnome-shell.log" >&2; e2e_fail "the shell started no XWayland"; }
}

# --- The session helper (gnome_session.py) ------------------------------
_gnome_start_input() {
  mkfifo "$E2E_ROOT/gnome.cmd" "$E2E_ROOT/gnome.ack"
  chown "$E2E_GNOME_USER:$E2E_GNOME_GROUP" "$E2E_ROOT/gnome.cmd" "$E2E_ROOT/gnome.ack"
  e2e_as_user "$E2E_PYTHON" "$E2E_GNOME_HERE/gnome_session.py" <"$E2E_ROOT/gnome.cmd" >"$E2E_ROOT/gnome.ack" \
    2>"$GNOME_SESSION_LOG" &
  E2E_PIDS+=($!)
  exec {E2E_GNOME_INPUT_W}>"$E2E_ROOT/gnome.cmd" {E2E_GNOME_INPUT_R}<"$E2E_ROOT/gnome.ack"
  local line=""
  read -r -t 30 -u "$E2E_GNOME_INPUT_R" line || true
  [ "$line" = ready ] || { echo "$line" >&2; cat "$GNOME_SESSION_LOG" >&2; e2e_fail "the session helper did not start"; }
}
# Sends one command to the helper (see gnome_session.py); prints what its
# answer says after "ok".
gnome_cmd() {
  local reply=""
  echo "$*" >&"$E2E_GNOME_INPUT_W"
  read -r -t 60 -u "$E2E_GNOME_INPUT_R" reply || true
  case $reply in
    ok) ;;
    "ok "*) echo "${reply#ok }" ;;
    *) cat "$GNOME_SESSION_LOG" >&2; e2e_fail "session helper '$*': ${reply:-no answer}" ;;
  esac
}
gnome_key() { gnome_cmd key "$1" >/dev/null; }
# KEY held over the input of "$@" (a gnome_* command).
gnome_holding() { local key=$1; shift; gnome_cmd key-down "$key" >/dev/null; "$@"; gnome_cmd key-up "$key" >/dev/null; }
gnome_type() { gnome_cmd type "$*" >/dev/null; }
gnome_move() { gnome_cmd move "$1" "$2" >/dev/null; }
gnome_click() { gnome_cmd move "$1" "$2" >/dev/null; gnome_cmd click "${3:-left}" >/dev/null; }
gnome_drag() { gnome_cmd drag "$@" >/dev/null; }
# GNOME's screenshot of the screen (FILE) or of an area (FILE X Y W H),
# without the pointer; prints how long the shell took, in ms.
gnome_shot() {
  if [ $# -eq 1 ]; then gnome_cmd shot "$1"; else gnome_cmd shot-area "$@"; fi
}
# The clipboard's types, comma-separated; its content of one type in FILE.
gnome_clip_types() { gnome_cmd clip-types; }
gnome_clip() { gnome_cmd clip "$1" "$2" >/dev/null; }
# X Y W H LOG COMMAND...: runs COMMAND (as the session's user, output in
# LOG) and prints the ms until the screen's area X Y W H changed.
gnome_timed() { gnome_cmd timed "$@"; }

# --- The desktop portal -------------------------------------------------
# Debian's xdg-desktop-portal with the backends a GNOME session has:
# GNOME's own (screenshots, the file chooser), GTK's, and the shell's
# (org.gnome.Shell.Portal, the access dialog), as the portal's .portal files
# say; with the permission store. Returns once the portal offers
# screenshots.
gnome_start_portal() {
  _gnome_run "$E2E_ROOT/permission-store.log" /usr/libexec/xdg-permission-store --replace
  e2e_wait_for 10 _gnome_owned org.freedesktop.impl.portal.PermissionStore ||
    { cat "$E2E_ROOT/permission-store.log" >&2; e2e_fail "xdg-permission-store did not start"; }
  _gnome_run "$E2E_ROOT/portal-gnome.log" /usr/libexec/xdg-desktop-portal-gnome --verbose
  _gnome_run "$E2E_ROOT/portal-gtk.log" /usr/libexec/xdg-desktop-portal-gtk --verbose
  e2e_wait_for 20 _gnome_owned org.freedesktop.impl.portal.desktop.gnome ||
    { cat "$E2E_ROOT/portal-gnome.log" >&2; e2e_fail "xdg-desktop-portal-gnome did not start"; }
  e2e_wait_for 20 _gnome_owned org.freedesktop.impl.portal.desktop.gtk ||
    { cat "$E2E_ROOT/portal-gtk.log" >&2; e2e_fail "xdg-desktop-portal-gtk did not start"; }
  _gnome_run "$E2E_ROOT/portal.log" /usr/libexec/xdg-desktop-portal --verbose
  _gnome_portal_offers() {
    dbus-send --session --print-reply --dest=org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop \
      org.freedesktop.DBus.Introspectable.Introspect 2>/dev/null | grep -qF 'interface name="org.freedesktop.portal.Screenshot"'
  }
  e2e_wait_for 30 _gnome_portal_offers || { cat "$E2E_ROOT/portal.log" >&2; e2e_fail "the portal offers no screenshots"; }
}

# --- Notifications ------------------------------------------------------
# The notifications sent so far, "summary|body" a line.
gnome_notes() {
  "$E2E_PYTHON" - "$GNOME_NOTES_LOG" <<'EOF'
import re, sys
# dbus-monitor's record of a Notify call: app name, id, icon, summary, body.
text = open(sys.argv[1], errors="replace").read()
for call in text.split("method call")[1:]:
    strings = re.findall(r'^\s*string "((?:[^"\\]|\\.)*)"', call, re.M)
    if len(strings) >= 4:
        print(strings[2] + "|" + strings[3])
EOF
}

# --- The program --------------------------------------------------------
# The menu entry of the program at $1, as installed, in the user's own
# applications folder: the desktop (the portal, the shell) names the
# program by it.
gnome_install_entry() {
  local program=$1 build entry
  build=$(dirname "$program")
  while [ "$build" != / ] && [ ! -f "$build/CMakeCache.txt" ]; do build=$(dirname "$build"); done
  entry="$build/src/install/app.frambo.Frambo.desktop.in"
  [ -f "$entry" ] || e2e_fail "no menu entry at $entry (build the frambo_desktop_entry_file target)"
  mkdir -p "$XDG_DATA_HOME/applications"
  sed "s|@FRAMBO_DESKTOP_EXEC@|$program|" "$entry" >"$XDG_DATA_HOME/applications/app.frambo.Frambo.desktop"
  chown -R "$E2E_GNOME_USER:$E2E_GNOME_GROUP" "$XDG_DATA_HOME"
}

# The settings window is up: the desktop's picture differs from its
# background in an area about its width in the middle of the monitor
# (GNOME puts new windows there), into GNOME_WINDOW (x,y,w,h).
gnome_settings_window_up() {
  gnome_desktop_is "$GNOME_BACKGROUND" && return 1
  local bounds x y w h
  bounds=$(awk '$1 == "bounds" {print $2}' "$E2E_ROOT/desktop-check.diff")
  IFS=, read -r x y w h <<<"$bounds"
  [ -n "$h" ] && [ "$w" -ge 480 ] && [ "$w" -le 640 ] && [ $((x + w / 2 - GNOME_WIDTH / 2)) -le 2 ] &&
    [ $((GNOME_WIDTH / 2 - x - w / 2)) -le 2 ] || return 1
  GNOME_WINDOW=$bounds
}

# Starts the program ("$@") as the session's user, in English, with its
# output in $out and its process in $pid, and waits for the first run's
# settings window.
gnome_start_frambo() {
  e2e_as_user test -x "$1" || e2e_fail "$1 cannot be run by $E2E_GNOME_USER (a build tree others cannot read?)"
  (cd "${e2e_start_in:-$E2E_ROOT}" && LANG=en_US.UTF-8 exec setpriv --reuid="$E2E_GNOME_USER" --regid="$E2E_GNOME_GROUP" \
    --clear-groups "$@") >"$out" 2>&1 &
  pid=$!
  E2E_PIDS+=($pid)
  _gnome_window_or_end() { gnome_settings_window_up || ! kill -0 $pid 2>/dev/null; }
  e2e_wait_for 60 _gnome_window_or_end
  e2e_alive "before it showed its settings window"
  gnome_settings_window_up ||
    { cat "$out" >&2; e2e_fail "the first run did not show the settings window on GNOME ($(cat "$E2E_ROOT/desktop-check.diff" | tr '\n' ' '))"; }
}

# --- Pictures -----------------------------------------------------------
# The screen (or the area X Y W H) holds still: two screenshots in a row
# alike (an overlay done with what the last input asked of it).
gnome_settled() {
  local before="$E2E_ROOT/settle-0.png" after="$E2E_ROOT/settle-1.png"
  GNOME_SETTLE_AREA="$*"
  gnome_shot "$before" $GNOME_SETTLE_AREA >/dev/null
  _gnome_same_again() {
    gnome_shot "$after" $GNOME_SETTLE_AREA >/dev/null
    cmp -s "$before" "$after" && return 0
    mv "$after" "$before"
    return 1
  }
  e2e_wait_for 20 _gnome_same_again
}
# The rectangles around the area X Y W H: what e2e_image_diff leaves out to
# compare that area alone.
gnome_outside() {
  local x=$1 y=$2 w=$3 h=$4
  echo "0,0,$GNOME_WIDTH,$y 0,$((y + h)),$GNOME_WIDTH,$((GNOME_HEIGHT - y - h)) 0,$y,$x,$h $((x + w)),$y,$((GNOME_WIDTH - x - w)),$h"
}
# The screen, in a new screenshot (NAME.png in $E2E_ROOT), is REF within
# the area X Y W H.
gnome_area_is() {
  local ref=$1; shift
  gnome_shot "$E2E_ROOT/area-check.png" >/dev/null
  # shellcheck disable=SC2046
  "$E2E_TOOLS/e2e_image_diff" "$E2E_ROOT/area-check.png" "$ref" $(gnome_outside "$@") >"$E2E_ROOT/area-check.diff"
}
