# The README's ./run as a newcomer meets it: a fresh home, no display and no
# session bus (./run starts its own), then on a display and bus that exist.
# Each time the program comes up, the first start shows the settings window
# and --autostart does not, and SIGTERM ends it all with status 0.
source "$(dirname "$0")/lib.sh"
repo=$(cd "$(dirname "$0")/../.." && pwd)
unset DISPLAY DBUS_SESSION_BUS_ADDRESS

# Starts ./run with the arguments given, in a fresh home of its own, in the
# environment a new user's terminal has. Sets run_pid, run_out, run_err.
start_run() {
  local home
  home=$(mktemp -d "$E2E_ROOT/home-XXXXXX")
  run_out="$home/out.log" run_err="$home/err.log"
  local env=(HOME="$home" PATH="$PATH" LANG=en_US.UTF-8 LANGUAGE=en
             APP_SANDBOX_CONTAINER_ID="$APP_SANDBOX_CONTAINER_ID" FR_MANIFEST_URL="$FR_MANIFEST_URL")
  [ -n "${DISPLAY:-}" ] && env+=(DISPLAY="$DISPLAY")
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] && env+=(DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS")
  env -i "${env[@]}" "$repo/run" "$@" >"$run_out" 2>"$run_err" &
  run_pid=$!
  E2E_PIDS+=("$run_pid")
}
has() { grep -qF -- "$2" "$1"; }
# The program logs to its standard error, after ./run's own lines.
logged() { has "$run_err" "$1"; }
show_logs() { cat "$run_err" "$run_out" >&2; }
run_display() { sed -n 's/^run: Xvfb on DISPLAY=//p' "$run_err"; }
settings_window_on() { DISPLAY=$1 e2e_settings_window_up; }

# Ends ./run with SIGTERM and checks its status.
stop_run() {
  kill -TERM "$run_pid"
  local status=0
  wait "$run_pid" || status=$?
  [ "$status" -eq 0 ] || { show_logs; e2e_fail "$1: ./run ended with status $status on SIGTERM"; }
}

# No display, no bus: ./run starts both, and the first start shows the window.
start_run
e2e_wait_for 240 logged "[app] log started" || { show_logs; e2e_fail "no display: the program did not come up"; }
own_display=$(run_display)
[ -n "$own_display" ] || { show_logs; e2e_fail "./run did not say which display it started"; }
has "$run_err" "run: private session bus" || { show_logs; e2e_fail "./run did not start a session bus"; }
e2e_wait_for 30 settings_window_on "$own_display" || { show_logs; e2e_fail "no display: the first start showed no window"; }
own_bus=$(sed -n 's/^run: private session bus at //p' "$run_err")
stop_run "no display"
DISPLAY=$own_display xdpyinfo >/dev/null 2>&1 && e2e_fail "the virtual display outlived ./run"
dbus-send --bus="$own_bus" --dest=org.freedesktop.DBus / org.freedesktop.DBus.Peer.Ping 2>/dev/null &&
  e2e_fail "the session bus outlived ./run"

# --autostart reaches the program: it comes up without showing its window.
start_run --autostart
e2e_wait_for 60 logged "[permission] screen recording granted=true" || { show_logs; e2e_fail "--autostart: the program did not come up"; }
sleep 1
settings_window_on "$(run_display)" && { show_logs; e2e_fail "--autostart showed the settings window"; }
stop_run "--autostart"

# A display and a bus that exist are used as they are.
e2e_start_display 1200x800x24
e2e_start_dbus
start_run
e2e_wait_for 60 e2e_settings_window_up || { show_logs; e2e_fail "on a display: the first start showed no window"; }
[ -z "$(run_display)" ] || e2e_fail "./run started Xvfb although a display was reachable"
stop_run "on a display"
echo "./run: came up without and with a display, ended on SIGTERM"
