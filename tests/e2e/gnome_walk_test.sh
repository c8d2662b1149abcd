# A new user's walk on GNOME: a real headless GNOME Shell 43 session
# (gnome_lib.sh) with Debian's own xdg-desktop-portal and GNOME's backends,
# walked with the shell's remote-desktop input and judged by the shell's
# own screenshots, the clipboard and the files. The program starts and
# shows its settings window (GNOME has no tray); the first screen capture
# brings the shell's "allow screenshots?" question, a click on Allow brings
# the overlay, whose picture is what was on screen; an area dragged and
# copied is on the clipboard as that area's PNG, and a copy of noise many
# times a pipe's size reaches the shell, wl-paste and an X11 program whole
# (the shell runs XWayland here; GNOME_X11= turns it off); Ctrl+drag with
# a drawing tool picks a mark and moves it (Super+drag is the shell's); a
# custom GNOME shortcut bound to `frambo capture area` opens the overlay.
# A window capture takes the whole output; Ctrl+S with no save folder
# saves through GNOME's file chooser into Pictures; the Permission row's switch on a remembered "no"
# has the desktop ask again while the program keeps answering. Steps whose
# behaviour is still to come are named and skipped with their reason
# (GNOME_WALK_PENDING="STEP ..." or "all" runs them); GNOME_WALK_MEASURE=N
# times N screen captures against the shell's own screenshot and prints the
# medians.
source "$(dirname "$0")/lib.sh"
# X11 programs on the desktop read the clipboard through XWayland.
: "${GNOME_X11=1}"
source "$(dirname "$0")/gnome_lib.sh"
gnome_require
source "$(dirname "$0")/portal_lib.sh"
frambo=$1
diff_tool="$E2E_TOOLS/e2e_image_diff"
probe="$E2E_TOOLS/e2e_image_probe"
out="$E2E_ROOT/out.log"
shots="$E2E_ROOT/shots"
e2e_user_dir "$shots"

# STEP REASON: skipped unless GNOME_WALK_PENDING names it ("all" for all).
pending() {
  if [ "${GNOME_WALK_PENDING:-}" = all ] || [[ " ${GNOME_WALK_PENDING:-} " == *" $1 "* ]]; then
    echo "--- $1 (pending: $2)"
    "$1"
  else
    echo "PENDING, skipped: $1: $2"
  fi
}
step() { echo "--- $1 (at ${SECONDS}s)"; "$1"; }

gnome_start
gnome_start_portal
gnome_install_entry "$frambo"
# The user binds a capture in Settings → Keyboard → Custom Shortcuts, which
# writes these keys; gsd-media-keys runs the command.
keys=/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/
gsettings set org.gnome.settings-daemon.plugins.media-keys custom-keybindings "['$keys']"
gsettings set "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:$keys" name "Capture area"
gsettings set "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:$keys" command "$frambo capture area"
gsettings set "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:$keys" binding "<Control><Shift>4"
# The user's Pictures folder, as xdg-user-dirs makes it at login.
e2e_user_dir "$HOME/Pictures"
echo 'XDG_PICTURES_DIR="$HOME/Pictures"' >"$XDG_CONFIG_HOME/user-dirs.dirs"
chown "$E2E_GNOME_USER" "$XDG_CONFIG_HOME/user-dirs.dirs"

# GNOME draws no frames for Wayland windows: Qt draws its own, a 3-point
# border and a 28-point title bar, around the window's own points.
WINDOW_LEFT=3 WINDOW_TOP=31
# The pointer rests on the bare desktop, left of the window.
park_x=300 park_y=700
# The overlay is up while the screen differs from the picture taken before
# the capture below the top bar, outside the settings window (which the
# capture may take down): its frame, its labels, its toolbar, its marks
# beside the pointer lie over the frozen picture.
overlay_up() { ! overlay_gone; }
overlay_gone() {
  gnome_shot "$shots/now.png" >/dev/null
  "$diff_tool" "$shots/now.png" "$shots/ref.png" "$GNOME_PANEL" "$GNOME_WINDOW" >"$shots/now.diff"
}
# What the overlay of a whole-screen selection draws over its picture: the
# selection's frame along the edges, the size label at the top left, the
# toolbar at the bottom right.
screen_selection_marks="0,0,12,$GNOME_HEIGHT $((GNOME_WIDTH - 12)),0,12,$GNOME_HEIGHT 0,$((GNOME_HEIGHT - 12)),$GNOME_WIDTH,12"
screen_selection_marks+=" 0,0,200,70 $((GNOME_WIDTH - 564)),$((GNOME_HEIGHT - 244)),564,244"
# The size label's part below the top bar: it shows once the overlay of a
# screen capture is up.
size_label="0 32 200 38"
# Runs a command of the program's (a forwarding one: a copy runs) as the
# session's user; its output goes to $out.
frambo_cmd() { e2e_as_user "$frambo" "$@" >>"$out" 2>&1; }
logged() { grep -cF -- "$1" "$out" || true; }
# Waits until the log has more lines with TEXT than COUNT.
more_logged() { e2e_wait_for 20 sh -c '[ "$(grep -cF -- "$1" "$2")" -gt "$3" ]' _ "$1" "$out" "$2"; }
area_selected() {  # capture area, then the selection dragged from X0 Y0 to X1 Y1
  frambo_cmd capture area
  e2e_wait_for 30 overlay_up || { cat "$out" >&2; e2e_fail "capture area brought up no overlay"; }
  gnome_drag "$@"
  gnome_settled || e2e_fail "the overlay did not settle after the drag"
}
reference() {  # the screen as it is: $shots/ref.png
  gnome_move $park_x $park_y
  gnome_shot "$shots/ref.png" >/dev/null
}
# The shell's modal dialog (the portal's question) is up: the desktop is
# dimmed behind it. Small pictures: the portal gives up on its question
# after 25 s, and a busy machine makes a screenshot of the screen slow.
dialog_up() {
  gnome_shot "$shots/dim.png" 40 1000 1 1 >/dev/null
  [ "$("$probe" "$shots/dim.png" 0,0 | tail -n1)" != "$("$probe" "$GNOME_BACKGROUND" 40,1000 | tail -n1)" ]
}

# The shell's question, laid out for our program (which the portal names
# "An application") on this monitor: Deny on the left with the focus (so
# Enter would deny), Allow on the right; a click on Allow's label.
allow_x=1081 allow_y=645
allow() {
  local label
  gnome_shot "$shots/allow.png" $((allow_x - 80)) $allow_y 81 1 >/dev/null
  label=$("$probe" "$shots/allow.png" 80,0 0,0 | tail -n +2 | paste -sd' ')
  [ "$label" = "#fefefe #525252" ] || e2e_fail "no Allow button at $allow_x,$allow_y of the question (pixels $label)"
  # The shell's button takes a click once it has seen the pointer come in
  # (it lights up).
  gnome_move $allow_x $allow_y
  _allow_lit() {
    gnome_shot "$shots/allow.png" $((allow_x - 80)) $allow_y 1 1 >/dev/null
    [ "$("$probe" "$shots/allow.png" 0,0 | tail -n1)" != "#525252" ]
  }
  e2e_wait_for 10 _allow_lit || e2e_fail "the Allow button did not light up under the pointer"
  gnome_click $allow_x $allow_y
}

start_program() {
  # Started from the menu, a program's folder is /, which it cannot write.
  e2e_start_in=/ gnome_start_frambo "$frambo"
  grep -qF "[capture] screen capture through the desktop portal's Screenshot" "$out" ||
    { cat "$out" >&2; e2e_fail "the program does not capture through the portal"; }
  echo "the settings window is up at $GNOME_WINDOW"
}

first_capture() {
  reference
  frambo_cmd capture screen &
  E2E_PIDS+=($!)
  e2e_wait_for 30 dialog_up || { cat "$out" >&2; e2e_fail "the portal did not ask to allow screenshots"; }
  allow
  gnome_move $park_x $park_y
  _overlay_after_question() { ! dialog_up && overlay_up; }
  e2e_wait_for 30 _overlay_after_question || { cat "$out" >&2; e2e_fail "Allow brought up no overlay"; }
  [ "$(portal_store_get)" = yes ] || e2e_fail "the portal did not remember the answer: '$(portal_store_get)'"
  # The overlay's picture, once it has faded in, is what was on screen,
  # everywhere but the top bar (its clock), the settings window (the
  # capture takes it down first) and the overlay's own marks.
  _shows_screen() {
    gnome_shot "$shots/overlay.png" >/dev/null
    # shellcheck disable=SC2086
    "$diff_tool" "$shots/overlay.png" "$shots/ref.png" "$GNOME_PANEL" "$GNOME_WINDOW" $screen_selection_marks \
      >"$shots/overlay.diff"
  }
  e2e_wait_for 10 _shows_screen ||
    e2e_fail "the overlay does not show what was on screen: $(cat "$shots/overlay.diff" | tr '\n' ' ')"
  gnome_key Escape
  e2e_wait_for 20 overlay_gone || e2e_fail "Esc did not close the overlay"
  echo "first capture: asked, allowed, the overlay showed the screen, Esc closed it"
}

area_copy() {
  reference
  gnome_shot "$shots/area-ref.png" 100 200 400 300 >/dev/null
  area_selected 100 200 500 500
  gnome_key ctrl+c
  gnome_move $park_x $park_y
  e2e_wait_for 20 overlay_gone || e2e_fail "Ctrl+C did not close the overlay"
  clip_png "$shots/area-copy.png"
  local got
  got=$("$diff_tool" "$shots/area-copy.png" "$shots/area-ref.png") ||
    e2e_fail "the copied area is not the screen's: $(echo $got)"
  echo "area copy: the clipboard's PNG is the 400x300 area of the screen"
}
# The pick modifier is Ctrl, which the shell leaves to the program (it
# moves windows on Super+drag): with the rectangle tool, a drag draws a
# rectangle; Ctrl+drag from its edge picks it and moves it. The copy is the
# screen's area with the one rectangle at its new place only, where a
# drag that drew instead would leave the first one where it was.
ctrl_pick() {
  reference
  gnome_shot "$shots/pick-ref.png" 100 200 400 300 >/dev/null
  area_selected 100 200 500 500
  gnome_key r
  gnome_drag 150 250 250 330
  gnome_settled || e2e_fail "the overlay did not settle after the rectangle"
  # The new mark is selected: Esc leaves it unselected, the tool still the
  # rectangle's.
  gnome_key Escape
  gnome_settled || e2e_fail "the overlay did not settle after Esc"
  gnome_holding ctrl gnome_drag 150 290 330 310
  gnome_settled || e2e_fail "the overlay did not settle after the Ctrl+drag"
  gnome_key ctrl+c
  gnome_move $park_x $park_y
  e2e_wait_for 20 overlay_gone || e2e_fail "Ctrl+C did not close the overlay"
  clip_png "$shots/pick-copy.png"
  # In the copy's pixels the rectangle spans 230,70 to 330,150 now; its
  # line reaches a few pixels beyond.
  local bounds x y w h
  # The tool ends with 1 where the pictures differ, as they must.
  bounds=$("$diff_tool" "$shots/pick-copy.png" "$shots/pick-ref.png" | awk '$1 == "bounds" {print $2}' || true)
  IFS=, read -r x y w h <<<"$bounds"
  [ -n "$h" ] || e2e_fail "the copy holds no rectangle (bounds $bounds)"
  [ "$x" -ge 222 ] && [ "$y" -ge 62 ] && [ $((x + w)) -le 338 ] && [ $((y + h)) -le 158 ] &&
    [ "$w" -ge 96 ] && [ "$h" -ge 76 ] ||
    e2e_fail "the copy's marks are at $bounds, not one rectangle moved to 230,70-330,150 by Ctrl+drag"
  echo "Ctrl+drag with the rectangle tool picked the rectangle and moved it (copy's mark at $bounds)"
}

clip_png() {  # the clipboard's PNG into FILE, whole
  _clip_has_png() { gnome_clip_types | tr , '\n' | grep -qx image/png; }
  e2e_wait_for 10 _clip_has_png || e2e_fail "the clipboard holds no PNG (types: $(gnome_clip_types))"
  gnome_clip image/png "$1"
  [ -s "$1" ] || e2e_fail "the clipboard's PNG is empty"
  [ "$(tail -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 49454e44ae426082 ] ||
    e2e_fail "the clipboard's PNG came cut short ($(stat -c %s "$1") bytes)"
}
# Other readers of the same copy get the same bytes: wl-paste (a Wayland
# client of its own) and, where the shell runs XWayland, an X11 program.
clip_same_elsewhere() {
  local png=$1
  e2e_as_user timeout 20 wl-paste -n -t image/png >"$png.wl" 2>"$E2E_ROOT/wl-paste.log" ||
    e2e_fail "wl-paste read no PNG: $(cat "$E2E_ROOT/wl-paste.log")"
  cmp -s "$png" "$png.wl" || e2e_fail "wl-paste got $(stat -c %s "$png.wl") bytes, not the $(stat -c %s "$png") the shell read"
  echo "wl-paste: the same $(stat -c %s "$png") bytes"
  [ -n "${GNOME_X11_DISPLAY:-}" ] || return 0
  DISPLAY=$GNOME_X11_DISPLAY XAUTHORITY=$GNOME_X11_AUTH e2e_as_user timeout 20 xclip -selection clipboard -t image/png -o \
    >"$png.x11" 2>"$E2E_ROOT/xclip.log" || e2e_fail "xclip read no PNG through XWayland: $(cat "$E2E_ROOT/xclip.log")"
  cmp -s "$png" "$png.x11" || e2e_fail "xclip got $(stat -c %s "$png.x11") bytes, not the $(stat -c %s "$png") the shell read"
  echo "xclip through XWayland: the same $(stat -c %s "$png") bytes"
}

custom_shortcut() {
  reference
  gnome_key ctrl+shift+4
  e2e_wait_for 30 overlay_up || { cat "$out" "$E2E_ROOT/media-keys.log" >&2; e2e_fail "the custom shortcut brought up no overlay"; }
  gnome_key Escape
  e2e_wait_for 20 overlay_gone || e2e_fail "Esc did not close the shortcut's overlay"
  echo "custom shortcut: Ctrl+Shift+4 ran capture area, the overlay came"
}

# GNOME tells no focused window: the capture starts from the whole output,
# which Ctrl+C copies at once.
window_capture() {
  reference
  frambo_cmd capture window
  e2e_wait_for 30 overlay_up || { cat "$out" >&2; e2e_fail "capture window brought up no overlay"; }
  gnome_settled || e2e_fail "the overlay did not settle"
  gnome_key ctrl+c
  e2e_wait_for 20 overlay_gone || e2e_fail "Ctrl+C did not close the window capture's overlay"
  clip_png "$shots/window-copy.png"
  clip_same_elsewhere "$shots/window-copy.png"
  local got
  got=$("$diff_tool" "$shots/window-copy.png" "$shots/ref.png" "$GNOME_PANEL" "$GNOME_WINDOW") ||
    e2e_fail "the window capture's copy ($(stat -c %s "$shots/window-copy.png") bytes) is not the whole output: $(echo $got)"
  echo "window capture: the whole output selected and copied"
}

# A copy of noise, its PNG many times what a pipe holds: the shell's own
# read (whose pipe does not block), wl-paste and an X11 program through
# XWayland get it whole, with the area's pixels.
large_copy() {
  gnome_background 2
  reference
  gnome_shot "$shots/noise-ref.png" 100 200 600 400 >/dev/null
  area_selected 100 200 700 600
  gnome_key ctrl+c
  gnome_move $park_x $park_y
  e2e_wait_for 20 overlay_gone || e2e_fail "Ctrl+C did not close the overlay"
  clip_png "$shots/noise-copy.png"
  local size got
  size=$(stat -c %s "$shots/noise-copy.png")
  [ "$size" -gt $((512 * 1024)) ] || e2e_fail "the copy of noise is only $size bytes"
  got=$("$diff_tool" "$shots/noise-copy.png" "$shots/noise-ref.png") ||
    e2e_fail "the large copy is not the screen's area: $(echo $got)"
  clip_same_elsewhere "$shots/noise-copy.png"
  gnome_background 0
  echo "large copy: a whole $size-byte PNG of the 600x400 area"
}

# Ctrl+S with no save folder: GNOME's file chooser (the portal's), in the
# Pictures folder with the suggested name; Enter saves the area there.
save_dialog() {
  reference
  gnome_shot "$shots/save-ref.png" 100 200 400 300 >/dev/null
  area_selected 100 200 500 500
  gnome_key ctrl+s
  _chooser_asked() { grep -q "SaveFile" "$E2E_ROOT/portal.log" "$E2E_ROOT/portal-gnome.log"; }
  e2e_wait_for 20 _chooser_asked || { cat "$out" >&2; e2e_fail "Ctrl+S did not open the desktop's file chooser"; }
  # The overlay closed before the chooser was asked for: the chooser is up
  # once the screen differs from the desktop again, and takes keys once it
  # has stopped drawing itself.
  gnome_move $park_x $park_y
  e2e_wait_for 30 overlay_up || { cat "$out" >&2; e2e_fail "the file chooser did not come on screen"; }
  gnome_settled || e2e_fail "the file chooser did not settle"
  gnome_key Return
  _saved() { ls "$HOME/Pictures"/*.png >/dev/null 2>&1; }
  e2e_wait_for 20 _saved || { cat "$out" >&2; e2e_fail "nothing was saved in Pictures"; }
  local file got
  file=$(ls "$HOME/Pictures"/*.png | head -n1)
  got=$("$diff_tool" "$file" "$shots/save-ref.png") || e2e_fail "the saved $file is not the area: $(echo $got)"
  echo "save dialog: GNOME's chooser saved $(basename "$file") in Pictures"
}

# The Permission row's switch where the desktop remembers "no": the program
# forgets its own no and the portal asks again. While the shell's question
# is up the program keeps answering (its window, its commands); Allow turns
# the row.
permission_switch() {
  local denied granted
  denied=$(logged "[permission] screen recording granted=false")
  granted=$(logged "[permission] screen recording granted=true")
  portal_store_set no
  more_logged "[permission] screen recording granted=false" "$denied" ||
    { cat "$out" >&2; e2e_fail "the program did not see the remembered no"; }
  frambo_cmd settings
  e2e_wait_for 30 gnome_settings_window_up || e2e_fail "settings showed no window"
  local wx wy
  IFS=, read -r wx wy _ <<<"$GNOME_WINDOW"
  # The Settings tab, then the row's switch (the row of a refusal is taller).
  local sx=$((wx + WINDOW_LEFT + 432)) sy=$((wy + WINDOW_TOP + 127))
  # The window may come back on the Settings page already (the row of a
  # refusal); a click on its tab keeps it there.
  gnome_move $((wx + WINDOW_LEFT + 270)) $((wy + WINDOW_TOP + 30))
  gnome_click $((wx + WINDOW_LEFT + 281)) $((wy + WINDOW_TOP + 36))
  gnome_settled $((sx - 30)) $((sy - 20)) 60 40 || e2e_fail "the Settings page did not settle"
  gnome_click $sx $sy
  gnome_move $park_x $park_y
  e2e_wait_for 30 dialog_up || { cat "$out" >&2; e2e_fail "the switch did not have the desktop ask"; }
  # Soon: the portal gives up on its own question after 25 s.
  timeout 5 setpriv --reuid="$E2E_GNOME_USER" --regid="$E2E_GNOME_GROUP" --clear-groups \
    "$frambo" settings >>"$out" 2>&1 ||
    e2e_fail "the program did not answer 'settings' within 5 s while the desktop asked"
  dialog_up || e2e_fail "the question went away on its own"
  allow
  _granted() { [ "$(portal_store_get)" = yes ]; }
  e2e_wait_for 20 _granted || e2e_fail "Allow on the switch's question stored '$(portal_store_get)'"
  more_logged "[permission] screen recording granted=true" "$granted" ||
    { cat "$out" >&2; e2e_fail "the row did not turn after Allow"; }
  echo "permission switch: the remembered no forgotten, asked, the program answering meanwhile, allowed"
}

# From `frambo capture screen` to the overlay on screen, against the shell's
# own screenshot of the screen; medians of GNOME_WALK_MEASURE runs.
measure() {
  local n=$GNOME_WALK_MEASURE i ours=() shell=() log="$E2E_ROOT/timed.log"
  touch "$log" && chown "$E2E_GNOME_USER" "$log"
  reference
  for i in $(seq 1 "$n"); do
    # shellcheck disable=SC2086
    ours+=("$(gnome_timed $size_label "$log" "$frambo" capture screen)")
    # Past the overlay's fade-in, which takes no keys.
    e2e_wait_for 20 overlay_up || e2e_fail "the timed capture brought up no overlay"
    gnome_settled || e2e_fail "the overlay did not settle"
    gnome_key Escape
    e2e_wait_for 20 overlay_gone || e2e_fail "Esc did not close the overlay"
    gnome_settled && overlay_gone || e2e_fail "the overlay came back"
    shell+=("$(gnome_shot "$shots/timed.png")")
  done
  median() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
  echo "measured: capture screen to the overlay on screen, median $(median "${ours[@]}") ms (${ours[*]});" \
       "org.gnome.Shell.Screenshot of the screen, median $(median "${shell[@]}") ms (${shell[*]})"
}

step start_program
step first_capture
step area_copy
step ctrl_pick
step custom_shortcut
step window_capture
step large_copy
step save_dialog
step permission_switch
[ "${GNOME_WALK_MEASURE:-0}" -gt 0 ] && step measure
e2e_alive "after the walk"
grep -q "Uncaught\|uncaught" "$out" && { cat "$out" >&2; e2e_fail "an uncaught error was logged"; }
echo "GNOME walk: window, permission asked and allowed, overlay, area copy, Ctrl pick, custom shortcut, window capture, large copy, save dialog, permission switch"
