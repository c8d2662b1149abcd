# Key press in a headless sway -> the capture overlay mapped (sway's window
# event for its first committed frame), on one 3840x2160 output, captures
# seconds apart; beside it grim's picture of the output and the forwarding
# command's run, exec to exit (budget 15 ms). Prints figures; asserts
# nothing.
#   bash bench/sway_overlay_latency.sh [build tree, default build/release]
# FRAMBO_BENCH_PROGRAM names another program (an older build, to compare).
# FRAMBO_BENCH_WINDOW_UP=1 leaves the first run's settings window on screen:
# the first capture then waits for it to go, as a user's first capture does.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tree=$(realpath "${1:-$root/build/release}")
e2e=$root/tests/e2e
source "$e2e/lib.sh"
# sway_lib.sh finds the test tools beside its fourth argument.
set -- "${FRAMBO_BENCH_PROGRAM:-$tree/src/host/frambo}" - - "$tree/tests/e2e/e2e_key_grabber"
source "$e2e/sway_lib.sh"
source "$e2e/sway_walk_lib.sh"
frambo=$1
e2e_sway_output 3840x2160 1 0,0
e2e_sway_bind ctrl+shift+4 "$frambo" capture area
e2e_start_dbus
e2e_start_sni_host
e2e_start_sway
out="$E2E_ROOT/out.log"
e2e_sway_start_frambo "$frambo"
# The captures start from the bare desktop (with the window up, the first
# would wait for it to go), closed as the walk test closes it: once the
# program has settled in the tray, or its start reveals the window again.
e2e_wait_for 20 e2e_sni_item_up || e2e_fail "no StatusNotifierItem registered"
if [ "${FRAMBO_BENCH_WINDOW_UP:-0}" = 1 ]; then
  e2e_sway_settings_window_up || e2e_fail "the settings window is not up"
else
  swaymsg "[pid=$pid] kill" >/dev/null
  settings_gone() { ! e2e_sway_settings_window_up; }
  e2e_wait_for 10 settings_gone || e2e_fail "the settings window did not close"
fi
sleep 2
events="$E2E_ROOT/events.log"
swaymsg -t subscribe -m '["window"]' | "$E2E_PYTHON" -u -c '
import json, sys, time
for line in sys.stdin:
    e = json.loads(line)
    print("%.6f %s %s" % (time.time(), e["change"], e["container"].get("pid")), flush=True)
' >"$events" &
E2E_PIDS+=($!)
sleep 1
for i in 1 2 3 4 5 6 7 8; do
  e2e_move 2 2
  seen=$(wc -l <"$events")
  t0=$(date +%s.%N)
  e2e_key ctrl+shift+4
  e2e_wait_for 10 walk_overlay_up
  sleep 0.5
  t1=$(tail -n +$((seen + 1)) "$events" | awk -v p="$pid" '$2 == "new" && $3 == p {print $1; exit}')
  which=$([ "$i" = 1 ] && echo "first capture" || echo "capture $i")
  echo "key press -> overlay mapped ($which): $(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.1f", (b - a) * 1000}') ms"
  e2e_key esc
  e2e_wait_for 10 walk_overlay_gone
  sleep 2
done
for i in 1 2 3; do
  /usr/bin/time -f "grim -o HEADLESS-1 (PNG file): %e s" grim -o HEADLESS-1 "$E2E_ROOT/grim.png"
  /usr/bin/time -f "grim -t ppm -o HEADLESS-1 -: %e s" sh -c 'grim -t ppm -o HEADLESS-1 - >/dev/null'
done
for i in 1 2 3 4 5 6; do
  t0=$(date +%s%N)
  QT_QPA_PLATFORM=wayland setpriv --reuid="$E2E_SWAY_USER" --regid="$E2E_SWAY_GROUP" --clear-groups \
    "$frambo" capture area
  t1=$(date +%s%N)
  echo "frambo capture area (forwards, exec to exit): $(((t1 - t0) / 1000)) us"
  sleep 1.5
  e2e_key esc
  e2e_wait_for 10 walk_overlay_gone
  sleep 1
done
