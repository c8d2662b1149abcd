# The running copy's lock and socket when the runtime folder is odd or
# hostile, against a real second user: a runtime folder others can write to
# is passed over for a private folder of the user's own, so the socket
# another user put at the name first gets nothing; without a runtime folder
# (and Qt's fallback another user's) the private folder serves, never the
# working folder or "/"; a connection of another user to the copy's socket is
# refused and logged; a socket another user serves at the name is not sent to.
source "$(dirname "$0")/lib.sh"
frambo=$(realpath "$1")
other=nobody
other_group=$(id -gn "$other")
as_other() { setpriv --reuid="$other" --regid="$other_group" --clear-groups "$@"; }
e2e_start_display 1200x800x24
e2e_start_dbus
# The other user reaches the folders the test opens to it.
chmod 755 "$E2E_ROOT"
private="$TMPDIR/frambo-$(id -u)"
name=$(basename "$(e2e_launch_socket)")
alive() { kill -0 "$1" 2>/dev/null; }
overlay_up() { e2e_window_of "$1" 1200x800+0+0; }
overlay_gone() { ! overlay_up "$1"; }
capture_reaches() {  # pid: `frambo capture screen` maps the overlay of that copy
  local status=0
  timeout 20 env LANG=en_US.UTF-8 LANGUAGE=en "$frambo" capture screen >"$E2E_ROOT/command.out" 2>"$E2E_ROOT/command.err" || status=$?
  [ "$status" -eq 0 ] || { cat "$E2E_ROOT/command.err" >&2; e2e_fail "capture screen ended with status $status"; }
  e2e_wait_for 20 overlay_up "$1" || { cat "$E2E_ROOT"/*.log >&2; e2e_fail "capture screen did not reach pid $1"; }
  sleep 0.6
  xdotool key Escape
  e2e_wait_for 20 overlay_gone "$1" || e2e_fail "Escape did not close the overlay"
}
start_copy() {  # log: a copy in the tray; its pid in $copy
  (cd "$E2E_ROOT/work" && LANG=en_US.UTF-8 LANGUAGE=en exec "$frambo" --autostart) >"$E2E_ROOT/$1.log" 2>&1 &
  copy=$!
  E2E_PIDS+=($copy)
}
wait_serving() {
  e2e_wait_for 30 test -S "$private/$name" -o ! -d "/proc/$copy" || true
  alive "$copy" || { cat "$E2E_ROOT/$1.log" >&2; e2e_fail "$1: the copy ended instead of serving"; }
  [ -S "$private/$name" ] || { ls -la "$TMPDIR" >&2; cat "$E2E_ROOT/$1.log" >&2; e2e_fail "$1: no socket in the private folder"; }
}
stop_copy() {
  kill -TERM "$copy"
  wait "$copy" || true
}
# The other user's stand-in copy at $1: answers every request as a copy that
# took it, and logs what it was sent to $2.
standin() {
  # Not through the function: the process the clean-up ends is the server.
  setpriv --reuid="$other" --regid="$other_group" --clear-groups /usr/bin/python3 -c '
import os, socket, sys
path, log = sys.argv[1], sys.argv[2]
server = socket.socket(socket.AF_UNIX)
server.bind(path)
os.chmod(path, 0o777)
server.listen(8)
open(log, "ab").close()
while True:
    client, _ = server.accept()
    client.settimeout(5)
    try:
        data = client.recv(256)
        with open(log, "ab") as out:
            out.write(data)
        client.sendall(b"reopened\n" if data.startswith(b"reopen") else b"done\n")
    except OSError:
        pass
    client.close()
' "$1" "$2" &
  E2E_PIDS+=($!)
  e2e_wait_for 10 test -S "$1" || e2e_fail "the other user's stand-in does not listen at $1"
}
mkdir -p "$E2E_ROOT/work" "$E2E_ROOT/theirs"
chown "$other" "$E2E_ROOT/theirs"
chmod 777 "$E2E_ROOT/theirs"

# --- A runtime folder anyone can write to: the other user's socket is there
# first, under the name the program would choose.
open_run="$E2E_ROOT/open"
mkdir -m 777 "$open_run"
chmod 777 "$open_run"
standin "$open_run/$name" "$E2E_ROOT/theirs/open.requests"
export XDG_RUNTIME_DIR=$open_run
start_copy open
wait_serving open
[ "$(stat -c '%a %u' "$private")" = "700 $(id -u)" ] || e2e_fail "the private folder is $(stat -c '%a %u' "$private")"
capture_reaches "$copy"
[ ! -s "$E2E_ROOT/theirs/open.requests" ] || { cat "$E2E_ROOT/theirs/open.requests" >&2; e2e_fail "a request went to the other user's socket"; }

# --- The other user at the copy's own socket (opened to it here): refused
# unanswered, and logged; nothing runs.
chmod 755 "$private"
chmod 777 "$private/$name"
reply=$(as_other /usr/bin/python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.settimeout(10)
s.connect(sys.argv[1])
try:
    s.sendall(b"run capture screen\n")
    print(repr(s.recv(256)))
except OSError as e:
    print("error", e)
' "$private/$name") || e2e_fail "the other user could not connect to the opened socket"
chmod 700 "$private"
chmod 700 "$private/$name"
[ "$reply" = "b''" ] || [[ $reply == error* ]] || e2e_fail "the copy answered the other user: $reply"
e2e_wait_for 10 grep -qF "[SingleInstance] refused a connection from uid $(id -u "$other")" "$E2E_ROOT/open.log" ||
  { cat "$E2E_ROOT/open.log" >&2; e2e_fail "the refused connection was not logged"; }
sleep 1
overlay_gone "$copy" || e2e_fail "the other user's command ran"
stop_copy

# --- No runtime folder, and Qt's fallback another user's: the private
# folder still serves; nothing is made in the working folder or at "/".
unset XDG_RUNTIME_DIR
mkdir -p "$TMPDIR/runtime-$(id -un)"
chown "$other" "$TMPDIR/runtime-$(id -un)"
chmod 700 "$TMPDIR/runtime-$(id -un)"
rm -f "$private/$name"
root_before=$(ls -a /)
start_copy unset
wait_serving unset
capture_reaches "$copy"
[ -z "$(ls -A "$E2E_ROOT/work")" ] || { ls -la "$E2E_ROOT/work" >&2; e2e_fail "files in the working folder"; }
[ "$(ls -a /)" = "$root_before" ] || e2e_fail "files made at /"
stop_copy

# --- A socket of the other user at the name in the private folder: the
# launcher says so and sends nothing; the program starts and serves.
standin "$E2E_ROOT/theirs/at-name.socket" "$E2E_ROOT/theirs/private.requests"
mv "$E2E_ROOT/theirs/at-name.socket" "$private/$name"
(cd "$E2E_ROOT/work" && LANG=en_US.UTF-8 LANGUAGE=en exec "$frambo" capture screen) >"$E2E_ROOT/foreign.log" 2>&1 &
copy=$!
E2E_PIDS+=($copy)
e2e_wait_for 30 overlay_up "$copy" || { cat "$E2E_ROOT/foreign.log" >&2; e2e_fail "capture screen did not start a copy of its own"; }
grep -qF "frambo: $private/$name is served by another user; not used" "$E2E_ROOT/foreign.log" ||
  { cat "$E2E_ROOT/foreign.log" >&2; e2e_fail "the launcher did not say the socket is another user's"; }
[ ! -s "$E2E_ROOT/theirs/private.requests" ] || { cat "$E2E_ROOT/theirs/private.requests" >&2; e2e_fail "a request went to the other user's socket"; }
xdotool key Escape
e2e_wait_for 20 overlay_gone "$copy" || e2e_fail "Escape did not close the overlay"
[ "$(stat -c %u "$private/$name")" = "$(id -u)" ] || e2e_fail "the copy does not serve the socket"
stop_copy
echo "runtime folder: open, missing, another user's socket on either side"
