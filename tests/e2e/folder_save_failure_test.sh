# A folder save that fails says why. With the save mode "folder", Ctrl+Shift+3
# and Ctrl+S save into the folder; once the folder is removed, and (where
# the test may mount, as root) once it is a full tmpfs or a read-only one,
# the Save As dialog opens as before and the notification service is told
# at once which folder failed and why. Nothing partial is left behind.
source "$(dirname "$0")/lib.sh"
frambo=$1
e2e_start_display 1200x800x24
e2e_start_dbus
xsetroot -solid '#336699'
# The system's python, which has the D-Bus bindings.
/usr/bin/python3 "$(dirname "$0")/notification_service.py" >"$E2E_ROOT/notes.log" 2>&1 &
E2E_PIDS+=($!)
stand_in_up() { grep -qF '"ready"' "$E2E_ROOT/notes.log" 2>/dev/null; }
e2e_wait_for 10 stand_in_up ||
  { cat "$E2E_ROOT/notes.log" >&2; e2e_fail "the notification stand-in did not start"; }

# The folder as the settings' folder picker leaves it: path and bookmark.
folder="$E2E_ROOT/shots"
mkdir -p "$folder" "$XDG_DATA_HOME/Frambo"
bookmark=$(printf 'frambo-folder-1\n%s\n%s\n%s' $(stat -c '%d %i' "$folder") "$folder" | base64 -w0)
cat >"$XDG_DATA_HOME/Frambo/preferences.json" <<JSON
{"save_mode": "folder", "save_folder": "$folder", "save_folder_bookmark": "$bookmark"}
JSON
mounted=
unmount_then_clean_up() {
  local status=$?
  [ -z "$mounted" ] || umount "$folder" 2>/dev/null || umount -l "$folder" 2>/dev/null || true
  if [ "$status" -eq 0 ]; then e2e_cleanup; else (exit "$status") || e2e_cleanup; fi
}
trap unmount_then_clean_up EXIT

out="$E2E_ROOT/out.log"
LANG=en_US.UTF-8 LANGUAGE=en "$frambo" --autostart >"$out" 2>&1 &
pid=$!
E2E_PIDS+=($pid)
e2e_wait_for 30 grep -qF "[memory] capture buffers" "$out" || { cat "$out" >&2; e2e_fail "the program did not come up"; }

overlay_up() { e2e_window_of "$pid" 1200x800+0+0; }
overlay_gone() { ! overlay_up; }
dialog_window() { xdotool search --onlyvisible --name "^Save As$" 2>/dev/null | head -1; }
dialog_up() { [ -n "$(dialog_window)" ]; }
dialog_gone() { ! dialog_up; }
notes() { grep -c '"summary"' "$E2E_ROOT/notes.log" || true; }
# The notification after the first $1, as "summary|body".
note_after() {
  /usr/bin/python3 - "$E2E_ROOT/notes.log" "$1" <<'PY'
import json, sys
shown = [json.loads(l) for l in open(sys.argv[1]) if '"summary"' in l]
n = int(sys.argv[2])
if len(shown) > n: print(shown[n]['summary'] + '|' + shown[n]['body'])
PY
}
# Ctrl+Shift+3 (pressed again until the overlay shows: a press before the
# shortcuts are registered reaches no one), then Ctrl+S.
save_screen() {
  local i frozen
  frozen=$(grep -cF "x frozen in" "$out" || true)
  for i in $(seq 1 10); do
    xdotool key ctrl+shift+3
    e2e_wait_for 3 overlay_up && break
  done
  overlay_up || { cat "$out" >&2; e2e_fail "Ctrl+Shift+3 did not map the overlay"; }
  e2e_wait_for 20 sh -c "[ \$(grep -cF 'x frozen in' '$out') -gt $frozen ]" || e2e_fail "Ctrl+Shift+3 did not freeze"
  sleep 0.6
  xdotool key ctrl+s
  e2e_wait_for 20 overlay_gone || e2e_fail "Ctrl+S did not close the overlay"
}
# A save that fails ($1: what, $2: the reason the notification must give).
fails_saying() {
  local what=$1 reason=$2 before got
  before=$(notes)
  save_screen
  e2e_wait_for 20 dialog_up || { cat "$out" >&2; e2e_fail "$what: no save dialog opened"; }
  e2e_wait_for 10 sh -c "[ \$(grep -c '\"summary\"' '$E2E_ROOT/notes.log') -gt $before ]" ||
    { cat "$out" >&2; e2e_fail "$what: the dialog opened and nothing said why"; }
  got=$(note_after "$before")
  [ "$got" = "Frambo could not save|$folder: $reason" ] || e2e_fail "$what: the notification said \"$got\""
  # Cancelled: the image goes nowhere and the program goes on. The dialog
  # found as it maps may be replaced before the key: found again each try.
  local try w
  for try in $(seq 20); do
    w=$(dialog_window) && [ -n "$w" ] && xdotool key --window "$w" Escape 2>/dev/null && e2e_wait_for 2 dialog_gone && break
    sleep 0.3
  done
  dialog_gone || e2e_fail "$what: Escape did not close the save dialog"
  kill -0 $pid || { cat "$out" >&2; e2e_fail "$what: the program ended"; }
  echo "$what: the dialog opened, and the notification named the folder and said why"
}

# The folder as it should be: the file is saved there and said so.
before=$(notes)
save_screen
e2e_wait_for 20 sh -c 'ls "$1"/*.png >/dev/null 2>&1' _ "$folder" || { cat "$out" >&2; e2e_fail "nothing was saved into the folder"; }
saved=$(ls "$folder"/*.png)
e2e_wait_for 10 sh -c "[ \$(grep -c '\"summary\"' '$E2E_ROOT/notes.log') -gt $before ]" || e2e_fail "the save was not told"
[ "$(note_after "$before")" = "Frambo saved|$saved" ] || e2e_fail "the save said \"$(note_after "$before")\""
dialog_up && e2e_fail "a save into the folder opened the dialog"

rm -rf "$folder"
fails_saying "a removed folder" "the folder no longer exists"
[ ! -e "$folder" ] || e2e_fail "the removed folder came back"

mkdir -p "$folder"
if mount -t tmpfs -o size=64k,mode=0755 tmpfs "$folder" 2>/dev/null; then
  mounted=1
  # Full to the last block.
  dd if=/dev/zero of="$folder/filler" bs=4k 2>/dev/null || true
  fails_saying "a full file system" "No space left on device"
  [ "$(ls -A "$folder")" = filler ] || e2e_fail "the full folder holds more than before: $(ls -A "$folder")"
  rm -f "$folder/filler"
  mount -o remount,ro "$folder" || e2e_fail "the tmpfs could not be made read-only"
  fails_saying "a read-only file system" "Read-only file system"
  [ -z "$(ls -A "$folder")" ] || e2e_fail "the read-only folder holds $(ls -A "$folder")"
else
  echo "skipped: a full and a read-only file system (mounting is not permitted here)"
fi

grep -q "Uncaught\|uncaught" "$out" && { cat "$out" >&2; e2e_fail "an uncaught error was logged"; }
echo "a folder save that fails says why"
