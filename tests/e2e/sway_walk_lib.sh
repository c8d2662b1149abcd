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
# folder, written before the program reads them.
walk_save_folder() {
  WALK_SAVED=$1
  e2e_user_dir "$WALK_SAVED" "$XDG_DATA_HOME/Frambo"
  printf '{"save_mode": "folder", "save_folder": "%s"}\n' "$WALK_SAVED" >"$XDG_DATA_HOME/Frambo/preferences.json"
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
