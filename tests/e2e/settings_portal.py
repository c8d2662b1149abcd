"""A stand-in for the desktop's settings portal on the test's private bus:
org.freedesktop.appearance color-scheme, read with ReadOne or Read, and set
by the test (org.frambo.test.Portal.SetColorScheme), which the portal
announces with SettingChanged as a real one does. Run with the system's
python3 (python3-dbus, python3-gi)."""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

SETTINGS = "org.freedesktop.portal.Settings"
APPEARANCE = "org.freedesktop.appearance"


class Portal(dbus.service.Object):
    def __init__(self, bus, scheme):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.scheme = scheme

    def _value(self, ns, key, wraps=1):
        if ns == APPEARANCE and key == "color-scheme":
            return dbus.UInt32(self.scheme, variant_level=wraps)
        raise dbus.exceptions.DBusException("no such setting", name="org.freedesktop.portal.Error.NotFound")

    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
    def ReadOne(self, ns, key):
        return self._value(ns, key)

    @dbus.service.method(SETTINGS, in_signature="ss", out_signature="v")
    def Read(self, ns, key):
        return self._value(ns, key, wraps=2)  # v inside v, as old portals answer

    @dbus.service.signal(SETTINGS, signature="ssv")
    def SettingChanged(self, ns, key, value):
        pass

    @dbus.service.method("org.frambo.test.Portal", in_signature="u", out_signature="")
    def SetColorScheme(self, scheme):
        self.scheme = int(scheme)
        self.SettingChanged(APPEARANCE, "color-scheme", dbus.UInt32(self.scheme, variant_level=1))


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
portal = Portal(bus, int(sys.argv[1]) if len(sys.argv) > 1 else 0)
name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
print("ready", flush=True)
GLib.MainLoop().run()
