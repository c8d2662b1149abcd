#!/usr/bin/env bash
# Runs a test program ($1, arguments after it) as a client of a headless
# sway of its own with two outputs: HEADLESS-1 640x480 at scale 1, and
# HEADLESS-2 800x600 pixels at scale 2 to its right. Sway refuses to run as
# root, so it runs as nobody in a runtime folder nobody owns; the program
# (root or the same user) reaches the sockets by their full paths.
# Exits 77 (skipped) only where sway cannot start.
set -uo pipefail
program=${1:?usage: in_sway.sh program [args...]}
shift
skip() { echo "in_sway: skipped: $*" >&2; exit 77; }
command -v sway >/dev/null || skip "sway is not installed"
command -v setpriv >/dev/null || skip "setpriv is not installed"

base=$(mktemp -d "${TMPDIR:-/tmp}/frambo-sway-XXXXXX")
chmod 755 "$base"
runtime=$base/run
mkdir -m 700 "$runtime"
sway_user=nobody sway_group=nogroup
if [ "$(id -u)" -eq 0 ]; then
  chown "$sway_user:$sway_group" "$runtime"
  as_sway=(setpriv --reuid="$sway_user" --regid="$sway_group" --clear-groups)
else
  as_sway=()
fi
# FRAMBO_SWAY_CONFIG replaces the outputs (with WLR_HEADLESS_OUTPUTS).
if [ -n "${FRAMBO_SWAY_CONFIG:-}" ]; then
  printf '%s\n' "$FRAMBO_SWAY_CONFIG" >"$base/config"
else
  cat >"$base/config" <<'CONFIG'
output HEADLESS-1 resolution 640x480 position 0 0 scale 1
output HEADLESS-2 resolution 800x600 position 640 0 scale 2
focus_follows_mouse no
CONFIG
fi
chmod 644 "$base/config"

cleanup() {
  if [ -n "${sway_pid:-}" ]; then kill "$sway_pid" 2>/dev/null; wait "$sway_pid" 2>/dev/null; fi
  rm -rf "$base"
}
trap cleanup EXIT

env -i PATH=/usr/bin:/bin HOME="$base" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless WLR_RENDERER=pixman \
  WLR_LIBINPUT_NO_DEVICES=1 WLR_HEADLESS_OUTPUTS="${WLR_HEADLESS_OUTPUTS:-2}" "${as_sway[@]}" sway -c "$base/config" >"$base/sway.log" 2>&1 &
sway_pid=$!

socket="" ipc=""
for _ in $(seq 100); do
  socket=$(find "$runtime" -maxdepth 1 -type s -name 'wayland-*' 2>/dev/null | head -n1)
  ipc=$(find "$runtime" -maxdepth 1 -type s -name 'sway-ipc.*' 2>/dev/null | head -n1)
  [ -n "$socket" ] && [ -n "$ipc" ] && break
  kill -0 "$sway_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$socket" ] || [ -z "$ipc" ]; then
  cat "$base/sway.log" >&2
  skip "sway did not start"
fi
# The outputs are configured once sway answers its IPC.
for _ in $(seq 100); do
  SWAYSOCK=$ipc swaymsg -t get_outputs 2>/dev/null | grep -q "\"HEADLESS-${WLR_HEADLESS_OUTPUTS:-2}\"" && break
  sleep 0.05
done

mkdir -m 700 "$base/client-run"
WAYLAND_DISPLAY=$socket SWAYSOCK=$ipc XDG_RUNTIME_DIR=$base/client-run QT_QPA_PLATFORM=wayland \
  FRAMBO_TEST_SWAY=1 "$program" "$@"
status=$?
if [ $status -ne 0 ]; then
  echo "--- sway log" >&2
  tail -n 30 "$base/sway.log" >&2
fi
exit $status
