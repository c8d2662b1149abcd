# The program starts, stays up, and ends with status 0 on SIGTERM and SIGINT.
source "$(dirname "$0")/lib.sh"
frambo=$1
e2e_start_display
e2e_start_dbus

for sig in TERM INT; do
  "$frambo" >"$E2E_ROOT/out.log" 2>&1 &
  pid=$!
  sleep 1.5
  kill -0 "$pid" 2>/dev/null || { cat "$E2E_ROOT/out.log" >&2; e2e_fail "frambo exited early"; }
  kill -s "$sig" "$pid"
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || { cat "$E2E_ROOT/out.log" >&2; e2e_fail "SIG$sig: exit status $status"; }
done
