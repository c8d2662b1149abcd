# The desktop portal of a real desktop, for the end-to-end tests: Debian's
# own xdg-desktop-portal and xdg-permission-store on the test's private bus,
# with backends of ours in place of a desktop's (GNOME's, KDE's). Sourced
# after lib.sh (and sway_lib.sh, whose session user then runs them all).
#
#   e2e_start_dbus
#   portal_start screenshot              # the store, the backends, the portal
#   portal_screenshot_answer cancel      # what the next screenshots answer
#   portal_store_set yes                 # the remembered "allow screenshots?"
#
# A backend NAME is the function portal_backend_NAME, here or in a file of
# its own sourced beside this one: it calls portal_add_backend, which writes
# the backend's .portal file, starts its process and waits for its bus name.
# portal_start runs the backends it is given before the portal, which reads
# the .portal files once at its start, and waits until the portal offers the
# interface of each.
#
# What 1.16 does, found by trying: it offers Screenshot only where an Access
# backend exists too; with a Screenshot backend of version 2 it consults the
# permission store (table "screenshot", id "screenshot") for the app id, the
# empty one for a program outside a sandbox, asks through the Access
# backend when the entry is unset and stores the answer; a bus without
# service folders starts nothing, so the store must run before it is asked.

E2E_PYTHON=${E2E_PYTHON:-/usr/bin/python3}
PORTAL_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The desktop the portal believes it runs in (its own environment only):
# the .portal files' UseIn, so no backend of the machine's is chosen.
PORTAL_DESKTOP=frambotest
PORTAL_DIR="$E2E_ROOT/portals"
PORTAL_LOG="$E2E_ROOT/portal.log"
# The app id the 1.16 frontend gives a program that is not sandboxed.
PORTAL_APP_ID=""
PORTAL_OFFERS=()   # interfaces of org.freedesktop.portal.Desktop to wait for
mkdir -p "$PORTAL_DIR"

# As the session's user where there is one (sway_lib.sh).
_portal_run() {
  if declare -F e2e_as_user >/dev/null; then e2e_as_user "$@"; else "$@"; fi
}
_portal_dir() {
  if declare -F e2e_user_dir >/dev/null; then e2e_user_dir "$@"; else mkdir -p "$@"; fi
}
_portal_owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}
_portal_offers() {
  dbus-send --session --print-reply --dest=org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop \
    org.freedesktop.DBus.Introspectable.Introspect 2>/dev/null | grep -qF "interface name=\"$1\""
}

# portal_add_backend NAME DBUS_NAME "IFACE;IFACE;" OFFERED -- COMMAND...
# The backend NAME: a .portal file naming DBUS_NAME for the backend
# interfaces, COMMAND run with its output in $E2E_ROOT/portal-NAME.log, and
# OFFERED (the portal's own interface that it makes available) waited for by
# portal_start.
portal_add_backend() {
  local name=$1 bus_name=$2 interfaces=$3 offered=$4
  shift 4
  [ "${1:-}" = -- ] && shift
  printf '[portal]\nDBusName=%s\nInterfaces=%s\nUseIn=%s\n' "$bus_name" "$interfaces" "$PORTAL_DESKTOP" \
    >"$PORTAL_DIR/$PORTAL_DESKTOP-$name.portal"
  _portal_run "$@" >"$E2E_ROOT/portal-$name.log" 2>&1 &
  E2E_PIDS+=($!)
  e2e_wait_for 10 _portal_owned "$bus_name" ||
    { cat "$E2E_ROOT/portal-$name.log" >&2; e2e_fail "the portal backend $name did not take $bus_name"; }
  PORTAL_OFFERS+=("$offered")
}

# portal_start NAME...: the permission store, the backends NAME..., then
# the portal; returns once the portal owns org.freedesktop.portal.Desktop
# and offers every backend's interface.
portal_start() {
  local name offered
  _portal_run /usr/libexec/xdg-permission-store --replace >"$E2E_ROOT/permission-store.log" 2>&1 &
  E2E_PIDS+=($!)
  e2e_wait_for 10 _portal_owned org.freedesktop.impl.portal.PermissionStore ||
    { cat "$E2E_ROOT/permission-store.log" >&2; e2e_fail "xdg-permission-store did not start"; }
  for name in "$@"; do
    declare -F "portal_backend_$name" >/dev/null || e2e_fail "no portal backend named $name"
    "portal_backend_$name"
  done
  _portal_run env XDG_CURRENT_DESKTOP="$PORTAL_DESKTOP" XDG_DESKTOP_PORTAL_DIR="$PORTAL_DIR" \
    /usr/libexec/xdg-desktop-portal --verbose >"$PORTAL_LOG" 2>&1 &
  E2E_PIDS+=($!)
  e2e_wait_for 20 _portal_owned org.freedesktop.portal.Desktop ||
    { cat "$PORTAL_LOG" >&2; e2e_fail "xdg-desktop-portal did not take org.freedesktop.portal.Desktop"; }
  for offered in "${PORTAL_OFFERS[@]}"; do
    e2e_wait_for 10 _portal_offers "$offered" ||
      { cat "$PORTAL_LOG" >&2; e2e_fail "the portal does not offer $offered"; }
  done
}

# --- The screenshot backend (portal_backend.py) -------------------------
PORTAL_SCREENSHOT_NAME=org.freedesktop.impl.portal.desktop.frambotest.screenshot
PORTAL_SHOTS="$E2E_ROOT/portal-shots"
PORTAL_SCREENSHOT_LOG="$E2E_ROOT/portal-screenshot.log"
portal_backend_screenshot() {
  _portal_dir "$PORTAL_SHOTS"
  portal_add_backend screenshot "$PORTAL_SCREENSHOT_NAME" \
    "org.freedesktop.impl.portal.Screenshot;org.freedesktop.impl.portal.Access;" org.freedesktop.portal.Screenshot \
    -- "$E2E_PYTHON" "$PORTAL_HERE/portal_backend.py" "$PORTAL_SCREENSHOT_NAME" "$PORTAL_SHOTS"
}
_portal_screenshot_control() {
  dbus-send --session --print-reply --dest="$PORTAL_SCREENSHOT_NAME" /org/freedesktop/portal/desktop \
    "org.frambo.test.Screenshot.$1" "string:$2" >/dev/null || e2e_fail "the screenshot backend did not take $1 $2"
}
# What the next screenshots answer: "pattern WxH" (a PNG of the pattern,
# see portal_backend.py), "cancel" (1) or "fail" (2).
portal_screenshot_answer() { _portal_screenshot_control SetScreenshot "$1"; }
# The user's answer when the portal asks to allow screenshots: grant, deny.
portal_access_answer() { _portal_screenshot_control SetAccess "$1"; }
# How often the backend was asked METHOD (Screenshot, AccessDialog).
portal_calls() { grep -c "\"method\": \"$1\"" "$PORTAL_SCREENSHOT_LOG" || true; }

# --- The permission store's screenshot entry ----------------------------
_portal_store() {
  dbus-send --session --print-reply --dest=org.freedesktop.impl.portal.PermissionStore \
    /org/freedesktop/impl/portal/PermissionStore "org.freedesktop.impl.portal.PermissionStore.$1" "${@:2}"
}
# The remembered answer for our program: yes or no.
portal_store_set() {
  _portal_store SetPermission string:screenshot boolean:true string:screenshot "string:$PORTAL_APP_ID" \
    "array:string:$1" >/dev/null || e2e_fail "the permission store did not take $1"
}
# Forgets it: the portal asks again.
portal_store_delete() {
  _portal_store DeletePermission string:screenshot string:screenshot "string:$PORTAL_APP_ID" >/dev/null ||
    e2e_fail "the permission store did not forget the entry"
}
# Prints the remembered answer (yes, no), or nothing.
portal_store_get() {
  _portal_store Lookup string:screenshot string:screenshot 2>/dev/null |
    awk -v app="$PORTAL_APP_ID" '$1 == "string" && $2 == "\"" app "\"" {getline; getline; gsub(/[" ]/, "", $2); print $2}'
}

# --- The global-shortcut backend (portal_shortcuts_backend.py) ----------
PORTAL_SHORTCUTS_NAME=org.freedesktop.impl.portal.desktop.frambotest.shortcuts
# Its calls, one JSON line each.
PORTAL_SHORTCUTS_LOG="$E2E_ROOT/portal-shortcuts.log"
# How it binds: "bind" (newer portals) or "create" (Plasma 5.27's portal).
PORTAL_SHORTCUTS_MODE=${PORTAL_SHORTCUTS_MODE:-bind}
portal_backend_shortcuts() {
  portal_add_backend shortcuts "$PORTAL_SHORTCUTS_NAME" "org.freedesktop.impl.portal.GlobalShortcuts;" \
    org.freedesktop.portal.GlobalShortcuts -- "$E2E_PYTHON" "$PORTAL_HERE/portal_shortcuts_backend.py" \
    "$PORTAL_SHORTCUTS_NAME" "$PORTAL_SHORTCUTS_MODE"
}
# METHOD ARGS...: the backend's org.frambo.test.Shortcuts, arguments as
# dbus-send takes them (Activate string:capture-area string:TOKEN,
# Describe string:ID string:TEXT, Take array:string:TRIGGER,...).
portal_shortcuts() {
  dbus-send --session --print-reply --dest="$PORTAL_SHORTCUTS_NAME" /org/freedesktop/portal/desktop \
    "org.frambo.test.Shortcuts.$1" "${@:2}" >/dev/null || e2e_fail "the shortcut backend did not take $*"
}

# --- The file chooser backend (portal_backend.py) -----------------------
PORTAL_FILES_NAME=org.freedesktop.impl.portal.desktop.frambotest.files
# Its calls, one JSON line each.
PORTAL_FILES_LOG="$E2E_ROOT/portal-files.log"
portal_backend_files() {
  _portal_dir "$E2E_ROOT/portal-files"
  # On a Wayland session it checks each dialog's parent window with the
  # compositor (see portal_backend.py).
  local import=
  [ -n "${WAYLAND_DISPLAY:-}" ] && [ -x "${E2E_TOOLS:-}/e2e_foreign_import" ] && import="$E2E_TOOLS/e2e_foreign_import"
  portal_add_backend files "$PORTAL_FILES_NAME" "org.freedesktop.impl.portal.FileChooser;" \
    org.freedesktop.portal.FileChooser -- env E2E_FOREIGN_IMPORT="$import" "$E2E_PYTHON" "$PORTAL_HERE/portal_backend.py" \
    "$PORTAL_FILES_NAME" "$E2E_ROOT/portal-files"
}
# The user's answer to the next dialogs: accept (the name and folder the
# dialog was given), "file PATH", cancel, fail.
portal_files_answer() {
  dbus-send --session --print-reply --dest="$PORTAL_FILES_NAME" /org/freedesktop/portal/desktop \
    org.frambo.test.Screenshot.SetFileChooser "string:$1" >/dev/null || e2e_fail "the file chooser backend did not take $1"
}
# The number of calls of METHOD (SaveFile, OpenFile) so far.
portal_files_calls() { grep -c "\"method\": \"$1\"" "$PORTAL_FILES_LOG" 2>/dev/null || true; }
# The last call of METHOD as JSON.
portal_files_last() { grep "\"method\": \"$1\"" "$PORTAL_FILES_LOG" | tail -n1; }
