# A real KWin Wayland session for the end-to-end tests, sourced after lib.sh
# and sway_lib.sh (whose session user, bus and input tool it shares): KWin on
# a virtual output with Xwayland, OpenGL compositing on the software
# rasteriser (KWin's screenshot effect needs it), kglobalaccel inside KWin,
# and Debian's xdg-desktop-portal with the KDE backend on the test's bus.
#
#   source lib.sh; source sway_lib.sh; source kwin_lib.sh
#   kwin_install_entry "$frambo"      # the program's menu entry, Exec = its path
#   e2e_start_dbus
#   kwin_start                        # KWin, the portal, keyboard and pointer
#   kwin_start_frambo "$frambo"       # $pid, $out; waits for the settings window
#   kwin_windows                      # Ends KWin and waits until it and the program ($pid) are gone, as at a
# logout (the program leaves when its compositor does).
kwin_stop() {
  # The program is told its compositor went, as at every logout.
  E2E_QT_ALLOWED+=("The Wayland connection broke")
  kill "$KWIN_PID" 2>/dev/null || true
  _kwin_ended() { ! kill -0 "$KWIN_PID" 2>/dev/null && ! kill -0 "$pid" 2>/dev/null; }
  e2e_wait_for 30 _kwin_ended || e2e_fail "KWin or the program did not end with the session"
}

# KWin's windows, a line each
#   kwin_shot area 100 100 200 100 "$E2E_ROOT/a.ppm"   # KWin's own picture
#
# KWin grants its restricted interfaces by menu entry: a client whose
# /proc/<pid>/exe is the first word of an entry's Exec gets what the entry
# lists (X-KDE-DBUS-Restricted-Interfaces for D-Bus ones, X-KDE-Wayland-
# Interfaces for Wayland globals). It reads a client's executable as the
# session's user, so every client that needs a grant runs as that user:
# the program, the input tool (fake input, KWin's injection interface, for
# a seat without devices), and the reference client that takes KWin's
# screenshots (a copy of the interpreter, so that no other entry naming the
# system's python shadows its own).

KWIN_WIDTH=1280 KWIN_HEIGHT=720
KWIN_DIR="$E2E_ROOT/kwin"
KWIN_LOG="$E2E_ROOT/kwin.log"
KWIN_APPS="$XDG_DATA_HOME/applications"
KWIN_SHOT_PYTHON="$KWIN_DIR/shot-python"
e2e_user_dir "$KWIN_DIR" "$KWIN_APPS" "$HOME/Pictures"

# A Plasma session as its login sets it.
export XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
unset SWAYSOCK
# The session's user, for a process in the background: exec'd, so that $!
# is the process the cleanup ends.
KWIN_AS=(setpriv --reuid="$E2E_SWAY_USER" --regid="$E2E_SWAY_GROUP" --clear-groups)
# The input tool and the outputs are KWin's.
_e2e_input_tool() { exec "${KWIN_AS[@]}" "$@"; }
e2e_outputs() { echo "Virtual-0 0 0 $KWIN_WIDTH $KWIN_HEIGHT 1"; }

# A menu entry NAME.desktop in the test's data folder: Exec and further
# lines.
_kwin_entry() {
  local name=$1 exec=$2
  shift 2
  { printf '[Desktop Entry]\nType=Application\nName=%s\nExec=%s\nNoDisplay=true\n' "$name" "$exec"
    printf '%s\n' "$@"; } >"$KWIN_APPS/$name.desktop"
  chown "$E2E_SWAY_USER:$E2E_SWAY_GROUP" "$KWIN_APPS/$name.desktop"
}

# The program's menu entry as the package installs it, from the build
# tree's (its texts in every language), naming this program by its path.
kwin_install_entry() {
  local build template
  build=$(cd "$E2E_TOOLS/../.." && pwd)
  template="$build/src/install/app.frambo.Frambo.desktop.in"
  [ -f "$template" ] || e2e_fail "no menu entry in the build tree at $template"
  sed "s|@FRAMBO_DESKTOP_EXEC@|$1|g" "$template" >"$KWIN_APPS/app.frambo.Frambo.desktop"
  chown "$E2E_SWAY_USER:$E2E_SWAY_GROUP" "$KWIN_APPS/app.frambo.Frambo.desktop"
}

_kwin_owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}
# Xwayland's display, from the server KWin started.
_kwin_xwayland_display() {
  ps -o args= --ppid "$KWIN_PID" 2>/dev/null | awk '$1 ~ /Xwayland$/ && $2 ~ /^:[0-9]+$/ {print $2; exit}' | grep .
}
_kwin_portal_offers() {
  dbus-send --session --print-reply --dest=org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop \
    org.freedesktop.DBus.Introspectable.Introspect 2>/dev/null | grep -qF "interface name=\"$1\""
}

# Starts KWin, then the portal and the input tool; exports WAYLAND_DISPLAY
# and DISPLAY. Call after e2e_start_dbus.
kwin_start() {
  # The installed KWin carries file capabilities that a container's
  # bounding set may lack, and then does not start; a copy has none.
  cp /usr/bin/kwin_wayland "$KWIN_DIR/kwin_wayland"
  setcap -r "$KWIN_DIR/kwin_wayland" 2>/dev/null || true
  # Xwayland makes its sockets there.
  [ -d /tmp/.X11-unix ] || { mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix; }
  _kwin_entry frambo-test-input "$E2E_TOOLS/e2e_virtual_input" X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input
  cp "$(readlink -f "$E2E_PYTHON")" "$KWIN_SHOT_PYTHON"
  _kwin_entry frambo-test-screenshots "$KWIN_SHOT_PYTHON" X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2

  (cd "$E2E_ROOT" && LANG=en_US.UTF-8 LANGUAGE=en KWIN_COMPOSE=O2 LIBGL_ALWAYS_SOFTWARE=1 \
    QT_LOGGING_RULES="kwin_scripting.debug=true" \
    exec "${KWIN_AS[@]}" "$KWIN_DIR/kwin_wayland" \
    --virtual --width "$KWIN_WIDTH" --height "$KWIN_HEIGHT" --socket wayland-kwin --xwayland --no-lockscreen) \
    >"$KWIN_LOG" 2>&1 &
  KWIN_PID=$!
  E2E_PIDS+=($KWIN_PID)
  _kwin_up() { [ -S "$XDG_RUNTIME_DIR/wayland-kwin" ] && _kwin_owned org.kde.KWin.ScreenShot2 && _kwin_xwayland_display >/dev/null; }
  e2e_wait_for 60 _kwin_up || { cat "$KWIN_LOG" >&2; e2e_fail "KWin did not start with its screenshots and Xwayland"; }
  export WAYLAND_DISPLAY=wayland-kwin DISPLAY
  DISPLAY=$(_kwin_xwayland_display)
  # What the bus starts, and the KDE portal itself, find the session there.
  e2e_as_user dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY XDG_CURRENT_DESKTOP ||
    e2e_fail "the bus did not take the session's environment"

  (exec "${KWIN_AS[@]}" /usr/libexec/xdg-permission-store --replace) >"$E2E_ROOT/permission-store.log" 2>&1 &
  E2E_PIDS+=($!)
  e2e_wait_for 10 _kwin_owned org.freedesktop.impl.portal.PermissionStore ||
    { cat "$E2E_ROOT/permission-store.log" >&2; e2e_fail "xdg-permission-store did not start"; }
  (QT_QPA_PLATFORM=wayland exec "${KWIN_AS[@]}" /usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde) \
    >"$E2E_ROOT/portal-kde.log" 2>&1 &
  E2E_PIDS+=($!)
  e2e_wait_for 20 _kwin_owned org.freedesktop.impl.portal.desktop.kde ||
    { cat "$E2E_ROOT/portal-kde.log" >&2; e2e_fail "the KDE portal backend did not start"; }
  (exec "${KWIN_AS[@]}" /usr/libexec/xdg-desktop-portal --replace) >"$E2E_ROOT/portal.log" 2>&1 &
  E2E_PIDS+=($!)
  e2e_wait_for 20 _kwin_portal_offers org.freedesktop.portal.GlobalShortcuts ||
    { cat "$E2E_ROOT/portal.log" >&2; e2e_fail "the portal does not offer the KDE backend's GlobalShortcuts"; }
  e2e_start_input
}

# Ends KWin and waits until it and the program ($pid) are gone, as at a
# logout (the program leaves when its compositor does).
kwin_stop() {
  # The program is told its compositor went, as at every logout.
  E2E_QT_ALLOWED+=("The Wayland connection broke")
  kill "$KWIN_PID" 2>/dev/null || true
  _kwin_ended() { ! kill -0 "$KWIN_PID" 2>/dev/null && ! kill -0 "$pid" 2>/dev/null; }
  e2e_wait_for 30 _kwin_ended || e2e_fail "KWin or the program did not end with the session"
}

# KWin's windows, a line each, tab-separated: pid, full screen (0/1),
# active (0/1), x, y, width, height (logical frame), resource class,
# caption. Read through a KWin script that prints them into KWin's log.
# Each query is a script of its own, numbered in a file (callers run it in
# subshells).
kwin_windows() {
  local n
  n=$(($(cat "$KWIN_DIR/queries" 2>/dev/null || echo 0) + 1))
  echo "$n" >"$KWIN_DIR/queries"
  local tag="frambo-test-windows-$n" script="$KWIN_DIR/windows-$n.js"
  cat >"$script" <<EOF
var all = workspace.clientList();
for (var i = 0; i < all.length; ++i) {
  var w = all[i], g = w.frameGeometry;
  print("$tag\t" + [w.pid, w.fullScreen ? 1 : 0, w.active ? 1 : 0, g.x, g.y, g.width, g.height,
                    w.resourceClass, w.caption].join("\t"));
}
print("$tag\tend");
EOF
  chmod 644 "$script"
  e2e_as_user dbus-send --session --print-reply --dest=org.kde.KWin /Scripting \
    org.kde.kwin.Scripting.loadScript string:"$script" string:"$tag" >/dev/null &&
    e2e_as_user dbus-send --session --print-reply --dest=org.kde.KWin /Scripting org.kde.kwin.Scripting.start >/dev/null ||
    e2e_fail "KWin did not take a script"
  _kwin_printed() { grep -q "$tag	end" "$KWIN_LOG"; }
  e2e_wait_for 10 _kwin_printed || e2e_fail "KWin's script printed nothing"
  e2e_as_user dbus-send --session --print-reply --dest=org.kde.KWin /Scripting \
    org.kde.kwin.Scripting.unloadScript string:"$tag" >/dev/null || true
  grep -a "$tag	" "$KWIN_LOG" | grep -v "$tag	end" | cut -f2-
}
kwin_windows_of() { kwin_windows | awk -F'\t' -v p="$1" '$1 == p'; }

# KWin's own picture (kwin_shot.py): screen FILE | area X Y W H FILE.
kwin_shot() {
  local said
  said=$(e2e_as_user "$KWIN_SHOT_PYTHON" "$E2E_SWAY_HERE/kwin_shot.py" "$@" 2>&1) ||
    e2e_fail "KWin's screenshot $*: $said"
}

# The program's settings window (a window of $pid titled "Frambo"), and
# its full-screen overlay.
kwin_settings_window_up() { kwin_windows_of "$pid" | awk -F'\t' '$9 == "Frambo"' | grep -q .; }
kwin_overlay_up() {
  kwin_windows_of "$pid" | awk -F'\t' -v w="$KWIN_WIDTH" -v h="$KWIN_HEIGHT" \
    '$2 == 1 && $4 == 0 && $5 == 0 && $6 == w && $7 == h' | grep -q .
}
kwin_overlay_gone() { ! kwin_overlay_up; }

# Starts the program ("$@") as the session's user on Qt's wayland platform,
# in English, with its output in $out and its process in $pid, and waits
# for the first run's settings window.
kwin_start_frambo() {
  e2e_as_user test -x "$1" || e2e_fail "$1 cannot be run by $E2E_SWAY_USER (a build tree others cannot read?)"
  (cd "$E2E_ROOT" && QT_QPA_PLATFORM=wayland LANG=en_US.UTF-8 LANGUAGE=en \
    exec "${KWIN_AS[@]}" "$@") >"$out" 2>&1 &
  pid=$!
  E2E_PIDS+=($pid)
  e2e_wait_for 30 kwin_settings_window_up ||
    { cat "$out" >&2; e2e_fail "the first run did not show the settings window in KWin"; }
}
# The program's command line, as the session's user.
kwin_frambo() { QT_QPA_PLATFORM=wayland LANG=en_US.UTF-8 LANGUAGE=en e2e_as_user "$frambo" "$@"; }

# The clipboard's PNG into FILE; fails when there is none.
kwin_paste() {
  e2e_wait_for 10 sh -c 'setpriv --reuid="$2" --regid="$3" --clear-groups wl-paste -t image/png >"$1" 2>/dev/null && [ -s "$1" ]' \
    _ "$1" "$E2E_SWAY_USER" "$E2E_SWAY_GROUP" ||
    e2e_fail "the clipboard holds no PNG (offers: $(e2e_as_user wl-paste -l 2>&1 | tr '\n' ' '))"
}
