"""A stand-in for a session's systemd user manager on the test's private bus,
as far as the program asks it: GetUnit for xdg-desktop-autostart.target and
the unit's ActiveState. The state is the first argument ("active",
"inactive", ...), or "absent" for a target nobody loaded (NoSuchUnit).
Prints "ready" once it owns its name. Run with the system's python3
(python3-dbus, python3-gi)."""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

MANAGER = "org.freedesktop.systemd1.Manager"
UNIT = "org.freedesktop.systemd1.Unit"
TARGET = "xdg-desktop-autostart.target"
TARGET_PATH = "/org/freedesktop/systemd1/unit/xdg_2ddesktop_2dautostart_2etarget"


class NoSuchUnit(dbus.DBusException):
    _dbus_error_name = "org.freedesktop.systemd1.NoSuchUnit"


class Manager(dbus.service.Object):
    def __init__(self, bus, state):
        super().__init__(bus, "/org/freedesktop/systemd1")
        self.state = state

    @dbus.service.method(MANAGER, in_signature="s", out_signature="o")
    def GetUnit(self, name):
        print("GetUnit", name, flush=True)
        if name != TARGET or self.state == "absent":
            raise NoSuchUnit("Unit %s not loaded." % name)
        return dbus.ObjectPath(TARGET_PATH)


class Unit(dbus.service.Object):
    def __init__(self, bus, state):
        super().__init__(bus, TARGET_PATH)
        self.state = state

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        print("Get", interface, prop, flush=True)
        if interface != UNIT or prop != "ActiveState":
            raise dbus.DBusException("no such property", name="org.freedesktop.DBus.Error.UnknownProperty")
        return dbus.String(self.state, variant_level=1)


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
state = sys.argv[1] if len(sys.argv) > 1 else "active"
manager, unit = Manager(bus, state), Unit(bus, state)
name = dbus.service.BusName("org.freedesktop.systemd1", bus)
print("ready", flush=True)
GLib.MainLoop().run()
