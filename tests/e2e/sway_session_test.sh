# The program in a real headless sway session (sway_lib.sh), and the
# session's own parts proven first. A client of the compositor gets what the
# virtual devices send: a drag's motion while the button is held, typed
# text, clicks at logical points on a second output at scale 2; a binding
# runs its command as the session's user; grim reads that output at its
# pixel size. Then the program on Qt's wayland platform: its settings
# window is in sway's tree and answers the pointer and the keyboard, its
# StatusNotifierItem registers with the tray host stand-in with the
# outlined icon and the menu's entries; its Settings entry brings the
# closed window back, as a left click on the icon does, and Quit ends the
# program.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/sway_lib.sh"
frambo=$1
probe_image="$E2E_TOOLS/e2e_image_probe"
assets="$(dirname "$0")/../../assets"

e2e_sway_output 1280x720 1 0,0
e2e_sway_output 800x600 2 1280,0
e2e_sway_bind ctrl+shift+9 touch "$E2E_ROOT/bound"
e2e_start_dbus
e2e_start_sni_host
e2e_start_sway
[ "$(e2e_sway_outputs)" = "HEADLESS-1 0 0 1280 720 1.0
HEADLESS-2 1280 0 400 300 2.0" ] || e2e_fail "sway's outputs are $(e2e_sway_outputs)"

# --- A client of the session gets the virtual devices' input. ---
probe_out="$E2E_ROOT/probe.log"
(QT_QPA_PLATFORM=wayland exec setpriv --reuid="$E2E_SWAY_USER" --regid="$E2E_SWAY_GROUP" --clear-groups \
  "$E2E_TOOLS/e2e_pointer_probe" pattern) >"$probe_out" 2>&1 &
probe=$!
E2E_PIDS+=($probe)
# Tiled alone, without borders: the output's whole rectangle.
probe_on() { e2e_sway_views_of $probe | awk -F'\t' -v want="$1" '$6 " " $7 " " $8 " " $9 " " $10 == want' | grep -q .; }
e2e_wait_for 20 probe_on "0 0 1280 720 HEADLESS-1" ||
  { cat "$probe_out" >&2; e2e_fail "the probe client is not on HEADLESS-1 (views: $(e2e_sway_views))"; }
probe_has() { grep -Fqx -- "$1" "$probe_out"; }

e2e_drag 100 100 300 200
e2e_wait_for 5 probe_has "release 300 200" || { cat "$probe_out" >&2; e2e_fail "the drag's release did not reach the client"; }
# Between the press and the release, motion with the button held that
# moves on towards the end, and no motion without it.
awk '
  /^press/ { pressed = NR; if ($0 != "press 100 100") bad = "press at " $2 "," $3 }
  /^move/ && pressed && !released { if ($4 != "held") bad = "motion without the button: " $0
                                    if ($2 + 0 < lastx) bad = "motion back: " $0; lastx = $2 + 0; held++ }
  /^release/ { released = NR }
  END { if (!pressed) bad = "no press"; if (held < 10) bad = "only " held " motion events while held"
        if (lastx != 300) bad = bad " last held motion at x " lastx
        if (bad) { print bad; exit 1 } }' "$probe_out" >"$E2E_ROOT/drag.verdict" ||
  { cat "$probe_out" >&2; e2e_fail "the drag: $(cat "$E2E_ROOT/drag.verdict")"; }

e2e_type 'Hi, 4$'
e2e_wait_for 5 probe_has 'key $' || { cat "$probe_out" >&2; e2e_fail "the typed text did not reach the client"; }
[ "$(sed -n 's/^key //p' "$probe_out" | grep -v '^Shift$' | tr -d '\n')" = 'Hi, 4$' ] ||
  { cat "$probe_out" >&2; e2e_fail "the client got other keys than 'Hi, 4\$'"; }

# A binding: sway takes the keys and runs its command, as the session's
# user, through the relay.
e2e_key ctrl+shift+9
e2e_wait_for 5 test -e "$E2E_ROOT/bound" || e2e_fail "Ctrl+Shift+9 did not run its binding (relay: $(cat "$E2E_RELAY_LOG" 2>&1))"
[ "$(stat -c %U "$E2E_ROOT/bound")" = "$E2E_SWAY_USER" ] || e2e_fail "the binding did not run as $E2E_SWAY_USER"
grep -q "touch $E2E_ROOT/bound" "$E2E_RELAY_LOG" || e2e_fail "the relay did not log its command"

# On the second output (scale 2): a click at a logical point is that point
# in the client, and grim reads the output at 800x600 pixels, two a cell's
# logical pixel.
swaymsg "[pid=$probe] move container to output HEADLESS-2" >/dev/null
e2e_wait_for 10 probe_on "1280 0 400 300 HEADLESS-2" || e2e_fail "the probe did not move to HEADLESS-2: $(e2e_sway_views)"
sleep 0.5
: >"$probe_out"
e2e_click $((1280 + 123)) 45
e2e_wait_for 5 probe_has "release 123 45" || { cat "$probe_out" >&2; e2e_fail "a click on HEADLESS-2 did not land at 123,45"; }
e2e_grim "$E2E_ROOT/second.png" -o HEADLESS-2
cell() { printf '#%02x%02x%02x\n' $(($1 * 37 % 256)) $(($2 * 53 % 256)) $((($1 + $2) * 17 % 256)); }
expected="size 800x600
$(cell 0 0)
$(cell 1 2)
$(cell 39 29)
$(cell 12 4)"
got=$("$probe_image" "$E2E_ROOT/second.png" 1,1 21,41 799,599 241,81)
[ "$got" = "$expected" ] || e2e_fail "grim of HEADLESS-2: $(echo $got), expected $(echo $expected)"
kill $probe
echo "session: drag, typing, a binding and a scale-2 output reach a client and come back in grim"

# --- The program in the session. ---
# Its window comes up on the current output: the first one.
swaymsg focus output HEADLESS-1 >/dev/null
e2e_move 640 360
out="$E2E_ROOT/out.log"
e2e_sway_start_frambo "$frambo"
window_rect() { IFS=$'\t' read -r _ app_id _ _ floating wx wy ww wh woutput _ < <(e2e_sway_settings_window); }
window_rect
echo "settings window: ${ww}x$wh at $wx,$wy on $woutput (floating $floating, app_id $app_id)"

# The tray: the item registers with the host stand-in, shows the outlined
# icon (no panel to read on Wayland), and its menu has the entries.
e2e_wait_for 20 e2e_sni_item_up || { cat "$out" "$E2E_ROOT/sni.log" >&2; e2e_fail "no StatusNotifierItem registered"; }
e2e_sni icon "$E2E_ROOT/tray.png" || e2e_fail "the item's icon could not be read: $(e2e_sni props 2>&1)"
got=$("$E2E_TOOLS/e2e_image_diff" --tolerance 8 "$assets/tray_icon_outlined_36.png" "$E2E_ROOT/tray.png") ||
  e2e_fail "the tray icon is not the outlined one: $(echo $got) ($(e2e_sni props | grep Pixmap))"
menu=$(e2e_sni menu)
for label in "Capture area" "Set aside" "Quit"; do
  echo "$menu" | awk -F'\t' '{print $2}' | grep -q "^ *$label\( \|$\)" || e2e_fail "the tray menu has no '$label': $menu"
done
# Keys for the captures are bound in the compositor here: the menu names none.
echo "$menu" | grep -P '^\d+\tCapture area\t$' >/dev/null ||
  e2e_fail "the tray menu's Capture area names keys the program does not hold: $menu"
echo "$menu" | grep -P '^  \d+\tNothing set aside\tdisabled$' >/dev/null ||
  e2e_fail "the tray menu's shelf is not an empty submenu: $menu"
echo "tray: $(e2e_sni props | grep IconPixmap | tr '\t' ' '); menu: $(echo "$menu" | cut -f2 | paste -sd'|')"

# The pointer and the keyboard reach the window: the Settings tab opens by
# a click, its Keyboard shortcuts row by another, and Esc brings the tab
# back. A headless output draws the pointer into its frames, so it is
# parked beside the window for each picture.
[ $((wx + ww)) -le 1280 ] && [ $((wy + wh)) -le 720 ] && [ "$wx" -ge 40 ] ||
  e2e_fail "the settings window is not inside HEADLESS-1 with room beside it"
e2e_sway_open_shortcuts_page
e2e_key esc
e2e_wait_for 5 e2e_sway_shows settings || e2e_fail "Esc did not bring the Settings tab back"
e2e_alive "after the clicks and keys"

# Closing the window leaves the program in the tray; the menu's Settings
# entry brings the window back.
e2e_sway_close_settings_window
sleep 0.5
e2e_alive "after its window closed"
e2e_sni click "Settings…" || e2e_fail "the menu's Settings entry could not be clicked"
e2e_wait_for 10 e2e_sway_settings_window_up || e2e_fail "the tray menu's Settings entry did not bring the window back"

# A left click on the icon (the host's Activate) cannot open a menu at the
# icon on Wayland: it brings the settings window back instead, and no menu
# opens as a window of its own.
e2e_sway_close_settings_window
sleep 0.5
e2e_sni activate || e2e_fail "the item could not be activated"
settings_back() { e2e_sway_views_of $pid | awk -F'\t' -v w="$ww" -v h="$wh" '$8 == w && $9 == h' | grep -q .; }
e2e_wait_for 10 settings_back ||
  e2e_fail "a left click on the tray icon did not bring the ${ww}x$wh settings window back: $(e2e_sway_views_of $pid)"
sleep 0.5
views=$(e2e_sway_views_of $pid | wc -l)
[ "$views" -eq 1 ] || e2e_fail "a left click on the tray icon opened $views windows of the program: $(e2e_sway_views_of $pid)"

# Quit from the tray menu ends the program, and its item goes.
e2e_sni click Quit || e2e_fail "the menu's Quit could not be clicked"
ended() { ! kill -0 $pid 2>/dev/null; }
e2e_wait_for 20 ended || { cat "$out" >&2; e2e_fail "Quit from the tray menu did not end the program"; }
status=0
wait $pid || status=$?
[ $status -eq 0 ] || { cat "$out" >&2; e2e_fail "the program ended with status $status"; }
no_items() { [ -z "$(e2e_sni items)" ]; }
e2e_wait_for 5 no_items || e2e_fail "the item stayed registered: $(e2e_sni items)"
grep -q "Uncaught\|uncaught" "$out" && { cat "$out" >&2; e2e_fail "an uncaught error was logged"; }
echo "sway session: the program's window takes the virtual pointer and keyboard, its tray item's Quit ends it"
