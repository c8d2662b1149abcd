# The command line as a user types it or binds it to keys: --version and
# --help answer and start nothing; a mistake ends with status 2; a capture
# command with no copy running starts one in the tray that maps its overlay;
# with a copy running (of any build), that copy maps its overlay and the
# command ends at once; `settings` shows the running copy's window; on a
# desktop without a tray a start shows the window, and says why. The
# launcher hands a command over on its own, with the host's bytes.
source "$(dirname "$0")/lib.sh"
frambo=$(realpath "$1")
e2e_start_display 1200x800x24
e2e_start_dbus
# English texts for the program only: the X tools want a locale that exists.
run_frambo() { LANG=en_US.UTF-8 LANGUAGE=en exec "$frambo" "$@"; }
socket=$(e2e_launch_socket)
serving() { [ -S "$socket" ]; }
alive() { kill -0 "$1" 2>/dev/null; }
overlay_up() { e2e_window_of "$1" 1200x800+0+0; }
overlay_gone() { ! overlay_up "$1"; }
settings_up() { e2e_window_of "$1" 480x; }
any_window() { xdotool search --name '^Frambo$' >/dev/null 2>&1; }
# Runs the program ($2, else $frambo when $2 is an argument) in the
# foreground; its status in $status, its output in $E2E_ROOT/$1.out and .err.
run_once() {
  local name=$1; shift
  local program=$frambo
  if [ "${1:-}" = --program ]; then program=$2; shift 2; fi
  status=0
  timeout 20 env LANG=en_US.UTF-8 LANGUAGE=en "$program" "$@" >"$E2E_ROOT/$name.out" 2>"$E2E_ROOT/$name.err" || status=$?
}
close_overlay() {
  xdotool key Escape
  e2e_wait_for 20 overlay_gone "$1" || e2e_fail "Escape did not close the overlay of pid $1"
}

# What the program loaded, from the dynamic loader's log on stderr.
loaded_host() { grep -qE 'file=libframbo_host\.so|file=libQt6' "$E2E_ROOT/$1.err"; }

# --- The launcher's own exchange with a stand-in copy: the bytes it sends
# for each command, on the socket named for a long WAYLAND_DISPLAY and an X
# display with a screen number; "done" ends it with 0, any other answer
# with 1 and says so.
long_wayland="/run/user/$(id -u)/$(printf 'w%.0s' {1..200})"
standin_socket=$(WAYLAND_DISPLAY=$long_wayland e2e_launch_socket :93.0)
standin_answers=(done done done done done done done " busy ")
python3 -c '
import socket, sys
path, log, answers = sys.argv[1], sys.argv[2], sys.argv[3:]
server = socket.socket(socket.AF_UNIX)
server.bind(path)
server.listen(8)
with open(log, "wb") as out:
    for answer in answers:
        client, _ = server.accept()
        data = b""
        while b"\n" not in data:
            chunk = client.recv(256)
            if not chunk:
                break
            data += chunk
        out.write(data)
        out.flush()
        client.sendall(answer.encode() + b"\n")
        client.close()
' "$standin_socket" "$E2E_ROOT/standin.log" "${standin_answers[@]}" &
E2E_PIDS+=($!)
e2e_wait_for 10 test -S "$standin_socket" || e2e_fail "the stand-in copy does not listen"
for args in "capture area" "capture window" "capture screen" "capture share" settings; do
  # shellcheck disable=SC2086
  WAYLAND_DISPLAY=$long_wayland DISPLAY=:93.0 run_once standin $args
  [ "$status" -eq 0 ] || { cat "$E2E_ROOT/standin.err" >&2; e2e_fail "'frambo $args' to a copy answering done: status $status"; }
done
# The launch's activation token goes with the command, for the window it
# shows; one that could change the line (a newline, a space) does not.
XDG_ACTIVATION_TOKEN=sway-4f2a_9.c WAYLAND_DISPLAY=$long_wayland DISPLAY=:93.0 run_once standin capture window
[ "$status" -eq 0 ] || e2e_fail "'frambo capture window' with a token: status $status"
XDG_ACTIVATION_TOKEN=$'x\nrun settings' WAYLAND_DISPLAY=$long_wayland DISPLAY=:93.0 run_once standin capture screen
[ "$status" -eq 0 ] || e2e_fail "'frambo capture screen' with an odd token: status $status"
WAYLAND_DISPLAY=$long_wayland DISPLAY=:93.0 run_once standin capture area
[ "$status" -eq 1 ] || e2e_fail "'frambo capture area' to a copy answering busy: status $status, not 1"
grep -qxF "frambo: the running copy of Frambo does not take commands; quit it and try again" "$E2E_ROOT/standin.err" ||
  { cat "$E2E_ROOT/standin.err" >&2; e2e_fail "a refused command does not say why"; }
diff <(printf 'run %s\n' "capture area" "capture window" "capture screen" "capture share" settings \
  "capture window activation=sway-4f2a_9.c" "capture screen" "capture area") \
  "$E2E_ROOT/standin.log" >&2 || e2e_fail "the launcher's requests differ from the running copy's protocol"

# --- Answers that start nothing.
LD_DEBUG=files run_once version --version
[ "$status" -eq 0 ] || e2e_fail "--version ended with status $status"
# The launcher hands every form but a command to the host library (the
# check below that a forwarded command loads nothing relies on this log).
loaded_host version || { cat "$E2E_ROOT/version.err" >&2; e2e_fail "--version did not load the host library"; }
grep -qxE 'Frambo [0-9]+\.[0-9]+\.[0-9]+ \([0-9]+\)' "$E2E_ROOT/version.out" ||
  { cat "$E2E_ROOT/version.out" >&2; e2e_fail "--version printed no version line"; }
run_once help --help
[ "$status" -eq 0 ] || e2e_fail "--help ended with status $status"
for word in "capture area" "capture window" "capture screen" "capture share" settings --autostart; do
  grep -qF -- "$word" "$E2E_ROOT/help.out" || { cat "$E2E_ROOT/help.out" >&2; e2e_fail "--help does not name $word"; }
done
for args in "bogus" "capture" "capture everything" "--bogus" "settings now" "--autostart=1" "--version extra" \
  "--version capture area" "--help settings" "-v capture screen"; do
  # shellcheck disable=SC2086
  run_once bad $args
  [ "$status" -eq 2 ] || e2e_fail "'frambo $args' ended with status $status, not 2"
  grep -q '^frambo: ' "$E2E_ROOT/bad.err" || { cat "$E2E_ROOT/bad.err" >&2; e2e_fail "'frambo $args' said nothing on stderr"; }
  [ ! -s "$E2E_ROOT/bad.out" ] || e2e_fail "'frambo $args' wrote to stdout"
done
# A mistake shows the argument short, with its control bytes escaped.
for args in "$(head -c 100000 /dev/zero | tr '\0' x)" $'\e]0;title\a\e[2J' "capture $(printf '\e[31m%.0s' {1..5000})"; do
  # shellcheck disable=SC2086
  run_once odd $args
  [ "$status" -eq 2 ] || e2e_fail "an odd argument ended with status $status, not 2"
  [ "$(wc -c <"$E2E_ROOT/odd.err")" -lt 200 ] || e2e_fail "an odd argument was echoed at $(wc -c <"$E2E_ROOT/odd.err") bytes"
  ! LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f]' "$E2E_ROOT/odd.err" || { od -c "$E2E_ROOT/odd.err" | head >&2; e2e_fail "a control byte of an argument reached stderr"; }
done
grep -qF "frambo: unknown capture '\x1b[31m" "$E2E_ROOT/odd.err" || { cat "$E2E_ROOT/odd.err" >&2; e2e_fail "the escape is not shown escaped"; }
! serving || e2e_fail "an answer or a mistake left a copy serving"
! any_window || e2e_fail "an answer or a mistake mapped a window"

# --- A capture with no copy running: this one stays, in the tray, and
# maps its overlay.
run_frambo capture area >"$E2E_ROOT/first.log" 2>&1 &
copy=$!
E2E_PIDS+=($copy)
e2e_wait_for 30 overlay_up "$copy" || { cat "$E2E_ROOT/first.log" >&2; e2e_fail "capture area with no copy mapped no overlay"; }
serving || e2e_fail "the copy that capture area started does not serve"
sleep 0.6
close_overlay "$copy"
alive "$copy" || { cat "$E2E_ROOT/first.log" >&2; e2e_fail "the copy ended with its overlay"; }
sleep 1
! settings_up "$copy" || e2e_fail "a copy started by a command showed the settings window"

# --- Answers and mistakes leave the running copy alone.
for args in --version --help bogus; do
  run_once leave "$args"
done
sleep 1
! settings_up "$copy" && overlay_gone "$copy" || e2e_fail "an answer or a mistake reached the running copy"

# --- With a copy running: it maps the overlay, the command ends with 0,
# handed over by the launcher itself, which loads neither Qt nor the host.
LD_DEBUG=files run_once screen capture screen
[ "$status" -eq 0 ] || { cat "$E2E_ROOT/screen.err" >&2; e2e_fail "capture screen with a copy running ended with status $status"; }
! loaded_host screen || { grep 'file=' "$E2E_ROOT/screen.err" >&2; e2e_fail "capture screen loaded the host library to hand over"; }
e2e_wait_for 20 overlay_up "$copy" || { cat "$E2E_ROOT/first.log" >&2; e2e_fail "capture screen did not map the running copy's overlay"; }
sleep 0.6
close_overlay "$copy"

# Another build, under the single-copy rule, hands its command to the
# running copy too, which stays.
other="$E2E_ROOT/other/frambo"
mkdir -p "$(dirname "$other")"
cp "$frambo" "$other"
(unset APP_SANDBOX_CONTAINER_ID; run_once other --program "$other" capture area; echo "$status" >"$E2E_ROOT/other.status")
status=$(cat "$E2E_ROOT/other.status")
[ "$status" -eq 0 ] || { cat "$E2E_ROOT/other.err" >&2; e2e_fail "another build's capture area ended with status $status"; }
e2e_wait_for 20 overlay_up "$copy" || e2e_fail "another build's command did not reach the running copy"
sleep 0.6
close_overlay "$copy"
alive "$copy" || e2e_fail "another build's command replaced the running copy"

# --- settings shows the running copy's window.
run_once settings settings
[ "$status" -eq 0 ] || { cat "$E2E_ROOT/settings.err" >&2; e2e_fail "settings ended with status $status"; }
e2e_wait_for 20 settings_up "$copy" || { cat "$E2E_ROOT/first.log" >&2; e2e_fail "settings did not show the running copy's window"; }
kill -TERM "$copy"
status=0
wait "$copy" || status=$?
[ "$status" -eq 0 ] || { tail -20 "$E2E_ROOT/first.log" >&2; e2e_fail "the copy ended with status $status on SIGTERM"; }

# --- No tray on this display: a start that is not --autostart shows the
# window also after the first run, and the log says why; --autostart
# does not show it.
for start in first-run again; do
  run_frambo >"$E2E_ROOT/notray-$start.log" 2>&1 &
  copy=$!
  E2E_PIDS+=($copy)
  e2e_wait_for 30 settings_up "$copy" || { cat "$E2E_ROOT/notray-$start.log" >&2; e2e_fail "$start: a start without a tray showed no window"; }
  grep -qF "no system tray" "$E2E_ROOT/notray-$start.log" ||
    { cat "$E2E_ROOT/notray-$start.log" >&2; e2e_fail "$start: the log does not say the tray is missing"; }
  kill -TERM "$copy"
  wait "$copy" || true
done
# settings with no copy running starts one that shows its window.
run_frambo settings >"$E2E_ROOT/settings-start.log" 2>&1 &
copy=$!
E2E_PIDS+=($copy)
e2e_wait_for 30 settings_up "$copy" || { cat "$E2E_ROOT/settings-start.log" >&2; e2e_fail "settings with no copy running showed no window"; }
kill -TERM "$copy"
wait "$copy" || true
run_frambo --autostart >"$E2E_ROOT/autostart.log" 2>&1 &
copy=$!
E2E_PIDS+=($copy)
e2e_wait_for 30 grep -qF "[permission] screen recording granted" "$E2E_ROOT/autostart.log" || e2e_fail "--autostart: no permission answer"
sleep 1
! settings_up "$copy" || e2e_fail "--autostart without a tray showed the window"
kill -TERM "$copy"
wait "$copy" || true
echo "command line: answers, mistakes, capture with and without a copy, another build, settings, no tray"
