# The compositor going away under the running program: it ends, and Qt's last
# words ("The Wayland connection broke...") reach stderr and the log file,
# though Qt says them on its event thread and ends the process right after.
# A few trials: the exit races the program's event loop.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/sway_lib.sh"
frambo=$1
logfile="$XDG_DATA_HOME/Frambo/app_log.log"
# Nothing here types or clicks.
e2e_start_input() { :; }
# The warning this test asks for: the compositor is ended under the program.
E2E_QT_ALLOWED+=("^\[qt\] warning: The Wayland connection broke\. Did the Wayland compositor die\?$")
e2e_start_dbus
logged() { grep -qF "$1" "$logfile" 2>/dev/null; }
alive() { kill -0 "$1" 2>/dev/null; }
gone() { ! alive "$1"; }
for trial in 1 2 3; do
  e2e_start_sway
  out="$E2E_ROOT/frambo-$trial.log"
  lines_before=0
  [ ! -f "$logfile" ] || lines_before=$(wc -l <"$logfile")
  (cd "$E2E_ROOT" && QT_QPA_PLATFORM=wayland LANG=en_US.UTF-8 LANGUAGE=en \
    exec setpriv --reuid="$E2E_SWAY_USER" --regid="$E2E_SWAY_GROUP" --clear-groups "$frambo" --autostart) >"$out" 2>&1 &
  pid=$!
  E2E_PIDS+=($pid)
  # Up with its log, on the compositor.
  started() { [ "$(grep -cF '[app] log started' "$logfile" 2>/dev/null)" -ge "$trial" ]; }
  e2e_wait_for 30 started || { cat "$out" >&2; e2e_fail "trial $trial: the program did not start its log"; }
  grep -qF "Qt platform wayland" "$out" || { cat "$out" >&2; e2e_fail "trial $trial: not on Qt's wayland platform"; }
  kill -TERM "$E2E_SWAY_PID"
  wait "$E2E_SWAY_PID" || true
  e2e_wait_for 20 gone "$pid" || e2e_fail "trial $trial: the program outlived its compositor"
  status=0
  wait "$pid" || status=$?
  [ "$status" -ne 0 ] || e2e_fail "trial $trial: the program ended with status 0 without its compositor"
  grep -qF "[qt] warning: The Wayland connection broke" "$out" ||
    { cat "$out" >&2; e2e_fail "trial $trial: stderr does not say the connection broke (status $status)"; }
  tail -n +"$((lines_before + 1))" "$logfile" | grep -qF "[qt] warning: The Wayland connection broke" ||
    { tail -5 "$logfile" >&2; e2e_fail "trial $trial: the log file does not say the connection broke"; }
done
echo "compositor gone: the program ends and says why, on stderr and in its log, $trial times"
