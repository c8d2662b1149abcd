# A second start of the real program ends the copy that already runs and
# stays up itself.
source "$(dirname "$0")/lib.sh"
frambo=$1
unset APP_SANDBOX_CONTAINER_ID
e2e_start_display
e2e_start_dbus

"$frambo" >"$E2E_ROOT/first.log" 2>&1 &
first=$!
E2E_PIDS+=("$first")
sleep 1.5
kill -0 "$first" 2>/dev/null || { cat "$E2E_ROOT/first.log" >&2; e2e_fail "first copy exited early"; }
"$frambo" >"$E2E_ROOT/second.log" 2>&1 &
second=$!
E2E_PIDS+=("$second")

e2e_wait_for 10 bash -c "! kill -0 $first 2>/dev/null" || e2e_fail "the first copy is still running"
grep -q "\[SingleInstance\] terminating stale copy pid=$first" "$E2E_ROOT/second.log" ||
  { cat "$E2E_ROOT/second.log" >&2; e2e_fail "no termination line"; }
sleep 0.5
kill -0 "$second" 2>/dev/null || e2e_fail "the second copy did not stay up"
kill -TERM "$second"
status=0
wait "$second" || status=$?
[ "$status" -eq 0 ] || e2e_fail "second copy exit status $status"
