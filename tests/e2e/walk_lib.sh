# Shared steps of the settings walks: the real program on an Xvfb whose
# screen is kept in a file (-fbdir), driven with xdotool, and judged by the
# pixels over its window as a user's eyes judge it. Positions are the
# window's own (480 wide). Sourced after lib.sh.
walk_frambo=$(realpath "$1")
mkdir -p "$E2E_ROOT/fb" "$E2E_ROOT/bin" "$E2E_ROOT/shots"
# Links leave through xdg-open: this one writes down what it was given.
cat >"$E2E_ROOT/bin/xdg-open" <<SH
#!/bin/sh
echo "\$@" >>"$E2E_ROOT/opened"
SH
chmod +x "$E2E_ROOT/bin/xdg-open"
export PATH="$E2E_ROOT/bin:$PATH"
# No key repeats: on a busy machine a key held between xdotool's press and
# release would repeat, and each Esc leaves a page.
e2e_start_display 1200x800x24 -fbdir "$E2E_ROOT/fb" -ardelay 30000 || e2e_fail "Xvfb did not start"
e2e_start_dbus
out="$E2E_ROOT/out.log"

walk_start() {
  # From the home folder, where file dialogs open.
  e2e_start_in=$HOME e2e_start_frambo "$walk_frambo"
  e2e_wait_for 20 grep -qF "[permission] screen recording granted" "$out" || { cat "$out" >&2; e2e_fail "no permission answer"; }
  win=$(e2e_settings_window)
  # The reveal may show the window once more; its height follows the page.
  sleep 0.5
  settle
}

# The window's pixels: `fb digest`, `fb save NAME`, `fb box NAME` (the box,
# "x y w h", of the pixels that differ from the saved ones, or nothing;
# `fb box NAME ROW` from that row down),
# `fb png FILE`. One reader answers them all, a line each.
cat >"$E2E_ROOT/fb.py" <<'PY'
import hashlib, struct, sys, zlib
fbfile, shots = sys.argv[1:3]
def answer(x, y, w, h, what):
    data = open(fbfile, 'rb').read()
    header = struct.unpack('>25I', data[:100])
    start = header[0] + header[19] * 12  # header, then the colour map
    stride = header[12]
    rows = [data[start + (y + r) * stride + x * 4:start + (y + r) * stride + (x + w) * 4] for r in range(h)]
    size = b'%d %d' % (w, h)
    if what[0] == 'digest':
        return hashlib.sha1(size + b''.join(rows)).hexdigest()
    if what[0] == 'save':
        open(f'{shots}/{what[1]}', 'wb').write(size + b'\n' + b''.join(rows))
        return hashlib.sha1(size + b''.join(rows)).hexdigest()
    if what[0] == 'box':  # NAME [from row]
        head, _, body = open(f'{shots}/{what[1]}', 'rb').read().partition(b'\n')
        if head != size:
            return f'0 0 {w} {h}'
        xs, ys = [], []
        for r in range(int(what[2]) if len(what) > 2 else 0, h):
            a, b = rows[r], body[r * w * 4:(r + 1) * w * 4]
            if a == b: continue
            ys.append(r)
            cols = [c for c in range(w) if a[c * 4:c * 4 + 3] != b[c * 4:c * 4 + 3]]
            xs += [cols[0], cols[-1]]
        return f'{min(xs)} {min(ys)} {max(xs) - min(xs) + 1} {max(ys) - min(ys) + 1}' if ys else ''
    if what[0] == 'png':  # for a person looking into a failure
        raw = b''.join(b'\0' + bytes(v for p in range(w) for v in row[p * 4:p * 4 + 3][::-1]) for row in rows)
        chunk = lambda t, d: struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
        open(what[1], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) +
                                  chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
        return ''
for line in sys.stdin:
    words = line.split()
    print(answer(*map(int, words[:4]), words[4:]), flush=True)
PY
coproc FB { python3 -u "$E2E_ROOT/fb.py" "$E2E_ROOT/fb/Xvfb_screen0" "$E2E_ROOT/shots"; }
E2E_PIDS+=($FB_PID)
fb() {
  local geometry reply
  geometry=$(xwininfo -id "$win" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
  echo "$geometry $*" >&"${FB[1]}"
  read -r reply <&"${FB[0]}" || e2e_fail "the pixel reader ended"
  [ -z "$reply" ] || echo "$reply"
}
# With the pointer parked outside the window, so neither it nor a hover
# shows (Xvfb draws the pointer into its screen a moment after a move).
park() {
  [ "$(xdotool getmouselocation | cut -d' ' -f1-2)" = "x:0 y:0" ] && return 0
  xdotool mousemove 0 0
  sleep 0.2
}
shot() { park; fb digest; }
save() { park; fb save "$1" >"$E2E_ROOT/shots/$1.sha1"; }
is_saved() { [ "$(shot)" = "$(cat "$E2E_ROOT/shots/$1.sha1")" ]; }
changed_from() { ! is_saved "$1"; }
differs() { [ "$(shot)" != "$1" ]; }

# Waits for the window's pixels to stay still over three looks (an
# animation draws every 16 ms; a route's transition is 220 ms).
settle() {
  local last now same=0 end=$((SECONDS + 10))
  last=$(shot)
  while [ $same -lt 2 ] && [ $SECONDS -lt $end ]; do
    sleep 0.08
    now=$(shot)
    if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; last=$now; fi
  done
}

# Fails unless the window shows each TEXT, drawn at $1 pixels and weight
# $2 (e2e_shows_text).
shows_text() {
  park
  fb png "$E2E_ROOT/shots/text.png"
  e2e_shows_text all "$E2E_ROOT/shots/text.png" "$@" || e2e_fail "the window does not show: ${*:3}"
}

tap() { xdotool mousemove --window "$win" "$1" "$2" click 1; }
press() { xdotool key --window "$win" "$@"; }

# Runs "$@" and waits until the window shows something other than it did,
# then until it is still: fails as "$what did not open" otherwise.
opens() {
  local what=$1 before; shift
  before=$(shot)
  "$@"
  e2e_wait_for 10 differs "$before" || { e2e_alive "after $what"; e2e_fail "$what did not show"; }
  settle
  e2e_alive "after $what"
}
# Runs "$@" and waits for a sheet over the window as it was (a change
# alone may be the row's ink, before the sheet comes).
sheet_opens() {
  local what=$1; shift
  save before_sheet
  "$@"
  e2e_wait_for 10 sheet_over before_sheet || { e2e_alive "after $what"; e2e_fail "$what did not show over the page"; }
  settle
  e2e_alive "after $what"
}
# Runs "$@" and waits until the window looks as saved under $name again.
returns_to() {
  local name=$1 what=$2; shift 2
  "$@"
  e2e_wait_for 10 is_saved "$name" || { e2e_alive "after $what"; e2e_fail "$what did not bring back $name (changed: $(fb box "$name"))"; }
  settle
  e2e_alive "after $what"
}
# Opens with "$@" a page (or with walk_sheet, a sheet) from the view saved
# as $name, and leaves it once by each way in $leaves (commands, each back
# to $name).
walk() {
  local name=$1 what=$2 leaves=$3 leave; shift 3
  for leave in $leaves; do
    ${walk_open:-opens} "$what" "$@"
    returns_to "$name" "leaving $what by $leave" $leave
  done
}
walk_sheet() { walk_open=sheet_opens walk "$@"; }
# A sheet over the view saved as $1: its barrier dims the whole window,
# from the top edge down.
sheet_over() {
  local box
  box=($(fb box "$1"))
  [ ${#box[@]} = 4 ] && [ "${box[1]}" -le 2 ] && [ "${box[2]}" -ge 470 ]
}
# Keys and text for another window of the program (a dialog), found again
# for each try: a window found as it maps may be replaced before the keys,
# and on a loaded machine its successor can take seconds to map.
to_window() {  # finder, then xdotool's command and arguments
  local finder=$1 try w; shift
  for try in $(seq 20); do
    w=$($finder) && [ -n "$w" ] && xdotool "$1" --window "$w" "${@:2}" 2>/dev/null && return 0
    sleep 0.3
  done
  e2e_fail "no window for $*"
}
back() { tap 20 28; }
escape() { press Escape; }
# A bottom sheet's round close button, at the start of its header.
close_sheet() { tap 38 $(($(xwininfo -id "$win" | awk '/Height:/ {print $2}') - 254)); }

# A toast after "$@", told from the page by its pixels: a pill centred
# near the window's bottom edge, there in a picture taken in the seconds
# after the action and gone once the window is still again, whatever else
# the action changed. Sets toast_width to the pill's widest (a longer
# message, a wider pill).
toast_after() {
  local what=$1 before h i box best=0 end; shift
  before=$(shot)
  "$@"
  e2e_wait_for 10 differs "$before" || { e2e_alive "after $what"; e2e_fail "nothing showed after $what"; }
  end=$((SECONDS + 5))
  for ((i = 0; SECONDS < end; i++)); do
    save "toast$i"
    sleep 0.1
  done
  settle
  h=$(xwininfo -id "$win" | awk '/Height:/ {print $2}')
  while ((i-- > 0)); do
    box=($(fb box "toast$i" $((h - 120))))
    [ ${#box[@]} = 4 ] || continue
    local centre=$((box[0] + box[2] / 2))
    if [ "${box[2]}" -gt 30 ] && [ "${box[2]}" -lt 400 ] && [ $((centre - 240)) -le 4 ] && [ $((240 - centre)) -le 4 ] &&
      [ "${box[2]}" -gt "$best" ]; then
      best=${box[2]}
    fi
  done
  [ "$best" -gt 0 ] || e2e_fail "no toast after $what (a pill centred near the bottom edge, then gone)"
  e2e_alive "after $what"
  toast_width=$best
}

walk_end() {
  e2e_alive "at the end"
  # walk_expected_uncaught: the text of the one uncaught error a walk
  # brings about on purpose.
  local unexpected
  unexpected=$(grep "Uncaught\|uncaught" "$out" || true)
  [ -z "${walk_expected_uncaught:-}" ] || unexpected=$(grep -vF -- "$walk_expected_uncaught" <<<"$unexpected" || true)
  [ -z "$unexpected" ] || { cat "$out" >&2; e2e_fail "an uncaught error was logged"; }
  grep -q "ERROR: AddressSanitizer\|runtime error:" "$out" && { cat "$out" >&2; e2e_fail "a sanitizer reported an error"; }
  return 0
}
# WALK_SHOTS=DIR keeps a picture of the window as a walk fails.
if [ -n "${WALK_SHOTS:-}" ]; then
  e2e_fail() {
    mkdir -p "$WALK_SHOTS"
    fb png "$WALK_SHOTS/failed.png" 2>/dev/null || true
    echo "FAIL: $*" >&2
    exit 1
  }
fi
