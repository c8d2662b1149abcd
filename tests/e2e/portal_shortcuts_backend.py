"""A desktop's global-shortcut backend behind the real desktop portal on the
test's private bus (org.freedesktop.impl.portal.GlobalShortcuts). It keeps
the shortcuts of each session token in a component named after the token,
as KDE does, so that a program that opens its session under the same token
again finds what it had (and what the user chose); a shortcut gets its
preferred trigger unless the test said that trigger is taken (it is then
held without one), and the trigger is described in the desktop's own
words ("Ctrl+Shift+4"). Two ways to bind, as MODE:

  bind    newer portals: CreateSession ignores shortcuts in its options;
          BindShortcuts binds and answers with what it bound.
  create  Plasma 5.27: CreateSession binds the shortcuts its options carry
          (keeping triggers the component has already); BindShortcuts
          binds nothing, opens the desktop's shortcut settings (the
          "OpenSettings" line) and answers shortcuts [].

Every call is written to standard output as one JSON line. The test makes
it act through org.frambo.test.Shortcuts on its bus name: Activate (a key
press, with an activation token or none), Describe (the user gave a
shortcut other keys in the desktop's settings: ShortcutsChanged),
CloseSession (the desktop ends the session, and with FORGET drops its
component) and Take (triggers another program holds). portal_lib.sh starts
it (portal_start shortcuts; PORTAL_SHORTCUTS_MODE). Run with the system's
python3 (python3-dbus, python3-gi):

    portal_shortcuts_backend.py BUS_NAME [MODE]
"""
import json
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

IMPL = "org.freedesktop.impl.portal.GlobalShortcuts"
IMPL_SESSION = "org.freedesktop.impl.portal.Session"
CONTROL = "org.frambo.test.Shortcuts"
PATH = "/org/freedesktop/portal/desktop"
WORDS = {"CTRL": "Ctrl", "ALT": "Alt", "SHIFT": "Shift", "LOGO": "Meta"}


def describe(trigger):
    """CTRL+SHIFT+4 as this desktop writes it: Ctrl+Shift+4."""
    return "+".join(WORDS.get(part, part) for part in str(trigger).split("+"))


def plain(value):
    """D-Bus values as JSON ones."""
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, (dbus.Boolean, bool)):
        return bool(value)
    if isinstance(value, (int, dbus.UInt32, dbus.UInt64, dbus.Int32, dbus.Int64)):
        return int(value)
    return str(value)


def shortcut_list(shortcuts):
    return dbus.Array([dbus.Struct((dbus.String(i), dbus.Dictionary(o, signature="sv")))
                       for i, o in shortcuts], signature="(sa{sv})")


def token_of(session_path):
    return str(session_path).rsplit("/", 1)[-1]


class Session(dbus.service.Object):
    def __init__(self, backend, path):
        super().__init__(backend.bus, path)
        self.backend = backend
        self.path = path

    @property
    def shortcuts(self):
        """[(id, {"description", "trigger_description"})]: the component's."""
        return self.backend.components.setdefault(token_of(self.path), [])

    @shortcuts.setter
    def shortcuts(self, value):
        self.backend.components[token_of(self.path)] = value

    @dbus.service.method(IMPL_SESSION, in_signature="", out_signature="")
    def Close(self):
        self.backend.record({"call": "Close", "session": self.path})
        self.backend.sessions.pop(self.path, None)
        self.remove_from_connection()

    @dbus.service.signal(IMPL_SESSION, signature="")
    def Closed(self):
        pass


class Backend(dbus.service.Object):
    def __init__(self, bus, mode):
        super().__init__(bus, PATH)
        self.bus = bus
        self.mode = mode
        self.sessions = {}
        self.components = {}  # by session token
        self.taken = set()

    def record(self, entry):
        print(json.dumps(entry), flush=True)

    def session(self):
        """The one session (the program opens one a run); the newest if more."""
        if not self.sessions:
            raise dbus.exceptions.DBusException("no session", name="org.frambo.test.Error.NoSession")
        return list(self.sessions.values())[-1]

    @dbus.service.method(IMPL, in_signature="oosa{sv}", out_signature="ua{sv}")
    def CreateSession(self, handle, session_handle, app_id, options):
        self.record({"call": "CreateSession", "session": str(session_handle), "app_id": str(app_id),
                     "options": plain(options)})
        session = Session(self, str(session_handle))
        self.sessions[str(session_handle)] = session
        if self.mode == "create" and "shortcuts" in options:
            kept = dict(session.shortcuts)
            session.shortcuts = [(sid, kept[sid]) if sid in kept else self.binding(sid, o)
                                 for sid, o in self.wanted(options["shortcuts"])]
        return dbus.UInt32(0), dbus.Dictionary({"shortcuts": shortcut_list(session.shortcuts)}, signature="sv")

    @staticmethod
    def wanted(shortcuts):
        return [(str(sid), o) for sid, o in shortcuts]

    def binding(self, shortcut_id, options):
        """The shortcut as held: on its preferred trigger, or none when taken."""
        trigger = options.get("preferred_trigger")
        words = "" if trigger is None or str(trigger) in self.taken else describe(trigger)
        return (shortcut_id, {"description": dbus.String(options.get("description", "")),
                              "trigger_description": dbus.String(words)})

    @dbus.service.method(IMPL, in_signature="ooa(sa{sv})sa{sv}", out_signature="ua{sv}")
    def BindShortcuts(self, handle, session_handle, shortcuts, parent_window, options):
        self.record({"call": "BindShortcuts", "session": str(session_handle), "shortcuts": plain(shortcuts),
                     "parent_window": str(parent_window)})
        session = self.sessions.get(str(session_handle))
        if session is None:
            return dbus.UInt32(2), dbus.Dictionary({}, signature="sv")
        if self.mode == "create":
            self.record({"call": "OpenSettings", "component": token_of(session.path)})
            return dbus.UInt32(0), dbus.Dictionary({"shortcuts": shortcut_list([])}, signature="sv")
        session.shortcuts = [self.binding(sid, o) for sid, o in self.wanted(shortcuts)]
        return dbus.UInt32(0), dbus.Dictionary({"shortcuts": shortcut_list(session.shortcuts)}, signature="sv")

    @dbus.service.method(IMPL, in_signature="oo", out_signature="ua{sv}")
    def ListShortcuts(self, handle, session_handle):
        session = self.sessions.get(str(session_handle))
        bound = session.shortcuts if session else []
        self.record({"call": "ListShortcuts", "session": str(session_handle), "shortcuts": plain(bound)})
        return dbus.UInt32(0), dbus.Dictionary({"shortcuts": shortcut_list(bound)}, signature="sv")

    @dbus.service.signal(IMPL, signature="osta{sv}")
    def Activated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(IMPL, signature="osta{sv}")
    def Deactivated(self, session_handle, shortcut_id, timestamp, options):
        pass

    @dbus.service.signal(IMPL, signature="oa(sa{sv})")
    def ShortcutsChanged(self, session_handle, shortcuts):
        pass

    # --- What the test asks for ---
    @dbus.service.method(CONTROL, in_signature="ss", out_signature="")
    def Activate(self, shortcut_id, token):
        """A press and release of the shortcut's keys; TOKEN empty: none."""
        session = self.session()
        options = dbus.Dictionary({"activation_token": dbus.String(token)} if token else {}, signature="sv")
        now = dbus.UInt64(int(time.monotonic() * 1000))
        self.record({"call": "Activate", "session": session.path, "id": str(shortcut_id), "token": str(token),
                     "at": time.time()})
        self.Activated(dbus.ObjectPath(session.path), shortcut_id, now, options)
        self.Deactivated(dbus.ObjectPath(session.path), shortcut_id, now, dbus.Dictionary({}, signature="sv"))

    @dbus.service.method(CONTROL, in_signature="ss", out_signature="")
    def Describe(self, shortcut_id, description):
        """The user gave the shortcut other keys in the desktop's settings."""
        session = self.session()
        changed = []
        for i, (sid, options) in enumerate(session.shortcuts):
            if sid == shortcut_id:
                options = dict(options, trigger_description=dbus.String(description))
                session.shortcuts[i] = (sid, options)
                changed.append((sid, options))
        self.ShortcutsChanged(dbus.ObjectPath(session.path), shortcut_list(changed))

    @dbus.service.method(CONTROL, in_signature="b", out_signature="")
    def CloseSession(self, forget):
        """The desktop ends the session (its shortcut service restarted);
        FORGET: and it lost the component."""
        session = self.session()
        self.record({"call": "CloseSession", "session": session.path, "forget": bool(forget)})
        if forget:
            self.components.pop(token_of(session.path), None)
        self.sessions.pop(session.path, None)
        session.Closed()
        session.remove_from_connection()

    @dbus.service.method(CONTROL, in_signature="as", out_signature="")
    def Take(self, triggers):
        """Triggers another program holds: a bind leaves them out."""
        self.taken = {str(t) for t in triggers}


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
backend = Backend(bus, sys.argv[2] if len(sys.argv) > 2 else "bind")
name = dbus.service.BusName(sys.argv[1], bus)
GLib.MainLoop().run()
