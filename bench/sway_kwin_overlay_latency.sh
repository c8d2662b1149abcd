# Key press in a headless sway -> the capture overlay mapped with its first
# frame, on one 3840x2160 output, captures seconds apart, with the screen
# taken through KWin's screenshot interface (FRAMBO_CAPTURE_BACKEND=kwin,
# the stand-in tests/e2e/kwin_screenshot_service.py answering in
# ARGB32_Premultiplied, rows packed) and, for comparison, through sway's
# screen copy. Prints figures; asserts nothing.
#   bash bench/sway_kwin_overlay_latency.sh [build tree, default build/release]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tree=$(realpath "${1:-$root/build/release}")
e2e=$root/tests/e2e
source "$e2e/lib.sh"
# sway_lib.sh finds the test tools beside its fourth argument.
set -- "$tree/src/host/frambo" - - "$tree/tests/e2e/e2e_key_grabber"
source "$e2e/sway_lib.sh"
source "$e2e/sway_walk_lib.sh"
frambo=$1
e2e_sway_output 3840x2160 1 0,0
e2e_sway_bind ctrl+shift+4 "$frambo" capture area
e2e_start_dbus
e2e_start_sni_host
kwin_log="$E2E_ROOT/kwin.log"
e2e_as_user "$E2E_PYTHON" "$e2e/kwin_screenshot_service.py" serve --format 6 HEADLESS-1=3840x2160@1 >"$kwin_log" 2>&1 &
E2E_PIDS+=($!)
kwin_up() { grep -q ready "$kwin_log" 2>/dev/null; }
e2e_wait_for 120 kwin_up || { cat "$kwin_log" >&2; e2e_fail "the KWin stand-in did not start"; }
e2e_start_sway
events="$E2E_ROOT/events.log"
swaymsg -t subscribe -m '["window"]' | "$E2E_PYTHON" -u -c '
import json, sys, time
for line in sys.stdin:
    e = json.loads(line)
    print("%.6f %s %s" % (time.time(), e["change"], e["container"].get("pid")), flush=True)
' >"$events" &
E2E_PIDS+=($!)

for backend in kwin screencopy; do
  out="$E2E_ROOT/out-$backend.log"
  # Each start is a first run, which shows the settings window.
  rm -rf "$XDG_DATA_HOME/Frambo"
  FRAMBO_CAPTURE_BACKEND=$backend e2e_sway_start_frambo "$frambo"
  swaymsg "[pid=$pid] kill" >/dev/null
  sleep 2
  for i in 1 2 3 4 5 6; do
    e2e_move 2 2
    seen=$(wc -l <"$events")
    t0=$(date +%s.%N)
    e2e_key ctrl+shift+4
    e2e_wait_for 10 walk_overlay_up
    sleep 0.5
    t1=$(tail -n +$((seen + 1)) "$events" | awk -v p="$pid" '$2 == "new" && $3 == p {print $1; exit}')
    echo "$backend: key press -> overlay mapped: $(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.1f", (b - a) * 1000}') ms"
    e2e_key esc
    e2e_wait_for 10 walk_overlay_gone
    sleep 2
  done
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  sleep 1
done
grep -c "CaptureScreen HEADLESS-1 native=1" "$kwin_log" | sed 's/^/KWin stand-in calls: /'
