# A copy that hangs (stopped here) does not answer a new launch: a command
# says so after one wait for the answer; a plain launch's new copy ends it
# and then gets all four shortcuts, which the hung copy held until it was
# gone. Pressing one maps the new copy's overlay.
source "$(dirname "$0")/lib.sh"
frambo=$(realpath "$1")
grabber=${4:?usage: hung_copy_test.sh frambo test_host test_e2e_overlay key_grabber}
unset APP_SANDBOX_CONTAINER_ID XDG_SESSION_ID
# English texts for the program only: the X tools want a locale that exists.
run_frambo() { LANG=en_US.UTF-8 LANGUAGE=en exec "$frambo" "$@"; }
e2e_start_display 1200x800x24
e2e_start_dbus

# Ctrl+Shift+3, 4, 5 and 6 on the Xvfb keyboard (evdev + 8): screen,
# area, window and share.
keys="12 13 14 15"
socket=$(e2e_launch_socket)
serving() { [ -S "$socket" ]; }
alive() { kill -0 "$1" 2>/dev/null; }
gone() { ! alive "$1"; }
# Every shortcut key is held by some client.
all_held() {
  local key
  for key in $keys; do
    if "$grabber" "$key" once >/dev/null; then return 1; fi
  done
}

overlay_up() { e2e_window_of "$copy" 1200x800+0+0; }
overlay_gone() { ! overlay_up; }
# Presses $1 until the overlay of $copy covers the screen, then leaves it.
# A press before the copy holds the key reaches no one. The share shortcut
# is the last a copy registers: until it acts, a look at the keys by
# grabbing them (all_held) could land on the copy's own trial grab of a key
# and make it report that key taken.
capture_with() {
  local i
  for i in $(seq 1 10); do
    xdotool key "$1"
    e2e_wait_for 3 overlay_up && break
  done
  overlay_up || { cat "$E2E_ROOT"/*.log >&2; e2e_fail "$1 did not map the overlay of pid $copy"; }
  sleep 0.6
  xdotool key Escape
  e2e_wait_for 20 overlay_gone || e2e_fail "Escape did not close the overlay"
}
run_frambo --autostart >"$E2E_ROOT/old.log" 2>&1 &
old=$!
E2E_PIDS+=($old)
# A stopped copy ignores the clean-up's SIGTERM, and the clean-up waits
# for it: it is killed first, and the clean-up gets the script's status.
kill_old_then_clean_up() {
  local status=$?
  kill -KILL "$old" 2>/dev/null || true
  if [ "$status" -eq 0 ]; then e2e_cleanup; else (exit "$status") || e2e_cleanup; fi
}
trap kill_old_then_clean_up EXIT
e2e_wait_for 30 serving || { cat "$E2E_ROOT/old.log" >&2; e2e_fail "the first copy does not serve"; }
copy=$old capture_with ctrl+shift+6
all_held || { cat "$E2E_ROOT/old.log" >&2; e2e_fail "the first copy did not grab its shortcuts"; }
kill -STOP "$old"

# A command to the stopped copy: one wait for its answer (5 s), then the
# message; two waits would take 10 s and more.
began=$(date +%s%N)
status=0
LANG=en_US.UTF-8 LANGUAGE=en timeout 30 "$frambo" capture screen >"$E2E_ROOT/command.out" 2>"$E2E_ROOT/command.err" || status=$?
took_ms=$((($(date +%s%N) - began) / 1000000))
[ "$status" -eq 1 ] || { cat "$E2E_ROOT/command.err" >&2; e2e_fail "a command to the stopped copy ended with status $status, not 1"; }
grep -qxF "frambo: a running copy of Frambo (pid $old) does not answer; quit it and try again" "$E2E_ROOT/command.err" ||
  { cat "$E2E_ROOT/command.err" >&2; e2e_fail "a command to the stopped copy does not say why it failed"; }
[ "$took_ms" -lt 10000 ] || e2e_fail "a command to the stopped copy took $took_ms ms: it waited twice"

new_log="$E2E_ROOT/new.log"
run_frambo --autostart >"$new_log" 2>&1 &
new=$!
E2E_PIDS+=($new)
# About 5 s without an answer, then the quit request, SIGKILL 2 s later.
e2e_wait_for 30 gone "$old" || { cat "$new_log" >&2; e2e_fail "the stopped copy was not ended"; }
grep -qF "[SingleInstance] terminating stale copy pid=$old" "$new_log" || { cat "$new_log" >&2; e2e_fail "no termination line"; }
grep -qF "[SingleInstance] pid=$old survived terminate, SIGKILL" "$new_log" || e2e_fail "no SIGKILL line"

copy=$new
capture_with ctrl+shift+6
all_held || { cat "$new_log" >&2; e2e_fail "the new copy did not grab its shortcuts"; }
alive "$new" || e2e_fail "the new copy ended"
! grep -qF "is taken" "$new_log" || { cat "$new_log" >&2; e2e_fail "a shortcut was reported taken"; }
! grep -qF "[hotkey] register failed" "$new_log" || { cat "$new_log" >&2; e2e_fail "a shortcut failed to register"; }
# The area shortcut acts too.
capture_with ctrl+shift+4
kill -TERM "$new"
status=0
wait "$new" || status=$?
[ "$status" -eq 0 ] || e2e_fail "the new copy ended with status $status"
echo "hung copy replaced, shortcuts taken over"
