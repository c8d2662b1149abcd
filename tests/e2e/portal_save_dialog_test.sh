# Saving without a save folder through the desktop's own file chooser: a
# headless sway, Debian's xdg-desktop-portal with a file chooser backend of
# ours (portal_lib.sh), the program started from / with a Pictures folder
# in its home. Ctrl+S in the overlay asks the portal's SaveFile for the
# suggested name, the PNG filter and the Pictures folder; the file the
# user's answer names holds the screen. A name without the extension gets
# it; the next dialog opens in the folder saved to last; a cancelled dialog
# saves nothing and says nothing; a dialog the desktop fails to show gives
# way to Qt's own, which opens there too. The folder chooser belongs to the
# settings window, exported for it while it is up; a save from the overlay,
# which is gone by then, to none.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/sway_lib.sh"
source "$(dirname "$0")/sway_walk_lib.sh"
source "$(dirname "$0")/portal_lib.sh"
frambo=$1

e2e_sway_output 1280x720 1 0,0
walk_bind_captures "$frambo"
e2e_start_dbus
e2e_start_sni_host
e2e_start_sway
portal_start files
pictures="$HOME/Pictures"
picked="$E2E_ROOT/picked"
e2e_user_dir "$pictures" "$picked"

out="$E2E_ROOT/out.log"
e2e_start_in=/ e2e_sway_start_frambo "$frambo"
e2e_wait_for 10 grep -qF "[save] file dialogs through the desktop portal's FileChooser, version" "$out" ||
  { cat "$out" >&2; e2e_fail "the program does not show the portal's file dialogs"; }
prefs="$XDG_DATA_HOME/Frambo/preferences.json"
# The stored setting KEY is VALUE.
pref_is() {
  "$E2E_PYTHON" -c 'import json, sys; sys.exit(json.load(open(sys.argv[1])).get(sys.argv[2]) != sys.argv[3])' \
    "$prefs" "$1" "$2" 2>/dev/null
}

# --- The settings' folder chooser is the portal's too. --------------------
# A click at X,Y of the settings window, after its picture as NAME, and
# until it changes.
tap_to() {
  e2e_sway_shot "$1"
  e2e_click $((wx + $2)) $((wy + $3))
  e2e_wait_for 5 e2e_sway_differs_from "$1" || e2e_fail "a click at $2,$3 ($1) changed nothing"
  sleep 1
}
# The folder sheet's option N from the bottom (its options are 56 high, the
# last one 40 above the window's bottom edge).
sheet_option() { e2e_sway_window_rect; e2e_click $((wx + 100)) $((wy + wh - 40 - 56 * $1)); }
sleep 1
tap_to about 281 36      # the Settings tab
tap_to settings 200 320  # Saving
tap_to saving 200 80     # Save to: the sheet
chosen="$E2E_ROOT/chosen"
e2e_user_dir "$chosen"
portal_files_answer "file $chosen"
sheet_option 0           # Choose folder…
e2e_wait_for 20 sh -c "[ \$(grep -c '\"method\": \"OpenFile\"' '$PORTAL_FILES_LOG') -ge 1 ]" ||
  { cat "$out" "$PORTAL_LOG" >&2; e2e_fail "Choose folder… did not ask the portal"; }
# The folder it opens in reaches the backend from version 4 of the
# portal's interface on (1.16, Debian 12's, is version 3 and drops it).
version=$(dbus-send --session --print-reply=literal --dest=org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop \
  org.freedesktop.DBus.Properties.Get string:org.freedesktop.portal.FileChooser string:version | awk '{print $NF}')
portal_files_last OpenFile | "$E2E_PYTHON" -c '
import json, sys
call = json.loads(sys.stdin.read())
o = call["options"]
want = {"directory": True, "multiple": False, "modal": False}
if int(sys.argv[2]) >= 4: want["current_folder"] = {"text": sys.argv[1], "nul": True}
bad = [k for k, v in want.items() if o.get(k) != v]
if call["title"] != "Find Directory": bad.append("title")
if bad: sys.exit("wrong " + ", ".join(bad) + " in " + json.dumps(call))' "$pictures" "$version" || e2e_fail "the folder chooser"
# It belongs to the settings window: exported through xdg-foreign, a handle
# the compositor knew while the dialog was up (the backend imported it).
parent=$(portal_files_last OpenFile | "$E2E_PYTHON" -c '
import json, sys
call = json.loads(sys.stdin.read())
if not call["parent"].startswith("wayland:") or call["parent"] == "wayland:" or call.get("parent_live") is not True:
    sys.exit("the parent window is not a live export: " + json.dumps(call))
print(call["parent"])') || e2e_fail "the folder chooser's parent window"
grep -qF "[save] file dialogs belong to our window through the compositor's zxdg_exporter_v2" "$out" ||
  { cat "$out" >&2; e2e_fail "the export was not through zxdg_exporter_v2"; }
# Once the dialog has answered, the export is gone.
handle_gone() { [ "$("$E2E_TOOLS/e2e_foreign_import" "${parent#wayland:}")" = gone ]; }
e2e_wait_for 10 handle_gone || e2e_fail "the parent's export outlived the dialog"
e2e_wait_for 10 pref_is save_folder "$chosen" ||
  { cat "$prefs" "$out" >&2; e2e_fail "the folder the portal chose was not stored"; }
sleep 1
# Back to a dialog for every save.
tap_to saving-folder 200 80
sheet_option 2           # Ask every time
e2e_wait_for 10 pref_is save_mode ask || { cat "$prefs" >&2; e2e_fail "Ask every time was not stored"; }
portal_files_answer accept
echo "the settings' folder chooser is the portal's (version $version), and its folder was stored"

e2e_sway_close_settings_window
sleep 0.5

saved_in() { find "$1" -maxdepth 1 -name '*.png' | wc -l; }
# Ctrl+Shift+3, Ctrl+S: returns once the portal was asked for the Nth save
# dialog ($1), the screen before it in $WALK_SHOTS/screen-before.png.
save_screen() {
  e2e_move 1270 710
  e2e_grim "$WALK_SHOTS/screen-before.png" -o HEADLESS-1
  walk_capture ctrl+shift+3
  e2e_key ctrl+s
  e2e_wait_for 20 walk_overlay_gone || e2e_fail "Ctrl+S did not close the overlay"
  e2e_wait_for 20 sh -c "[ \$(grep -c '\"method\": \"SaveFile\"' '$PORTAL_FILES_LOG') -ge $1 ]" ||
    { cat "$out" "$PORTAL_LOG" >&2; e2e_fail "Ctrl+S did not ask the portal for save dialog $1"; }
}
# The last SaveFile's options: the PNG filter, modal, the suggested name,
# and the folder ($1) as bytes with their NUL.
asked_for() {
  portal_files_last SaveFile | "$E2E_PYTHON" -c '
import json, re, sys
call = json.loads(sys.stdin.read())
o, folder = call["options"], sys.argv[1]
png = ["PNG", [[0, "*.png"]]]
bad = []
if not re.fullmatch(r"Frambo \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d\.png", o.get("current_name", "")): bad.append("current_name")
if o.get("current_folder") != {"text": folder, "nul": True}: bad.append("current_folder")
if o.get("filters") != [png] or o.get("current_filter") != png: bad.append("filters")
if o.get("modal") is not True: bad.append("modal")
if call["title"] != "Save As": bad.append("title")
# The overlay is gone when the dialog opens: no window of ours to belong to.
if call["parent"] != "": bad.append("parent")
if bad: sys.exit("wrong " + ", ".join(bad) + " in " + json.dumps(call))
print(o["current_name"])' "$1"
}
# FILE holds the screen as it was before the capture.
is_the_screen() {
  local got
  got=$(walk_diff "$WALK_SHOTS/screen-before.png" "$1") || e2e_fail "the saved $1 is not the screen: $(echo $got)"
}

# --- The first save: the suggested name in Pictures. --------------------
save_screen 1
name=$(asked_for "$pictures") || e2e_fail "the first dialog"
e2e_wait_for 10 test -s "$pictures/$name" || { cat "$out" >&2; e2e_fail "no $name in $pictures"; }
is_the_screen "$pictures/$name"
echo "save 1: the portal was asked for \"$name\" in Pictures (started from /), and the file is the screen"

# --- A name without the extension, elsewhere. -----------------------------
portal_files_answer "file $picked/chosen"
save_screen 2
asked_for "$pictures" >/dev/null || e2e_fail "the second dialog"
e2e_wait_for 10 test -s "$picked/chosen.png" || { cat "$out" >&2; e2e_fail "no chosen.png in $picked"; }
is_the_screen "$picked/chosen.png"
[ -e "$picked/chosen" ] && e2e_fail "the file was written without its extension too"
echo "save 2: \"chosen\" was saved as chosen.png"

# --- The next dialog opens where the last file went. ---------------------
portal_files_answer accept
save_screen 3
name=$(asked_for "$picked") || e2e_fail "the third dialog"
e2e_wait_for 10 test -s "$picked/$name" || { cat "$out" >&2; e2e_fail "no $name in $picked"; }
echo "save 3: the dialog opened in the folder saved to last"

# --- Cancelled: nothing saved, nothing said. ------------------------------
portal_files_answer cancel
before=$(($(saved_in "$pictures") + $(saved_in "$picked")))
save_screen 4
sleep 1
[ $(($(saved_in "$pictures") + $(saved_in "$picked"))) -eq "$before" ] || e2e_fail "a cancelled dialog saved a file"
grep -F "[save] failed" "$out" && e2e_fail "a cancelled dialog was told as a failure"
[ -z "$(e2e_sway_views_of "$pid")" ] || e2e_fail "a cancelled dialog left a window: $(e2e_sway_views_of "$pid")"
echo "save 4: cancelled, nothing saved and nothing told"

# --- The desktop fails to show it: Qt's dialog, in the same folder. -------
portal_files_answer fail
save_screen 5
qt_dialog() { e2e_sway_views_of "$pid" | awk -F'\t' '$11 == "Save As"' | grep .; }
qt_dialog_gone() { ! qt_dialog >/dev/null; }
e2e_wait_for 20 qt_dialog >/dev/null || { cat "$out" >&2; e2e_fail "no Qt dialog after the portal's failed to show"; }
grep -qF "[save] the desktop's save dialog ended (2): Qt's dialog instead" "$out" ||
  e2e_fail "the fallback was not logged"
# Its name field has the suggested name and it opens in the last folder:
# Enter saves there.
before=$(saved_in "$picked")
sleep 1
e2e_key Return
e2e_wait_for 10 sh -c "[ \$(find '$picked' -maxdepth 1 -name '*.png' | wc -l) -gt $before ]" ||
  { cat "$out" >&2; e2e_fail "Enter in Qt's dialog saved nothing in $picked"; }
e2e_wait_for 10 qt_dialog_gone || e2e_fail "Enter did not close Qt's dialog"
echo "save 5: the portal failed to show its dialog; Qt's opened in the last folder and saved there"

e2e_alive "after the saves"
grep -q "Uncaught\|uncaught" "$out" && { cat "$out" >&2; e2e_fail "an uncaught error was logged"; }
grep -F "cannot be exported" "$out" && e2e_fail "a dialog's window could not be exported"
echo "saving through the desktop portal's file chooser works"
