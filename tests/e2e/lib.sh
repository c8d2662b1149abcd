# Shared set-up of the end-to-end tests: a private home, an Xvfb display and a
# D-Bus session of their own, all torn down on exit.
set -euo pipefail

E2E_ROOT=$(mktemp -d "${TMPDIR:-/tmp}/frambo-e2e-XXXXXX")
export HOME="$E2E_ROOT/home" XDG_DATA_HOME="$E2E_ROOT/home/.local/share"
export XDG_CONFIG_HOME="$E2E_ROOT/home/.config" XDG_CACHE_HOME="$E2E_ROOT/home/.cache"
export XDG_RUNTIME_DIR="$E2E_ROOT/run" TMPDIR="$E2E_ROOT/tmp"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
# Programs started by tests skip the single-copy rule, so tests running side
# by side never end each other's programs; a test of the rule unsets it.
export APP_SANDBOX_CONTAINER_ID=frambo-e2e
# The update check of a program under test asks a closed local port, never
# the network: results do not hang on a remote site.
export FR_MANIFEST_URL=http://127.0.0.1:9/frambo-version.json

# Programs built with the sanitizers write their reports to files here, so a
# report from any program the test started fails the test, even one the test
# ends itself.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}log_path=$E2E_ROOT/sanitizer"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}log_path=$E2E_ROOT/sanitizer"

# A Qt warning in the program's output fails the test: the outputs are the
# test's "$out" and those given to e2e_watch_output. They are read before
# the test's processes are ended, so that the X server going with them is
# not counted. None is allowed here: the walks show none but what a test
# provokes, and such a test adds its own (E2E_QT_ALLOWED, an extended regex
# a line, with its reason).
E2E_OUTPUTS=()
E2E_QT_ALLOWED=()
e2e_watch_output() { E2E_OUTPUTS+=("$@"); }
_e2e_qt_warnings() {
  local allowed file
  allowed=$(IFS='|'; echo "${E2E_QT_ALLOWED[*]:-^$}")
  for file in "${E2E_OUTPUTS[@]}" ${out:+"$out"}; do
    [ -f "$file" ] || continue
    # Through the program's handler, and Qt's own form before it is set.
    grep -E '^(\[qt\] (warning|error|fatal): |Q[A-Za-z]+(::[A-Za-z~]+)?: |qt\.[a-z0-9.]+: )' "$file" |
      grep -vE "$allowed" | sed "s|^|$file: |" || true
  done | sort -u
}

E2E_PIDS=()
e2e_cleanup() {
  local status=$? pid report warnings
  warnings=$(_e2e_qt_warnings)
  if [ -n "$warnings" ]; then
    echo "FAIL: Qt warned in the program's output:" >&2
    echo "$warnings" >&2
    status=1
  fi
  for pid in "${E2E_PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  # A process that outlives its SIGTERM is named and killed, so the test
  # ends with its own result rather than at ctest's timeout.
  local end=$((SECONDS + 20)) left
  while :; do
    left=()
    for pid in "${E2E_PIDS[@]}"; do
      kill -0 "$pid" 2>/dev/null && ! grep -q '^[0-9]* (.*) Z' /proc/"$pid"/stat 2>/dev/null && left+=("$pid")
    done
    [ ${#left[@]} -gt 0 ] && [ $SECONDS -lt $end ] || break
    sleep 0.2
  done
  for pid in "${left[@]}"; do
    echo "cleanup: $pid ($(tr '\0' ' ' </proc/"$pid"/cmdline 2>/dev/null | cut -c1-120)) outlived SIGTERM; killed" >&2
    kill -KILL "$pid" 2>/dev/null || true
  done
  for pid in "${E2E_PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  for report in "$E2E_ROOT"/sanitizer.*; do
    [ -e "$report" ] || continue
    echo "FAIL: sanitizer report from $report:" >&2
    cat "$report" >&2
    status=1
  done
  [ -n "${E2E_KEEP:-}" ] || rm -rf "$E2E_ROOT"
  exit "$status"
}
trap e2e_cleanup EXIT

# xwininfo on the window ID (then its other arguments); fails at once
# where ID is empty, since xwininfo would wait for a click on a window.
e2e_xwininfo() {
  [ -n "$1" ] || return 1
  local id=$1
  shift
  xwininfo "$@" -id "$id"
}

# Starts Xvfb on a free display number and exports DISPLAY; further
# arguments go to Xvfb (-fbdir DIR keeps the screen in DIR/Xvfb_screen0).
e2e_start_display() {
  local size=${1:-1920x1080x24}
  shift || true
  local dfile="$E2E_ROOT/display"
  Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp -noreset "$@" 3>"$dfile" 2>"$E2E_ROOT/xvfb.log" &
  E2E_PIDS+=($!)
  local i
  for i in $(seq 1 100); do
    [ -s "$dfile" ] && break
    sleep 0.05
  done
  [ -s "$dfile" ] || { echo "Xvfb did not start" >&2; cat "$E2E_ROOT/xvfb.log" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$dfile")"
}

# Starts a private session bus, listening in the test's folder, and exports
# its address. Its configuration names no service folder of the machine, so
# nothing installed here (a desktop portal, say) starts on a call: only what
# the test runs answers, and a test that needs a service starts it itself.
E2E_DBUS_CONFIG="$(cd "$(dirname "${BASH_SOURCE[0]}")/../support" && pwd)/dbus-session.conf"
e2e_start_dbus() {
  local out
  out=$(dbus-daemon --config-file="$E2E_DBUS_CONFIG" --address="unix:dir=$E2E_ROOT" --fork \
          --print-address=1 --print-pid=1)
  export DBUS_SESSION_BUS_ADDRESS=$(echo "$out" | sed -n 1p)
  E2E_PIDS+=("$(echo "$out" | sed -n 2p)")
  local activatable
  activatable=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
                  org.freedesktop.DBus.ListActivatableNames | tr -s ' \n' ' ')
  [ "$activatable" = " array [ org.freedesktop.DBus ] " ] || e2e_fail "the test's bus would start services: $activatable"
}

# Waits until a command succeeds, for at most $1 seconds.
e2e_wait_for() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}

# Prints the id of the mapped settings window (the program's 480-wide
# window named "Frambo"; its height follows the content).
e2e_settings_window() {
  local w
  for w in $(xdotool search --name '^Frambo$' 2>/dev/null); do
    if xwininfo -id "$w" | grep -q IsViewable && xwininfo -id "$w" | grep -q -- "-geometry 480x"; then
      echo "$w"
      return 0
    fi
  done
  return 1
}
e2e_settings_window_up() { e2e_settings_window >/dev/null; }

# Starts the program ("$@") in English, in the folder $e2e_start_in if set,
# with its output in $out and its process in $pid, and waits for the first
# run's settings window.
e2e_start_frambo() {
  (cd "${e2e_start_in:-.}" && LANG=en_US.UTF-8 LANGUAGE=en exec "$@") >"$out" 2>&1 &
  pid=$!
  E2E_PIDS+=($pid)
  e2e_wait_for 30 e2e_settings_window_up || { cat "$out" >&2; e2e_fail "the first run did not reveal the settings window"; }
}
# Fails, with the program's output and exit status, once it has ended.
e2e_alive() {
  kill -0 $pid 2>/dev/null && return 0
  local status=0
  wait $pid || status=$?
  cat "$out" >&2
  e2e_fail "the program ended $1 (status $status)"
}

# The socket a running copy serves for this user and session (DISPLAY $1,
# else $DISPLAY; and $WAYLAND_DISPLAY): the program names it by a digest of
# the session's displays.
e2e_launch_socket() {
  local display=${1:-${DISPLAY:-}} digest
  # Without the screen number: ":1.0" is ":1".
  [[ ${display##*:} == *.* ]] && display=${display%.*}
  digest=$(printf 'wayland=%s\0display=%s\0' "${WAYLAND_DISPLAY:-}" "$display" | sha256sum | cut -c1-16)
  echo "$XDG_RUNTIME_DIR/frambo-$(id -u)-$digest.socket"
}

# True while a viewable window named Frambo of geometry $2 (a prefix such
# as "480x" or "1200x800+0+0") is mapped, of process $1 (any when empty).
e2e_window_of() {
  local w
  for w in $(xdotool search ${1:+--pid "$1"} --name '^Frambo$' 2>/dev/null); do
    # A window may go between the search and the look.
    xwininfo -id "$w" 2>/dev/null | grep -q IsViewable &&
      xwininfo -id "$w" 2>/dev/null | grep -q -- "-geometry $2" && return 0
  done
  return 1
}
# Starts a capture with the keys $1, pressed again until the caller's
# overlay_up holds (a press before the shortcuts are registered reaches no
# one); fails with the program's output in $out otherwise.
e2e_start_capture() {
  local i
  for i in $(seq 1 10); do
    xdotool key "$1"
    e2e_wait_for 3 overlay_up && return 0
  done
  cat "$out" >&2
  e2e_fail "$1 did not map the overlay"
}

e2e_fail() { echo "FAIL: $*" >&2; exit 1; }

# The build's test tools (e2e_image_diff, e2e_text_find, ...) sit beside
# the key grabber, CTest's fourth argument.
E2E_TOOLS=${E2E_TOOLS:-$(dirname "${4:-.}")}
# True when the picture $2 (an image, or an Xvfb screen file) shows each
# TEXT in the application's font at $3 pixels and weight $4, within the
# area $1 ("x,y,w,h", or "all"): each stands there as Qt draws it (a score
# of 0.97 or more; another word, another digit or the same keys in another
# order score less). Says which were not found.
e2e_shows_text() {
  local within=() picture=$2 pixels=$3 weight=$4 found missing
  [ "$1" = all ] || within=(--area "$1")
  shift 4
  found=$("$E2E_TOOLS/e2e_text_find" "${within[@]}" "$picture" "$pixels" "$weight" "$@") ||
    { echo "no text search in $picture" >&2; return 1; }
  [ "$(grep -c . <<<"$found")" = $# ] || { echo "text search: $found" >&2; return 1; }
  missing=$(awk '$1 < 0.97' <<<"$found")
  [ -z "$missing" ] || { echo "not shown (score, best place, text): $missing" >&2; return 1; }
}
