# Launching the real program while it runs: a second launch of the same
# build shows the running copy's window and ends; a launch of another build
# replaces the running copy; copies on another display are left alone; two
# launches at the same moment leave exactly one copy.
source "$(dirname "$0")/lib.sh"
frambo=$(realpath "$1")
unset APP_SANDBOX_CONTAINER_ID XDG_SESSION_ID
e2e_start_display
display1=$DISPLAY
e2e_start_display
display2=$DISPLAY
export DISPLAY=$display1
e2e_start_dbus

other_build="$E2E_ROOT/other/frambo"
mkdir -p "$(dirname "$other_build")"
cp "$frambo" "$other_build"

socket_of() { e2e_launch_socket "$1"; }
alive() { kill -0 "$1" 2>/dev/null; }
# Starts a program in the background; its pid in $started.
start() {
  local log=$1; shift
  "$@" >"$E2E_ROOT/$log.log" 2>&1 &
  started=$!
  E2E_PIDS+=("$started")
}
serving() { [ -S "$(socket_of "$DISPLAY")" ]; }
stop_all() {
  local pid
  for pid in "$@"; do kill "$pid" 2>/dev/null || true; done
  for pid in "$@"; do wait "$pid" 2>/dev/null || true; done
  rm -f "$(socket_of "$display1")" "$(socket_of "$display2")"
}
# The window of a process that is mapped and drawn at full opacity.
visible_window() {
  local wid opacity
  for wid in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
    opacity=$(xprop -id "$wid" _NET_WM_WINDOW_OPACITY 2>/dev/null || true)
    case $opacity in *"not found"* | *4294967295*) return 0 ;; esac
  done
  return 1
}

# A second launch of the same build: the first copy shows its window.
# As a start at login: the first run would show the window by itself.
start first "$frambo" --autostart
first=$started
e2e_wait_for 20 serving || { ls -la "$XDG_RUNTIME_DIR" >&2; cat "$E2E_ROOT/first.log" >&2; e2e_fail "the first copy does not serve reopen requests"; }
! visible_window "$first" || e2e_fail "the window is visible before any reopen"
status=0
timeout 20 "$frambo" >"$E2E_ROOT/second.log" 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat "$E2E_ROOT/second.log" >&2; e2e_fail "second launch exit status $status"; }
grep -q "the running copy reopens its window" "$E2E_ROOT/second.log" || e2e_fail "no hand-over line"
alive "$first" || e2e_fail "the first copy ended"
e2e_wait_for 10 visible_window "$first" || e2e_fail "the first copy's window is not on screen after the reopen"

# Another build replaces it.
start replacement "$other_build"
replacement=$started
e2e_wait_for 10 bash -c "! kill -0 $first 2>/dev/null" || e2e_fail "the older build is still running"
grep -q "\[SingleInstance\] terminating stale copy pid=$first at $frambo" "$E2E_ROOT/replacement.log" ||
  { cat "$E2E_ROOT/replacement.log" >&2; e2e_fail "no termination line"; }
e2e_wait_for 10 serving || e2e_fail "the replacement does not serve"
alive "$replacement" || e2e_fail "the replacement did not stay up"
kill -TERM "$replacement"
status=0
wait "$replacement" || status=$?
[ "$status" -eq 0 ] || e2e_fail "replacement exit status $status"
stop_all

# Copies on another display are not touched.
start here "$frambo"
here=$started
e2e_wait_for 20 serving || e2e_fail "no copy on the first display"
DISPLAY=$display2 start there "$other_build"
there=$started
DISPLAY=$display2 e2e_wait_for 20 serving || e2e_fail "no copy on the second display"
sleep 2.5  # past the kill step of a rule that would have run
alive "$here" && alive "$there" || e2e_fail "a copy on another display was ended"
! grep -q "terminating stale copy" "$E2E_ROOT/there.log" || e2e_fail "the rule reached across displays"
stop_all "$here" "$there"

# Launches at the same moment, of one build and of two: exactly one stays.
for trial in 1 2 3 4 5 6; do
  if [ $((trial % 2)) -eq 0 ]; then second_program=$other_build; else second_program=$frambo; fi
  start race_a "$frambo"
  a=$started
  start race_b "$second_program"
  b=$started
  e2e_wait_for 20 serving || e2e_fail "trial $trial: nobody serves"
  # Past the other build's kill step (2.0 s) and alert step (3.0 s).
  sleep 3.5
  count=0
  for pid in "$a" "$b"; do alive "$pid" && count=$((count + 1)); done
  [ "$count" -eq 1 ] || { cat "$E2E_ROOT"/race_*.log >&2; e2e_fail "trial $trial: $count copies remain"; }
  stop_all "$a" "$b"
done
