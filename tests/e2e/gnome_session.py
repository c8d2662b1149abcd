#!/usr/bin/env python3
"""The GNOME session's hands and eyes for the end-to-end tests (gnome_lib.sh).

Real input as the desktop's own remote-desktop service injects it
(org.gnome.Mutter.RemoteDesktop, a session with a screen-cast stream of
the monitor, which absolute pointer motion is relative to), the clipboard
through that session (SelectionRead), and the screen as the shell itself
reads it back (org.gnome.Shell.Screenshot, which answers only callers that
own one of GNOME's own names: this one owns org.gnome.Screenshot).

One command a line on stdin, one answer a line on stdout ("ok ..." or
"error ..."), "ready" once the session has started:
  move X Y                      pointer to (X, Y), logical pixels
  down [BUTTON] / up [BUTTON]   left, right, middle
  click [BUTTON]
  drag X0 Y0 X1 Y1              press at the first point, release at the second
  key COMBO                     e.g. ctrl+c, Escape, super+shift+4, Return
  key-down KEY / key-up KEY     a key held over other input, e.g. ctrl
  type TEXT                     the text, a key each
  shot FILE                     the whole screen (answers "ok MS", the call's time)
  shot-area FILE X Y W H        an area
  clip-types                    the clipboard's types, comma-separated
  clip MIME FILE                the clipboard's content of that type into FILE
  timed X Y W H LOG COMMAND...  runs COMMAND (output in LOG) and answers the ms
                                until the screen's area changed
Outside a session, "gnome_session.py pattern FILE W H VARIANT" writes the
desktop's background: a PNG of 16x16 cells, each of its own colour; variant
2 is noise instead (the same every run), whose PNGs are as large as PNGs get.
"""
import os
import random
import select
import struct
import subprocess
import sys
import time
import zlib

from gi.repository import Gio, GLib

BUS = None

BUTTONS = {"left": 0x110, "right": 0x111, "middle": 0x112}  # evdev codes
KEYSYMS = {
    "ctrl": 0xffe3, "control": 0xffe3, "shift": 0xffe1, "alt": 0xffe9, "super": 0xffeb,
    "esc": 0xff1b, "escape": 0xff1b, "return": 0xff0d, "enter": 0xff0d, "tab": 0xff09,
    "space": 0x20, "backspace": 0xff08, "delete": 0xffff, "print": 0xff61,
    "left": 0xff51, "up": 0xff52, "right": 0xff53, "down": 0xff54, "home": 0xff50, "end": 0xff57,
    **{f"f{n}": 0xffbd + n for n in range(1, 13)},
}


def keysym(name):
    low = name.lower()
    if low in KEYSYMS:
        return KEYSYMS[low]
    if len(name) == 1:
        cp = ord(name)
        return cp if cp < 0x100 else 0x01000000 + cp
    raise ValueError(f"unknown key {name!r}")


def call(dest, path, iface, method, args=None, reply=None, fds=None):
    if fds is not None:
        result, out_fds = BUS.call_with_unix_fd_list_sync(
            dest, path, iface, method, args, GLib.VariantType(reply) if reply else None,
            Gio.DBusCallFlags.NONE, 30000, None, None)
        return result, out_fds
    return BUS.call_sync(dest, path, iface, method, args, GLib.VariantType(reply) if reply else None,
                         Gio.DBusCallFlags.NONE, 30000, None)


class Session:
    RD = "org.gnome.Mutter.RemoteDesktop"
    SC = "org.gnome.Mutter.ScreenCast"

    def __init__(self):
        self.mimes = []
        self.closed = False
        path = call(self.RD, "/org/gnome/Mutter/RemoteDesktop", self.RD, "CreateSession",
                    None, "(o)").unpack()[0]
        self.path = path
        props = call(self.RD, path, "org.freedesktop.DBus.Properties", "Get",
                     GLib.Variant("(ss)", (self.RD + ".Session", "SessionId")), "(v)").unpack()[0]
        cast = call(self.SC, "/org/gnome/Mutter/ScreenCast", self.SC, "CreateSession",
                    GLib.Variant("(a{sv})", ({"remote-desktop-session-id": GLib.Variant("s", props)},)),
                    "(o)").unpack()[0]
        # The primary monitor, whose logical area the pointer's positions are in.
        self.stream = call(self.SC, cast, self.SC + ".Session", "RecordMonitor",
                           GLib.Variant("(sa{sv})", ("", {})), "(o)").unpack()[0]
        BUS.signal_subscribe(self.RD, self.RD + ".Session", "SelectionOwnerChanged", path, None,
                             Gio.DBusSignalFlags.NONE, self._owner_changed)
        BUS.signal_subscribe(self.RD, self.RD + ".Session", "Closed", path, None,
                             Gio.DBusSignalFlags.NONE, self._closed)
        self._session("Start")
        self._session("EnableClipboard", GLib.Variant("(a{sv})", ({},)))

    def _owner_changed(self, _conn, _sender, _path, _iface, _signal, params):
        options = params.unpack()[0]
        if options.get("session-is-owner"):
            return
        mimes = options.get("mime-types", [])
        # Mutter sends the types as a structure of one string array.
        if isinstance(mimes, tuple):
            mimes = mimes[0] if mimes else []
        self.mimes = list(mimes)

    def _closed(self, *_):
        self.closed = True

    def _session(self, method, args=None, reply=None, fds=None):
        return call(self.RD, self.path, self.RD + ".Session", method, args, reply, fds)

    def pump(self):
        ctx = GLib.MainContext.default()
        while ctx.pending():
            ctx.iteration(False)
        if self.closed:
            raise RuntimeError("the remote-desktop session was closed")

    def move(self, x, y):
        self._session("NotifyPointerMotionAbsolute", GLib.Variant("(sdd)", (self.stream, float(x), float(y))))

    def button(self, name, pressed):
        self._session("NotifyPointerButton", GLib.Variant("(ib)", (BUTTONS[name], pressed)))

    def keysym(self, sym, pressed):
        self._session("NotifyKeyboardKeysym", GLib.Variant("(ub)", (sym, pressed)))

    def combo(self, text):
        syms = [keysym(part) for part in text.split("+")] if text != "+" else [keysym("+")]
        for sym in syms:
            self.keysym(sym, True)
        for sym in reversed(syms):
            self.keysym(sym, False)

    def drag(self, x0, y0, x1, y1):
        self.move(x0, y0)
        self.button("left", True)
        # A path of steps, as a hand moves, so that the client sees motion
        # with the button held.
        steps = 8
        for i in range(1, steps + 1):
            time.sleep(0.02)
            self.move(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps)
        time.sleep(0.05)
        self.button("left", False)

    def clip(self, mime, file):
        result, fds = self._session("SelectionRead", GLib.Variant("(s)", (mime,)), "(h)", fds=True)
        fd = fds.get(result.unpack()[0])
        # The shell hands out its pipe's end non-blocking: a read that finds
        # it empty for now is no end; only the writer's close is.
        chunks = []
        try:
            poller = select.poll()
            poller.register(fd, select.POLLIN)
            while True:
                if not poller.poll(10000):
                    raise RuntimeError(f"the clipboard sent nothing for 10 s after {sum(map(len, chunks))} bytes")
                try:
                    chunk = os.read(fd, 65536)
                except BlockingIOError:
                    continue
                if not chunk:
                    break
                chunks.append(chunk)
        finally:
            os.close(fd)
        data = b"".join(chunks)
        with open(file, "wb") as out:
            out.write(data)
        return len(data)


SHOT = ("org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot")


def shot(args):
    start = time.monotonic()
    if len(args) == 1:
        ok, _ = call(*SHOT, "Screenshot", GLib.Variant("(bbs)", (False, False, args[0])), "(bs)").unpack()
    else:
        x, y, w, h = (int(a) for a in args[1:5])
        ok, _ = call(*SHOT, "ScreenshotArea", GLib.Variant("(iiiibs)", (x, y, w, h, False, args[0])),
                     "(bs)").unpack()
    if not ok:
        raise RuntimeError("the shell made no screenshot")
    took = (time.monotonic() - start) * 1000
    without_text(args[0])
    return f"{took:.0f}"


def without_text(path):
    """Drops the PNG's text chunks: the shell writes its creation time to the
    second there, and pictures of the same pixels are to be the same bytes."""
    with open(path, "rb") as f:
        data = f.read()
    kept, at = [data[:8]], 8
    while at < len(data):
        size = struct.unpack(">I", data[at:at + 4])[0]
        if data[at + 4:at + 8] != b"tEXt":
            kept.append(data[at:at + 12 + size])
        at += 12 + size
    with open(path, "wb") as f:
        f.write(b"".join(kept))


def area(x, y, w, h):
    """The PNG the shell makes of an area; alike bytes are alike pixels
    (the encoder is the same, the text chunks are gone)."""
    path = f"{os.environ.get('TMPDIR', '/tmp')}/gnome-session-area.png"
    shot([path, x, y, w, h])
    with open(path, "rb") as f:
        return f.read()


def timed(args):
    x, y, w, h = args[:4]
    before = area(x, y, w, h)
    with open(args[4], "ab") as log:
        start = time.monotonic()
        proc = subprocess.Popen(args[5:], stdout=log, stderr=log)
    deadline = start + 30
    changed = None
    while time.monotonic() < deadline:
        now = area(x, y, w, h)
        # The change counts where the next picture keeps it: while the shell
        # takes another screenshot (the portal's) an area may come back
        # unlike the screen for once.
        if now != before:
            if changed is not None and now == changed[1]:
                proc.wait(30)
                return f"{(changed[0] - start) * 1000:.0f}"
            changed = (time.monotonic(), now)
        else:
            changed = None
    proc.wait(30)
    raise RuntimeError("the area did not change")


def pattern(path, width, height, variant):
    cell = 16

    def colour(c, r):
        if variant == 0:
            return bytes((c * 37 % 256, r * 53 % 256, (c + r) * 17 % 256))
        return bytes(((c + r) * 29 % 256, c * 61 % 256, r * 43 % 256))

    rows = []
    if variant == 2:
        noise = random.Random(2)
        rows = [b"\x00" + noise.randbytes(width * 3) for _ in range(height)]
    else:
        for r in range((height + cell - 1) // cell):
            line = b"".join(colour(c, r) * cell for c in range((width + cell - 1) // cell))[: width * 3]
            rows.append((b"\x00" + line) * min(cell, height - r * cell))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 1))
                + chunk(b"IEND", b""))


def main():
    global BUS
    if sys.argv[1:2] == ["pattern"]:
        pattern(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]))
        return 0
    BUS = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    # The shell's screenshots answer GNOME's own screenshot tool by its name.
    owned = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                 GLib.Variant("(su)", ("org.gnome.Screenshot", 4)), "(u)").unpack()[0]
    if owned != 1:
        print(f"error org.gnome.Screenshot is taken ({owned})", flush=True)
        return 1
    session = Session()
    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        cmd, args = words[0], words[1:]
        try:
            session.pump()
            answer = "ok"
            if cmd == "move":
                session.move(float(args[0]), float(args[1]))
            elif cmd in ("down", "up"):
                session.button(args[0] if args else "left", cmd == "down")
            elif cmd == "click":
                # A press and a release a moment apart, as a finger makes
                # them: the shell's buttons take a release in the same
                # frame as its press for no click.
                session.button(args[0] if args else "left", True)
                time.sleep(0.05)
                session.button(args[0] if args else "left", False)
            elif cmd == "drag":
                session.drag(*(float(a) for a in args[:4]))
            elif cmd == "key":
                session.combo(args[0])
            elif cmd in ("key-down", "key-up"):
                # A key held over other input (Ctrl over a drag).
                session.keysym(keysym(args[0]), cmd == "key-down")
            elif cmd == "type":
                for ch in line.rstrip("\n").split(" ", 1)[1]:
                    session.combo(ch) if ch != " " else session.combo("space")
            elif cmd in ("shot", "shot-area"):
                answer += " " + shot(args)
            elif cmd == "timed":
                answer += " " + timed(args)
            elif cmd == "clip-types":
                session.pump()
                answer += " " + ",".join(session.mimes)
            elif cmd == "clip":
                answer += f" {session.clip(args[0], args[1])}"
            else:
                answer = f"error unknown command {cmd}"
        except Exception as e:  # the test reads why
            answer = "error " + str(e).replace("\n", " ")
        print(answer, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
