# A real headless Wayland session for the end-to-end tests, sourced after
# lib.sh: sway with outputs and bindings of the test's own, a virtual
# keyboard and pointer plugged into its seat, a private session bus, and a
# tray host stand-in. Torn down with the rest by lib.sh's exit trap.
#
# Who runs what. sway refuses to run as root, so it runs as an unprivileged
# user; what its bindings exec runs as that user too. A real session has one
# user for all, so the program under test runs as that same user
# (e2e_as_user), and with it the session bus and every client of it (a bus
# takes connections from its own user only): the tray stand-in, dbus-send.
# The test's folders ($E2E_ROOT: home, runtime, temporary, sanitizer logs)
# belong to that user; a folder the test makes later for the program to
# write into is made with e2e_user_dir. Root may use the compositor's
# sockets as they are: swaymsg, grim, wl-paste and the input tool run as the
# test itself.
#
# A test:
#   source lib.sh; source sway_lib.sh     # with the script's arguments
#   e2e_sway_output 1280x720 1 0,0      # HEADLESS-1, HEADLESS-2, ... in order
#   e2e_sway_output 800x600 2 1280,0    # a second output, scale 2 (logical 400x300)
#   e2e_sway_bind ctrl+shift+4 "$frambo" capture area   # through the relay
#   e2e_start_dbus                       # the bus, as the session's user
#   e2e_start_sni_host                   # before the program: Qt looks once
#   e2e_start_sway                       # sway, outputs, keyboard and pointer
#   e2e_sway_start_frambo "$frambo"      # $pid, $out; waits for the settings window
#   e2e_key ctrl+shift+4; e2e_drag 100 100 300 200; e2e_type hello
#   e2e_sway_views; e2e_grim "$E2E_ROOT/a.png" -s 1 -g "100,100 200x100"
#   e2e_sni click Quit
# e2e_sway_create_output adds an output to a running session.
# Reading the screen back: a headless output draws the pointer into its
# frames, so grim's pictures show it where it is (park it, e2e_move, away
# from what is compared); grim scales an area to the largest output scale
# unless told -s.

# The session's user and group. It needs an entry in the user list (the
# bus asks for its groups). A program of another build that this user
# starts outside the tests ends the test's program by the single-copy rule:
# such a session picks another user.
E2E_SWAY_USER=${E2E_SWAY_USER:-nobody}
E2E_SWAY_GROUP=${E2E_SWAY_GROUP:-$(id -gn "$E2E_SWAY_USER")}
E2E_SWAY_OUTPUTS=()  # "WxH SCALE X,Y"
E2E_SWAY_LINES=()    # further configuration lines
E2E_SWAY_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# The build's test tools: E2E_TOOLS (lib.sh).
E2E_RELAY_LOG="$E2E_ROOT/relay.log"
# The system's python, which has the D-Bus bindings.
E2E_PYTHON=/usr/bin/python3

e2e_as_user() { setpriv --reuid="$E2E_SWAY_USER" --regid="$E2E_SWAY_GROUP" --clear-groups "$@"; }
e2e_user_dir() { mkdir -p "$@" && chown "$E2E_SWAY_USER:$E2E_SWAY_GROUP" "$@"; }
chown -R "$E2E_SWAY_USER:$E2E_SWAY_GROUP" "$E2E_ROOT"

# lib.sh's e2e_start_dbus starts the bus, and asks it what it would start;
# here the bus is the session user's, and takes calls from that user only.
dbus-daemon() { e2e_as_user dbus-daemon "$@"; }
dbus-send() { e2e_as_user dbus-send "$@"; }

# Qt's wayland platform leaks at exit, whatever the program (see the file).
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$E2E_SWAY_HERE/wayland_leaks.supp:print_suppressions=0"

# A Wayland session as sway's own session sets it; no X server to reach.
unset DISPLAY
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway
export SWAYSOCK="$XDG_RUNTIME_DIR/sway-ipc.sock"

# The next output, at start: "WxH SCALE X,Y" (logical position).
e2e_sway_output() { E2E_SWAY_OUTPUTS+=("$1 $2 $3"); }
# A binding, at start: the keys run the command through the relay, which
# logs it ("$E2E_RELAY_LOG": the command a line, then its output).
e2e_sway_bind() {
  local keys=$1; shift
  E2E_SWAY_LINES+=("bindsym $keys exec $E2E_ROOT/relay $(printf '%q ' "$@")")
}
e2e_sway_config_line() { E2E_SWAY_LINES+=("$*"); }

_e2e_sway_output_line() {  # name "WxH SCALE X,Y"
  local size scale at
  read -r size scale at <<<"$2"
  echo "output $1 resolution $size scale $scale position ${at/,/ }"
}

_e2e_sway_config() {
  local i=1 spec line
  cat <<EOF
xwayland disable
default_border none
default_floating_border none
focus_follows_mouse no
font pango:DejaVu Sans 10
EOF
  # No key repeats: a client on a loaded machine that reads a key's release
  # late would repeat the key (Esc twice closes more than one level). A test
  # of holding a key sets a rate with e2e_sway_config_line.
  echo "input type:keyboard repeat_rate 0"

  for spec in "${E2E_SWAY_OUTPUTS[@]}"; do
    _e2e_sway_output_line "HEADLESS-$i" "$spec"
    i=$((i + 1))
  done
  for line in "${E2E_SWAY_LINES[@]}"; do echo "$line"; done
}

_e2e_sway_outputs_up() {
  [ "$(swaymsg -t get_outputs -r 2>/dev/null | "$E2E_PYTHON" -c 'import json,sys; print(len(json.load(sys.stdin)))' 2>/dev/null)" = "$1" ]
}

# Starts sway with the outputs and bindings declared so far (one 1280x720
# output if none), exports WAYLAND_DISPLAY and SWAYSOCK, and plugs in the
# keyboard and pointer. Call after e2e_start_dbus, so that what sway execs
# has the bus.
e2e_start_sway() {
  [ ${#E2E_SWAY_OUTPUTS[@]} -gt 0 ] || e2e_sway_output 1280x720 1 0,0
  cat >"$E2E_ROOT/relay" <<EOF
#!/bin/sh
echo "\$*" >>"$E2E_RELAY_LOG"
exec "\$@" >>"$E2E_RELAY_LOG" 2>&1
EOF
  chmod 755 "$E2E_ROOT/relay"
  _e2e_sway_config >"$E2E_ROOT/sway.config"
  # What sway execs (the bindings' commands) runs in English, like the
  # program the test starts.
  (cd "$E2E_ROOT" && LANG=en_US.UTF-8 LANGUAGE=en WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    WLR_HEADLESS_OUTPUTS=${#E2E_SWAY_OUTPUTS[@]} exec setpriv --reuid="$E2E_SWAY_USER" --regid="$E2E_SWAY_GROUP" \
    --clear-groups sway -c "$E2E_ROOT/sway.config") >"$E2E_ROOT/sway.log" 2>&1 &
  E2E_PIDS+=($!)
  E2E_SWAY_PID=$!
  e2e_wait_for 20 _e2e_sway_outputs_up ${#E2E_SWAY_OUTPUTS[@]} ||
    { cat "$E2E_ROOT/sway.log" >&2; e2e_fail "sway did not start with ${#E2E_SWAY_OUTPUTS[@]} outputs"; }
  local socket
  socket=$(cd "$XDG_RUNTIME_DIR" && ls wayland-* | grep -v '\.lock$' | head -n1)
  [ -n "$socket" ] || e2e_fail "sway made no Wayland socket"
  export WAYLAND_DISPLAY=$socket
  e2e_start_input
}

# Adds an output to the running session ("WxH SCALE X,Y") and waits for it;
# prints its name.
e2e_sway_create_output() {
  local count name
  count=$(swaymsg -t get_outputs -r | "$E2E_PYTHON" -c 'import json,sys; print(len(json.load(sys.stdin)))')
  # Headless outputs are numbered on from the ones made so far.
  name="HEADLESS-$((count + 1))"
  swaymsg "$(_e2e_sway_output_line "$name" "$1")" >/dev/null
  swaymsg create_output >/dev/null
  e2e_wait_for 10 _e2e_sway_outputs_up $((count + 1)) || e2e_fail "sway did not add $name"
  e2e_input_layout
  echo "$name"
}

# Outputs as "name x y width height scale" (logical geometry), a line each.
e2e_sway_outputs() {
  swaymsg -t get_outputs -r | "$E2E_PYTHON" -c '
import json, signal, sys
signal.signal(signal.SIGPIPE, signal.SIG_DFL)
for o in json.load(sys.stdin):
    r = o["rect"]
    print(o["name"], r["x"], r["y"], r["width"], r["height"], o["scale"])'
}

# The windows (views) in sway's tree, a line each, tab-separated:
# pid, app_id, focused (0/1), fullscreen (0/1), floating (0/1), x, y, width,
# height (logical), output, title.
e2e_sway_views() {
  swaymsg -t get_tree -r | "$E2E_PYTHON" -c '
import json, signal, sys
signal.signal(signal.SIGPIPE, signal.SIG_DFL)  # a reader that stops early
def walk(node, output, floating):
    if node.get("type") == "output":
        output = node["name"]
    if node.get("pid") and node.get("type") in ("con", "floating_con"):
        r = node["rect"]
        print("\t".join(str(v) for v in (node["pid"], node.get("app_id") or "", int(node["focused"]),
              int(node.get("fullscreen_mode", 0) != 0), int(floating), r["x"], r["y"], r["width"], r["height"],
              output, node.get("name") or "")))
    for child in node.get("nodes", []):
        walk(child, output, floating)
    for child in node.get("floating_nodes", []):
        walk(child, output, True)
walk(json.load(sys.stdin), "", False)'
}
# The views of one process.
e2e_sway_views_of() { e2e_sway_views | awk -F'\t' -v p="$1" '$1 == p'; }

# The screen, read back by the compositor: grim's own arguments (-o NAME for
# one output at its pixel size, -g "x,y wxh" for a logical area).
e2e_grim() {
  local file=$1; shift
  grim "$@" "$file"
}

# --- The virtual keyboard and pointer -----------------------------------
# The outputs the devices span (e2e_sway_outputs' lines), and how the tool
# runs: another compositor's session (kwin_lib.sh) sets both.
e2e_outputs() { e2e_sway_outputs; }
_e2e_input_tool() { "$@"; }
# Plugs both devices in for the rest of the test (done by e2e_start_sway).
e2e_start_input() {
  local tool="$E2E_TOOLS/e2e_virtual_input"
  [ -x "$tool" ] || e2e_fail "no virtual input tool at $tool (E2E_TOOLS)"
  mkfifo "$E2E_ROOT/input.cmd" "$E2E_ROOT/input.ack"
  _e2e_input_tool "$tool" <"$E2E_ROOT/input.cmd" >"$E2E_ROOT/input.ack" 2>"$E2E_ROOT/input.log" &
  E2E_PIDS+=($!)
  exec {E2E_INPUT_W}>"$E2E_ROOT/input.cmd" {E2E_INPUT_R}<"$E2E_ROOT/input.ack"
  local line=""
  read -r -t 20 -u "$E2E_INPUT_R" line || true
  [ "$line" = ready ] || { cat "$E2E_ROOT/input.log" >&2; e2e_fail "the virtual input tool did not start"; }
  e2e_input_layout
  # The seat has a pointer now; it starts in the middle of the first output.
  local name x y w h scale
  read -r name x y w h scale < <(e2e_outputs | head -n1)
  e2e_move $((x + w / 2)) $((y + h / 2))
}

# Sends one command to the tool (see wayland/virtual_input.cpp) and waits
# until the compositor has handled it.
e2e_input() {
  local reply=""
  echo "$*" >&"$E2E_INPUT_W"
  read -r -t 30 -u "$E2E_INPUT_R" reply || true
  [ "$reply" = ok ] || { cat "$E2E_ROOT/input.log" >&2; e2e_fail "input '$*': ${reply:-no answer}"; }
}
# Tells the tool the layout's bounding box, which absolute motion spans.
e2e_input_layout() {
  local box
  box=$(e2e_outputs | awk 'NR == 1 || $2 < x0 {x0 = $2} NR == 1 || $3 < y0 {y0 = $3}
    NR == 1 || $2 + $4 > x1 {x1 = $2 + $4} NR == 1 || $3 + $5 > y1 {y1 = $3 + $5}
    END {print x0, y0, x1 - x0, y1 - y0}')
  e2e_input extent $box
}
e2e_key() { e2e_input key "$1"; }
e2e_type() { e2e_input type "$*"; }
e2e_move() { e2e_input move "$1" "$2"; }
e2e_click() { e2e_input move "$1" "$2"; e2e_input click "${3:-left}"; }
e2e_drag() { e2e_input drag "$@"; }

# --- The program --------------------------------------------------------
# The program's settings window: a view of $pid titled "Frambo". Prints
# its line of e2e_sway_views.
e2e_sway_settings_window() { e2e_sway_views_of "$pid" | awk -F'\t' '$11 == "Frambo"' | grep .; }
e2e_sway_settings_window_up() { e2e_sway_settings_window >/dev/null; }
# Closes the settings window as its close button does (the program stays
# in the tray). A close that comes while the window is still settling after
# it mapped can go unanswered, so it is asked again until the window goes.
e2e_sway_close_settings_window() {
  local try
  for try in 1 2 3 4 5; do
    swaymsg "[pid=$pid] kill" >/dev/null 2>&1 || true
    if e2e_wait_for 4 _e2e_sway_settings_gone; then
      # Closed as soon as it showed, it stays closed.
      sleep 1
      e2e_sway_settings_window_up && e2e_fail "the settings window came back after it was closed"
      return 0
    fi
  done
  e2e_fail "the settings window did not close"
}
_e2e_sway_settings_gone() { ! e2e_sway_settings_window_up; }

# The settings window's rectangle, into wx wy ww wh (logical points).
# (Through awk: an XWayland view has no app_id, and read would drop the
# empty field.)
e2e_sway_window_rect() { read -r wx wy ww wh < <(e2e_sway_settings_window | awk -F'\t' '{print $6, $7, $8, $9}'); }
# The settings window's picture as $E2E_ROOT/NAME.png, with the pointer
# parked away (a headless output draws it into its frames); its height
# follows the content. _shows NAME: the window looks as NAME did;
# _differs_from NAME: it does not.
e2e_sway_shot() {
  e2e_move 10 10
  e2e_sway_window_rect
  e2e_grim "$E2E_ROOT/$1.png" -s 1 -g "$wx,$wy ${ww}x$wh"
}
_e2e_sway_same() { "$E2E_TOOLS/e2e_image_diff" "$E2E_ROOT/$1.png" "$E2E_ROOT/$2.png" >/dev/null; }
e2e_sway_shows() { e2e_sway_shot now; _e2e_sway_same now "$1"; }
e2e_sway_differs_from() { e2e_sway_shot now; ! _e2e_sway_same now "$1"; }
# From the About tab, a click on the Settings tab; the pictures "about" and
# NAME (default "settings") stay for later checks.
e2e_sway_open_settings_tab() {
  sleep 1
  e2e_sway_shot about
  e2e_click $((wx + 281)) $((wy + 36))
  e2e_wait_for 5 e2e_sway_differs_from about || e2e_fail "a click on the Settings tab changed nothing"
  sleep 1.5
  e2e_sway_shot "${1:-settings}"
}
# Then on its Keyboard shortcuts row.
e2e_sway_open_shortcuts_page() {
  e2e_sway_open_settings_tab
  e2e_click $((wx + 200)) $((wy + 178))
  e2e_wait_for 5 e2e_sway_differs_from settings || e2e_fail "a click on Keyboard shortcuts changed nothing"
  sleep 1
}

# Starts the program ("$@") as the session's user on Qt's wayland platform,
# in English, with its output in $out and its process in $pid, and waits
# for the first run's settings window.
e2e_sway_start_frambo() {
  e2e_as_user test -x "$1" || e2e_fail "$1 cannot be run by $E2E_SWAY_USER (a build tree others cannot read?)"
  (cd "${e2e_start_in:-$E2E_ROOT}" && QT_QPA_PLATFORM=wayland LANG=en_US.UTF-8 LANGUAGE=en \
    exec setpriv --reuid="$E2E_SWAY_USER" --regid="$E2E_SWAY_GROUP" --clear-groups "$@") >"$out" 2>&1 &
  pid=$!
  E2E_PIDS+=($pid)
  e2e_wait_for 30 e2e_sway_settings_window_up ||
    { cat "$out" >&2; e2e_fail "the first run did not show the settings window in sway"; }
}

# --- The desktop's notifications (notification_service.py) -------------
e2e_start_notes() {
  e2e_as_user "$E2E_PYTHON" "$E2E_SWAY_HERE/notification_service.py" >"$E2E_ROOT/notes.log" 2>&1 &
  E2E_PIDS+=($!)
  _e2e_notes_up() { grep -qF '"ready"' "$E2E_ROOT/notes.log" 2>/dev/null; }
  e2e_wait_for 10 _e2e_notes_up || { cat "$E2E_ROOT/notes.log" >&2; e2e_fail "the notification stand-in did not start"; }
}
# How many notifications were shown; the last one as "summary|body".
notes() { grep -c '"summary"' "$E2E_ROOT/notes.log" || true; }
last_note() {
  "$E2E_PYTHON" -c '
import json, sys
shown = [json.loads(l) for l in open(sys.argv[1]) if "\"summary\"" in l]
print(shown[-1]["summary"] + "|" + shown[-1]["body"] if shown else "")' "$E2E_ROOT/notes.log"
}

# --- The tray host stand-in (sni_host.py) -------------------------------
e2e_start_sni_host() {
  e2e_as_user "$E2E_PYTHON" "$E2E_SWAY_HERE/sni_host.py" serve >"$E2E_ROOT/sni.log" 2>&1 &
  E2E_PIDS+=($!)
  _e2e_sni_up() { grep -q ready "$E2E_ROOT/sni.log" 2>/dev/null; }
  e2e_wait_for 10 _e2e_sni_up || { cat "$E2E_ROOT/sni.log" >&2; e2e_fail "the tray host stand-in did not start"; }
}
# items | props | icon OUT | menu | click LABEL... | activate ... (see sni_host.py)
e2e_sni() { e2e_as_user "$E2E_PYTHON" "$E2E_SWAY_HERE/sni_host.py" "$@"; }
e2e_sni_item_up() { [ -n "$(e2e_sni items 2>/dev/null)" ]; }
