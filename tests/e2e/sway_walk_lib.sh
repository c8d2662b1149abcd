# The capture walk's steps in a headless sway session, for a test that has
# sourced lib.sh and sway_lib.sh. Each step drives the real program with the
# virtual keyboard and pointer and judges it by sway's tree, grim's picture
# of the screen and wl-paste's clipboard:
#
#   walk_bind_captures "$frambo"       # before e2e_start_sway
#   walk_save_folder "$E2E_ROOT/saved" # before the program starts
#   e2e_start_dbus; e2e_start_sni_host; e2e_start_sway
#   e2e_sway_start_frambo "$frambo"
#   walk_area_copy 200 150 600 450     # Ctrl+Shift+4, area, rectangle, Ctrl+C
#   walk_screen_save HEADLESS-1        # Ctrl+Shift+3, Ctrl+S: the output's file
#   walk_set_aside HEADLESS-1          # a mark, Esc, Esc, Enter: in the shelf
#   walk_reopen_from_shelf             # the tray menu's first shelf entry
#   walk_output_copy HEADLESS-2        # a 2x output: a copy at its pixel size
#
# A step fails the test with what it saw. $pid and $out are the program's
# (e2e_sway_start_frambo).

WALK_SHELF="$XDG_DATA_HOME/Frambo/shelf"
WALK_SHOTS="$E2E_ROOT/walk"
mkdir -p "$WALK_SHOTS"
walk_diff() { "$E2E_TOOLS/e2e_image_diff" "$@"; }

# Binds Ctrl+Shift+3 (screen), 4 (area), 5 (window) and 6 (share) to the
# program's forwarding commands, as a user of a compositor without a
# global-shortcut service does.
walk_bind_captures() {
  e2e_sway_bind ctrl+shift+3 "$1" capture screen
  e2e_sway_bind ctrl+shift+4 "$1" capture area
  e2e_sway_bind ctrl+shift+5 "$1" capture window
  e2e_sway_bind ctrl+shift+6 "$1" capture share
}

# Saves go to DIR without asking: the stored settings of a user who chose a
# folder, written before the program reads them, with the further members
# MEMBERS if given ('"theme_mode": "dark"').
walk_save_folder() {
  WALK_SAVED=$1
  e2e_user_dir "$WALK_SAVED" "$XDG_DATA_HOME/Frambo"
  printf '{"save_mode": "folder", "save_folder": "%s"%s}\n' "$WALK_SAVED" "${2:+, $2}" \
    >"$XDG_DATA_HOME/Frambo/preferences.json"
  chown "$E2E_SWAY_USER:$E2E_SWAY_GROUP" "$XDG_DATA_HOME/Frambo/preferences.json"
}

# The output under a logical point: "name x y width height scale".
walk_output_at() {
  e2e_sway_outputs | awk -v px="$1" -v py="$2" 'px >= $2 && px < $2 + $4 && py >= $3 && py < $3 + $5'
}
walk_output() { e2e_sway_outputs | awk -v n="$1" '$1 == n'; }

# The overlay: a view of the program in sway's full-screen mode on an
# output's whole rectangle. Prints the output's name.
walk_overlay() {
  local outputs
  outputs=$(e2e_sway_outputs)
  e2e_sway_views_of "$pid" | while IFS=$'\t' read -r _ _ _ full _ x y w h output _; do
    if [ "$full" = 1 ] && echo "$outputs" | grep -qx "$output $x $y $w $h [0-9.]*"; then
      echo "$output"
      exit 0
    fi
  done | grep .
}
walk_overlay_up() { walk_overlay >/dev/null; }
# The overlay is on that output (wait on it: it may still be settling).
walk_overlay_is() { [ "$(walk_overlay)" = "$1" ]; }
walk_overlay_gone() { ! walk_overlay_up; }

# Presses KEYS bound to a capture and waits until the relay ran its command
# and the overlay is up; then past the overlay's intro, which takes no
# input.
walk_capture() {
  local before
  before=$(wc -l 2>/dev/null <"$E2E_RELAY_LOG" || echo 0)
  e2e_key "$1"
  e2e_wait_for 10 sh -c "[ \$(wc -l 2>/dev/null <'$E2E_RELAY_LOG' || echo 0) -gt $before ]" ||
    e2e_fail "$1: the binding did not run (sway log: $(tail -n 5 "$E2E_ROOT/sway.log"))"
  e2e_wait_for 20 walk_overlay_up || { cat "$E2E_RELAY_LOG" "$out" >&2; e2e_fail "$1 did not bring up the overlay"; }
  sleep 0.6
}

# The clipboard's PNG into FILE; fails when there is none.
walk_paste() {
  e2e_wait_for 10 sh -c 'wl-paste -t image/png >"$1" 2>/dev/null && [ -s "$1" ]' _ "$1" ||
    e2e_fail "the clipboard holds no PNG (offers: $(wl-paste -l 2>&1 | tr '\n' ' '))"
}

# Ctrl+Shift+4, an area dragged from X1,Y1 to X2,Y2 (logical, on one
# output), a rectangle in its middle half, Ctrl+C: the clipboard's PNG is
# the area at the output's pixel size, equal to grim's picture of it taken
# before everywhere but around the mark, and marked there.
walk_area_copy() {
  local x1=$1 y1=$2 x2=$3 y2=$4 name ox oy ow oh scale
  read -r name ox oy ow oh scale < <(walk_output_at "$x1" "$y1")
  [ -n "$name" ] || e2e_fail "no output under $x1,$y1"
  local w=$((x2 - x1)) h=$((y2 - y1)) s=${scale%.*}
  # A headless output draws the pointer into its frames: it waits in the
  # output's corner, outside the area, for the picture and the shortcut.
  [ "$x1" -ge $((ox + 48)) ] || [ "$y1" -ge $((oy + 48)) ] || e2e_fail "the area must leave the output's corner free"
  e2e_move $((ox + 2)) $((oy + 2))
  e2e_grim "$WALK_SHOTS/area-before.png" -s "$scale" -g "$x1,$y1 ${w}x$h"
  walk_capture ctrl+shift+4
  e2e_drag "$x1" "$y1" "$x2" "$y2"
  sleep 0.3
  e2e_key r
  e2e_drag $((x1 + w / 4)) $((y1 + h / 4)) $((x1 + 3 * w / 4)) $((y1 + 3 * h / 4))
  sleep 0.3
  e2e_key ctrl+c
  e2e_wait_for 20 walk_overlay_gone || e2e_fail "Ctrl+C did not close the overlay"
  walk_paste "$WALK_SHOTS/area-copy.png"
  # The mark's box in the picture's pixels, with room for its stroke.
  local pad=$((12 * s))
  local mark="$(((w / 4) * s - pad)),$(((h / 4) * s - pad)),$(((w / 2) * s + 2 * pad)),$(((h / 2) * s + 2 * pad))"
  local got
  got=$(walk_diff "$WALK_SHOTS/area-before.png" "$WALK_SHOTS/area-copy.png" "$mark") ||
    e2e_fail "the copied area differs from the screen outside the mark: $(echo $got)"
  walk_diff "$WALK_SHOTS/area-before.png" "$WALK_SHOTS/area-copy.png" >/dev/null &&
    e2e_fail "the copied area shows no rectangle"
  echo "area copy: ${w}x$h at $x1,$y1 on $name equals the screen outside the mark"
}

# Ctrl+Shift+3 on OUTPUT, Ctrl+S: the file saved (walk_save_folder) equals
# grim's picture of the output at its pixel size. The pointer, drawn into
# a headless output's frames, stays where it was between the two.
walk_screen_save() {
  local name=$1 x y w h scale
  read -r name x y w h scale < <(walk_output "$1")
  [ -n "$name" ] || e2e_fail "no output $1"
  _walk_to_output "$name"
  local before
  before=$(ls "$WALK_SAVED" | wc -l)
  e2e_grim "$WALK_SHOTS/screen-before.png" -o "$name"
  walk_capture ctrl+shift+3
  [ "$(walk_overlay)" = "$name" ] || e2e_fail "the overlay is on $(walk_overlay), not $name"
  e2e_key ctrl+s
  e2e_wait_for 20 walk_overlay_gone || e2e_fail "Ctrl+S did not close the overlay"
  e2e_wait_for 10 sh -c "[ \$(ls '$WALK_SAVED' | wc -l) -gt $before ]" || { cat "$out" >&2; e2e_fail "Ctrl+S saved no file in $WALK_SAVED"; }
  local file got
  file=$(ls -t "$WALK_SAVED"/* | head -n1)
  got=$(walk_diff "$WALK_SHOTS/screen-before.png" "$file") ||
    e2e_fail "the saved $file is not the screen of $name: $(echo $got)"
  echo "screen save: $file equals $name"
}

# The pointer and focus onto OUTPUT: the output the compositor treats as
# current.
_walk_to_output() {
  local name x y w h scale
  read -r name x y w h scale < <(walk_output "$1")
  swaymsg focus output "$name" >/dev/null
  e2e_move $((x + w / 2)) $((y + h / 2))
}

# Ctrl+Shift+3 on OUTPUT, a rectangle, Esc (deselects), Esc (the close
# sheet), Enter (set aside): an item in the shelf.
walk_set_aside() {
  local name x y w h scale
  read -r name x y w h scale < <(walk_output "$1")
  _walk_to_output "$name"
  local before
  before=$(ls "$WALK_SHELF"/*/item.json 2>/dev/null | wc -l || true)
  walk_capture ctrl+shift+3
  e2e_key r
  e2e_drag $((x + w / 4)) $((y + h / 4)) $((x + w / 2)) $((y + h / 2))
  sleep 0.3
  e2e_key esc
  sleep 0.3
  e2e_key esc
  sleep 0.5
  walk_overlay_up || e2e_fail "Esc with a mark closed the overlay without asking"
  e2e_key enter
  e2e_wait_for 20 walk_overlay_gone || e2e_fail "Enter on the close sheet did not close the overlay"
  e2e_wait_for 20 sh -c "[ \$(ls '$WALK_SHELF'/*/item.json 2>/dev/null | wc -l) -gt $before ]" ||
    { cat "$out" >&2; e2e_fail "nothing was set aside in the shelf"; }
  WALK_ASIDE_SIZE="${w}x$h"
  echo "set aside: a marked capture of $name is in the shelf"
}

# The tray menu's shelf ("Set aside"), its first entry: the capture set
# aside (walk_set_aside, a whole output) comes back in the overlay. The entry comes a moment after the
# shelf's files, so the menu is looked at again until it lists one.
walk_reopen_from_shelf() {
  _walk_shelf_listed() { e2e_sni menu | awk -F'\t' '/^  [0-9]/ && $3 !~ /disabled|separator/' | grep -q .; }
  e2e_wait_for 10 _walk_shelf_listed || e2e_fail "the tray menu's shelf lists nothing: $(e2e_sni menu)"
  e2e_sni click "Set aside" "#1" || e2e_fail "the shelf's first entry could not be clicked"
  e2e_wait_for 20 walk_overlay_up || { cat "$out" >&2; e2e_fail "the shelf's entry did not reopen the capture"; }
  grep -q "\[shelf\] reopen $WALK_ASIDE_SIZE on " "$out" ||
    e2e_fail "the overlay is not the capture set aside ($WALK_ASIDE_SIZE): $(grep -a '\[shelf\]' "$out")"
  sleep 0.6
  e2e_key esc
  sleep 0.5
  e2e_key enter
  e2e_wait_for 20 walk_overlay_gone || e2e_fail "the reopened capture did not close"
  echo "reopened from the tray menu's shelf"
}

# Ctrl+Shift+3 on OUTPUT (at scale 2, say), Ctrl+C: the PNG has the
# output's pixel size and its pixels.
walk_output_copy() {
  local name x y w h scale
  read -r name x y w h scale < <(walk_output "$1")
  _walk_to_output "$name"
  e2e_grim "$WALK_SHOTS/output-before.png" -o "$name"
  walk_capture ctrl+shift+3
  [ "$(walk_overlay)" = "$name" ] || e2e_fail "the overlay is on $(walk_overlay), not $name"
  e2e_key ctrl+c
  e2e_wait_for 20 walk_overlay_gone || e2e_fail "Ctrl+C did not close the overlay"
  walk_paste "$WALK_SHOTS/output-copy.png"
  local got
  got=$(walk_diff "$WALK_SHOTS/output-before.png" "$WALK_SHOTS/output-copy.png") ||
    e2e_fail "the copy of $name is not its screen at its pixel size: $(echo $got)"
  echo "output copy: $name at scale $scale, $(echo "$got" | head -n1)"
}

# --- The overlay's own walk (sway_overlay_walk_test.sh) -------------------

# A solid background on every output, so a frozen screen is told from a
# black one.
walk_backgrounds() { e2e_sway_config_line "output * bg $1 solid_color"; }

# One line of image_diff's report on two pictures: its FIELD's values.
_walk_diff_says() {
  local field=$1; shift
  { walk_diff "$@" || true; } | awk -v f="$field" '$1 == f {$1 = ""; print substr($0, 2)}'
}
# How many pixels of two pictures differ.
_walk_differing() { _walk_diff_says differ --tolerance 8 "$1" "$2"; }
_walk_pixels() { "$E2E_PYTHON" -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); w,h=struct.unpack(">II",d[16:24]); print(w*h)' "$1"; }

# Ctrl+Shift+3 on OUTPUT right after a capture elsewhere: once the pointer
# has moved over it, the overlay shows the frozen screen whole (its panels
# and the pointer aside), not black around the pointer.
walk_frozen_whole() {
  local name x y w h scale
  read -r name x y w h scale < <(walk_output "$1")
  _walk_to_output "$name"
  e2e_move $((x + 2)) $((y + 2))
  e2e_grim "$WALK_SHOTS/whole-before.png" -o "$name"
  walk_capture ctrl+shift+3
  [ "$(walk_overlay)" = "$name" ] || e2e_fail "the overlay is on $(walk_overlay), not $name"
  local step
  for step in 1 2 3 4 5 6; do e2e_move $((x + w * step / 8)) $((y + h / 3 + step)); done
  e2e_move $((x + 2)) $((y + 2))
  # The panels cover a part; a black overlay differs nearly everywhere. A
  # frame still on its way is waited for, a black one stays.
  local differ pixels
  pixels=$(_walk_pixels "$WALK_SHOTS/whole-before.png")
  _walk_whole() {
    e2e_grim "$WALK_SHOTS/whole-after.png" -o "$name"
    differ=$(_walk_differing "$WALK_SHOTS/whole-before.png" "$WALK_SHOTS/whole-after.png")
    [ -n "$differ" ] && [ "$differ" -lt $((pixels / 2)) ]
  }
  e2e_wait_for 5 _walk_whole ||
    e2e_fail "after the pointer moved, $name's overlay is not its frozen screen ($differ of $pixels pixels differ)"
  e2e_key esc
  e2e_wait_for 20 walk_overlay_gone || e2e_fail "Esc did not close the overlay on $name"
  echo "frozen whole: $name after a capture elsewhere ($differ of $pixels pixels under panels and pointer)"
}

# A program that "opens" images: it writes what it was given to FILE. Its
# desktop entry sits in the user's data folder with no type cache beside
# it, and the user's mimeapps.list makes it the default for PNG.
walk_image_viewer() {
  WALK_VIEWED=$1
  local apps="$XDG_DATA_HOME/applications"
  e2e_user_dir "$apps"
  cat >"$E2E_ROOT/viewer.sh" <<EOS
#!/bin/sh
printf '%s\n' "\$@" >>'$WALK_VIEWED'
EOS
  chmod 755 "$E2E_ROOT/viewer.sh"
  printf '[Desktop Entry]\nType=Application\nName=E2E Viewer\nExec=%s %%f\nMimeType=image/png;\n' \
    "$E2E_ROOT/viewer.sh" >"$apps/frambo-e2e-viewer.desktop"
  printf '[Default Applications]\nimage/png=frambo-e2e-viewer.desktop\n' >"$XDG_CONFIG_HOME/mimeapps.list"
  chown -R "$E2E_SWAY_USER:$E2E_SWAY_GROUP" "$apps" "$XDG_CONFIG_HOME"
}

# Ctrl+Shift+6 on HEADLESS-1, an area, a rectangle: the share capture,
# with the pointer parked in the output's corner. Leaves the picture of the
# marked overlay in $WALK_SHOTS/share-marked.png.
_walk_share_capture() {
  local x1=$1 y1=$2 x2=$3 y2=$4
  e2e_move 2 2
  walk_capture ctrl+shift+6
  e2e_drag "$x1" "$y1" "$x2" "$y2"
  sleep 0.3
  e2e_key r
  e2e_drag $(((3 * x1 + x2) / 4)) $(((3 * y1 + y2) / 4)) $(((x1 + 3 * x2) / 4)) $(((y1 + 3 * y2) / 4))
  e2e_move 2 2
  sleep 0.5
  e2e_grim "$WALK_SHOTS/share-marked.png" -o HEADLESS-1
}
_walk_chooser_up() {
  e2e_grim "$WALK_SHOTS/share-chooser.png" -o HEADLESS-1
  ! walk_diff --tolerance 8 "$WALK_SHOTS/share-marked.png" "$WALK_SHOTS/share-chooser.png" >/dev/null
}

# A share capture, Enter: the chooser comes up over the overlay, beside the
# area; Esc on it goes back to the capture, marks and all (Ctrl+C copies
# them); then Enter and Enter again on the highlighted default viewer
# starts it with the PNG, and the capture ends.
walk_share_chooser() {
  local x1=200 y1=150 x2=600 y2=450
  e2e_move 2 2
  e2e_grim "$WALK_SHOTS/share-screen.png" -s 1 -g "$x1,$y1 $((x2 - x1))x$((y2 - y1))"
  _walk_share_capture $x1 $y1 $x2 $y2
  e2e_key enter
  e2e_wait_for 10 _walk_chooser_up || { cat "$out" >&2; e2e_fail "Enter in a share capture showed no chooser"; }
  local bounds
  bounds=$(_walk_diff_says bounds --tolerance 8 "$WALK_SHOTS/share-marked.png" "$WALK_SHOTS/share-chooser.png")
  echo "share chooser: drawn at $bounds"
  e2e_key esc
  sleep 1
  walk_overlay_up || e2e_fail "Esc on the share chooser closed the capture"
  e2e_key ctrl+c
  e2e_wait_for 20 walk_overlay_gone || e2e_fail "Ctrl+C after the chooser did not close the overlay"
  walk_paste "$WALK_SHOTS/share-kept.png"
  walk_diff "$WALK_SHOTS/share-screen.png" "$WALK_SHOTS/share-kept.png" >/dev/null &&
    e2e_fail "the capture copied after Esc on the chooser lost its rectangle"
  local size
  size=$(_walk_diff_says size "$WALK_SHOTS/share-screen.png" "$WALK_SHOTS/share-kept.png")
  [ "$(echo "$size" | awk '{print ($1 == $2)}')" = 1 ] || e2e_fail "the copy after Esc is not the area: $size"
  echo "share chooser: Esc went back to the capture, and its copy has the mark"

  : >"$WALK_VIEWED"
  chown "$E2E_SWAY_USER:$E2E_SWAY_GROUP" "$WALK_VIEWED"
  _walk_share_capture $x1 $y1 $x2 $y2
  e2e_key enter
  e2e_wait_for 10 _walk_chooser_up || e2e_fail "Enter showed no chooser the second time"
  e2e_key down
  sleep 0.3
  e2e_key enter
  e2e_wait_for 20 walk_overlay_gone || e2e_fail "choosing the viewer did not end the capture"
  e2e_wait_for 10 sh -c 'grep -q "\.png$" "$1"' _ "$WALK_VIEWED" ||
    e2e_fail "the viewer found in the data folder without a type cache was not started: $(cat "$WALK_VIEWED")"
  local shared
  shared=$(tail -n1 "$WALK_VIEWED")
  [ -s "$shared" ] || e2e_fail "the viewer got $shared, which is no file"
  echo "share chooser: the default viewer (no type cache) opened $(basename "$shared")"
}

# Ctrl+Shift+4, an area, T with the pointer at one spot, a click at
# another, "Hello": the text starts at the click at once (the letters
# type, they choose no tools), with the style panel over it while it is
# typed; Enter and Ctrl+C copy it there.
walk_text_first_click() {
  local x1=200 y1=150 x2=700 y2=500
  e2e_move 2 2
  e2e_grim "$WALK_SHOTS/text-screen.png" -s 1 -g "$x1,$y1 $((x2 - x1))x$((y2 - y1))"
  walk_capture ctrl+shift+4
  e2e_drag $x1 $y1 $x2 $y2
  sleep 0.3
  e2e_move $((x1 + 60)) $((y1 + 60))
  sleep 0.2
  e2e_key t
  sleep 0.3
  local cx=$((x1 + 200)) cy=$((y1 + 200))
  e2e_click $cx $cy
  sleep 0.3
  e2e_type Hello
  e2e_move 2 2
  sleep 0.5
  local aw=$((x2 - x1)) ah=$((y2 - y1)) rx=$((cx - x1)) ry=$((cy - y1))
  e2e_grim "$WALK_SHOTS/text-typed.png" -s 1 -g "$x1,$y1 ${aw}x$ah"
  # The style panel stands above the text while it is typed: above the
  # click, away from the area's frame and handles, the overlay differs
  # from the screen.
  local bounds bx by bw bh
  bounds=$(_walk_diff_says bounds --tolerance 8 "$WALK_SHOTS/text-screen.png" "$WALK_SHOTS/text-typed.png" \
    "0,0,$aw,14" "0,$((ah - 14)),$aw,14" "0,0,14,$ah" "$((aw - 14)),0,14,$ah" "0,$((ry - 6)),$aw,$((ah - ry + 6))")
  e2e_key enter
  sleep 0.3
  e2e_key ctrl+c
  e2e_wait_for 20 walk_overlay_gone || e2e_fail "Ctrl+C did not close the overlay after the text"
  walk_paste "$WALK_SHOTS/text-copy.png"
  # The copy differs from the screen only around the click: the text.
  local got
  got=$(_walk_diff_says bounds --tolerance 8 "$WALK_SHOTS/text-screen.png" "$WALK_SHOTS/text-copy.png")
  [ "$got" != none ] && [ -n "$got" ] || e2e_fail "the first click after T started no text: the copy shows nothing typed"
  IFS=, read -r bx by bw bh <<<"$got"
  [ "$bx" -ge $((rx - 16)) ] && [ "$bx" -le $((rx + 16)) ] && [ "$by" -ge $((ry - 16)) ] && [ "$by" -le $((ry + 24)) ] ||
    e2e_fail "the text is not where the first click was ($rx,$ry): the copy differs at $got"
  [ "$bw" -ge 25 ] || e2e_fail "the copied text is too narrow for Hello ($got)"
  echo "text tool: T, a click, Hello: the text is at the click ($got)"
  IFS=, read -r bx by bw bh <<<"${bounds:-none,0,0,0}"
  [ "$bx" != none ] && [ "$bh" -ge 30 ] && [ "$by" -ge $((ry - 120)) ] ||
    e2e_fail "no style panel above the new text while it was typed (changes above it: $bounds)"
  echo "text tool: the style panel stood above the new text ($bounds)"
}

# The stored theme is dark (walk_save_folder's '"theme_mode": "dark"'): an
# area capture's toolbar and action panel on HEADLESS-1 are dark from the
# start, and Ctrl+Shift+Z in the overlay turns them light at once. They are
# probed 3 inside their ends, clear of the buttons: the toolbar hangs 12
# below the area (300,150 to 900,450) with its right end at the area's, the
# action panel stands 12 right of it with its foot at the area's.
_walk_panels_luma() {
  e2e_grim "$WALK_SHOTS/panels.png" -o HEADLESS-1
  "$E2E_TOOLS/e2e_image_probe" "$WALK_SHOTS/panels.png" 897,482 914,343 | sed -n 's/^#//p' |
    while read -r hex; do echo $(((299 * 0x${hex:0:2} + 587 * 0x${hex:2:2} + 114 * 0x${hex:4:2}) / 1000)); done |
    sort -n | sed -n '1p;$p' | tr '\n' ' '
}
_walk_panels_are() {  # dark or light: both panels
  local lo hi
  read -r lo hi < <(_walk_panels_luma)
  if [ "$1" = dark ]; then [ "${hi:-255}" -lt 80 ]; else [ "${lo:-0}" -gt 200 ]; fi
}
walk_overlay_theme() {
  _walk_to_output HEADLESS-1
  e2e_move 2 2
  walk_capture ctrl+shift+4
  e2e_drag 300 150 900 450
  e2e_move 2 2
  e2e_wait_for 5 _walk_panels_are dark ||
    e2e_fail "the overlay's panels are not dark under the stored dark theme (luma $(_walk_panels_luma))"
  e2e_key ctrl+shift+z
  e2e_wait_for 3 _walk_panels_are light ||
    e2e_fail "Ctrl+Shift+Z in the overlay did not turn its panels light (luma $(_walk_panels_luma))"
  e2e_key esc
  e2e_wait_for 20 walk_overlay_gone || e2e_fail "Esc did not close the overlay"
  echo "overlay theme: dark panels from the stored theme, light at once after Ctrl+Shift+Z"
}

# The pointer's place before it moves: area captures started with the
# pointer resting at two spots draw the crosshair there from the first
# frame: its left arm, left of the (hidden) pointer, stands out from the
# dimmed screen around it.
walk_pointer_known_at_start() {
  local name x y w h scale
  read -r name x y w h scale < <(walk_output HEADLESS-1)
  local spot cx cy arm around
  for spot in 1 2; do
    cx=$((x + 300 * spot)) cy=$((y + 150 * spot))
    e2e_move $cx $cy
    walk_capture ctrl+shift+4
    sleep 0.5
    e2e_grim "$WALK_SHOTS/resting-$spot.png" -o "$name"
    e2e_key esc
    e2e_wait_for 20 walk_overlay_gone || e2e_fail "Esc did not close the area capture"
    read -r arm around <<<"$("$E2E_TOOLS/e2e_image_probe" "$WALK_SHOTS/resting-$spot.png" \
      "$((cx - x - 8)),$((cy - y))" "$((cx - x - 40)),$((cy - y - 40))" | tr '\n' ' ')"
    [ -n "$arm" ] && [ "$arm" != "$around" ] ||
      e2e_fail "no crosshair at the resting pointer $cx,$cy before it moved ($arm, around it $around)"
  done
  echo "pointer at start: the crosshair is where the pointer rests, from the first frame"
}
