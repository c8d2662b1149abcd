"""A screenshot backend of the desktop portal for the end-to-end tests: the
real xdg-desktop-portal on the test's private bus calls it as a desktop's
own backend (portal_lib.sh writes its .portal file). It serves
org.freedesktop.impl.portal.Screenshot (version 2) and
org.freedesktop.impl.portal.Access, which the portal needs before it offers
screenshots at all and uses for its "allow screenshots?" question.

What it answers is the test's choice, through org.frambo.test.Screenshot on
its own bus name:
  SetScreenshot("pattern WxH")  a PNG of WxH pixels of 16x16 cells, the cell
                                at column c, row r in rgb(c * 37 % 256,
                                r * 53 % 256, (c + r) * 17 % 256)
  SetScreenshot("cancel")       response 1 (the user cancelled)
  SetScreenshot("fail")         response 2 (the desktop failed or refused)
  SetAccess("grant"|"deny")     the user's answer to the question (0 or 2)
  SetAccess("timeout")          no answer: the dialog fails as GNOME's does
                                when the user let it time out (a D-Bus
                                error); the portal (1.16) then stores
                                nothing and never answers the request
  SetAccess("later S ANSWER")   ANSWER (grant, deny, timeout) S seconds on,
                                the backend's own main loop free meanwhile
It serves org.freedesktop.impl.portal.FileChooser (version 3) too, for a
.portal file that names it; the user's answer to its dialogs is
  SetFileChooser("accept")      the suggested name in the folder it opened
                                in (for a folder chooser, that folder)
  SetFileChooser("file PATH")   PATH
  SetFileChooser("cancel")      response 1; ("fail") response 2
A dialog's "wayland:" parent is imported while the dialog is up, with the
tool $E2E_FOREIGN_IMPORT names (e2e_foreign_import), and logged as
"parent_live": whether the compositor knew the handle.
Every call is written to standard output as one JSON line (method, app_id,
options, answer; for a screenshot the milliseconds its file took; a path
option as {"text", "nul": whether it ends in the NUL the portal asks for}),
so a test sees what the portal asked for. Run with the
system's python3 (python3-dbus, python3-gi):
  portal_backend.py BUS_NAME FOLDER    (FOLDER: where the PNG files go)"""
import json
import os
import struct
import subprocess
import sys
import time
import zlib

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

SCREENSHOT = "org.freedesktop.impl.portal.Screenshot"
ACCESS = "org.freedesktop.impl.portal.Access"
FILE_CHOOSER = "org.freedesktop.impl.portal.FileChooser"
CONTROL = "org.frambo.test.Screenshot"
CELL = 16


def cell_colour(c, r):
    return bytes((c * 37 % 256, r * 53 % 256, (c + r) * 17 % 256))


def pattern_png(width, height):
    """The pattern as PNG bytes (RGB, no filter): rows of one cell row are
    alike, so each is made once."""
    rows = []
    for r in range((height + CELL - 1) // CELL):
        line = b"".join(cell_colour(c, r) * CELL for c in range((width + CELL - 1) // CELL))[: width * 3]
        rows.append((b"\x00" + line) * min(CELL, height - r * CELL))
    raw = b"".join(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b"")


def plain(value):
    """D-Bus values as JSON ones."""
    if isinstance(value, dict):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (int, float)):
        return value
    return str(value)


class Backend(dbus.service.Object):
    def __init__(self, bus, folder):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.folder = folder
        self.screenshot = "pattern 1280x720"
        self.access = "grant"
        self.file_chooser = "accept"
        self.count = 0

    def _log(self, **entry):
        print(json.dumps(entry), flush=True)

    @dbus.service.method(SCREENSHOT, in_signature="ossa{sv}", out_signature="ua{sv}")
    def Screenshot(self, handle, app_id, parent, options):
        answer = self.screenshot
        started = time.monotonic()
        code, results = 2, {}
        if answer == "cancel":
            code = 1
        elif answer.startswith("pattern "):
            width, height = (int(v) for v in answer.split()[1].split("x"))
            self.count += 1
            path = os.path.join(self.folder, "Screenshot-%d.png" % self.count)
            with open(path, "wb") as f:
                f.write(pattern_png(width, height))
            code, results = 0, {"uri": "file://" + path}
        self._log(method="Screenshot", app_id=str(app_id), options=plain(options), answer=answer,
                  ms=round((time.monotonic() - started) * 1000, 1))
        return dbus.UInt32(code), dbus.Dictionary(results, signature="sv")

    @dbus.service.method(SCREENSHOT, in_signature="ossa{sv}", out_signature="ua{sv}")
    def PickColor(self, handle, app_id, parent, options):
        self._log(method="PickColor", app_id=str(app_id), options=plain(options))
        return dbus.UInt32(2), dbus.Dictionary({}, signature="sv")

    @dbus.service.method(ACCESS, in_signature="osssssa{sv}", out_signature="ua{sv}",
                         async_callbacks=("reply", "error"))
    def AccessDialog(self, handle, app_id, parent, title, subtitle, body, options, reply, error):
        self._log(method="AccessDialog", app_id=str(app_id), title=str(title), options=plain(options),
                  answer=self.access)
        answer, delay = self.access, 0
        if answer.startswith("later "):
            delay, answer = float(answer.split()[1]), answer.split()[2]

        def give():
            self._log(method="AccessAnswered", answer=answer)
            if answer == "timeout":
                error(dbus.exceptions.DBusException("Timeout was reached", name="org.freedesktop.DBus.Error.NoReply"))
            else:
                reply(dbus.UInt32(0 if answer == "grant" else 2), dbus.Dictionary({}, signature="sv"))
            return False

        if delay:
            GLib.timeout_add(int(delay * 1000), give)
        else:
            give()

    def _choose(self, method, app_id, parent, title, options, chosen):
        """The user's answer to a FileChooser dialog whose own choice (the
        "accept" answer) is the path `chosen`."""
        answer = self.file_chooser
        code, results = 2, {}
        if answer == "cancel":
            code = 1
        elif answer == "accept" or answer.startswith("file "):
            path = chosen if answer == "accept" else answer[len("file "):]
            code, results = 0, {"uris": dbus.Array(["file://" + path], signature="s")}
        logged = plain(options)
        for key in ("current_folder", "current_file"):
            if key in options:
                raw = bytes(options[key])
                logged[key] = {"text": raw.rstrip(b"\0").decode("utf-8", "replace"), "nul": raw.endswith(b"\0")}
        entry = dict(method=method, app_id=str(app_id), parent=str(parent), title=str(title), options=logged,
                     answer=answer)
        live = self._parent_live(str(parent))
        if live is not None:
            entry["parent_live"] = live
        self._log(**entry)
        return dbus.UInt32(code), dbus.Dictionary(results, signature="sv")

    @staticmethod
    def _parent_live(parent):
        """Whether the compositor knows a "wayland:" parent's handle while
        the dialog is up, as the desktop's dialog would import it; none for
        another parent or without the import tool ($E2E_FOREIGN_IMPORT)."""
        tool = os.environ.get("E2E_FOREIGN_IMPORT")
        if not tool or not parent.startswith("wayland:"):
            return None
        done = subprocess.run([tool, parent[len("wayland:"):]], capture_output=True, text=True, timeout=20)
        if done.returncode not in (0, 1):
            return "error: " + done.stderr.strip()
        return done.returncode == 0

    @staticmethod
    def _folder(options):
        return bytes(options.get("current_folder", b"/\0")).rstrip(b"\0").decode("utf-8")

    @dbus.service.method(FILE_CHOOSER, in_signature="osssa{sv}", out_signature="ua{sv}")
    def SaveFile(self, handle, app_id, parent, title, options):
        chosen = os.path.join(self._folder(options), str(options.get("current_name", "")))
        return self._choose("SaveFile", app_id, parent, title, options, chosen)

    @dbus.service.method(FILE_CHOOSER, in_signature="osssa{sv}", out_signature="ua{sv}")
    def OpenFile(self, handle, app_id, parent, title, options):
        return self._choose("OpenFile", app_id, parent, title, options, self._folder(options))

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        if interface == SCREENSHOT and prop == "version":
            return dbus.UInt32(2)
        if interface == FILE_CHOOSER and prop == "version":
            return dbus.UInt32(3)
        raise dbus.exceptions.DBusException("no property " + prop, name="org.freedesktop.DBus.Error.InvalidArgs")

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        if interface == SCREENSHOT:
            return dbus.Dictionary({"version": dbus.UInt32(2)}, signature="sv")
        if interface == FILE_CHOOSER:
            return dbus.Dictionary({"version": dbus.UInt32(3)}, signature="sv")
        return dbus.Dictionary({}, signature="sv")

    @dbus.service.method(CONTROL, in_signature="s", out_signature="")
    def SetScreenshot(self, answer):
        self.screenshot = str(answer)

    @dbus.service.method(CONTROL, in_signature="s", out_signature="")
    def SetAccess(self, answer):
        self.access = str(answer)

    @dbus.service.method(CONTROL, in_signature="s", out_signature="")
    def SetFileChooser(self, answer):
        self.file_chooser = str(answer)


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
backend = Backend(bus, sys.argv[2])
name = dbus.service.BusName(sys.argv[1], bus)
print(json.dumps({"ready": True}), flush=True)
GLib.MainLoop().run()
