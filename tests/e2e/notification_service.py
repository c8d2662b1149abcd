"""A stand-in for the desktop's notification service on the test's private
bus: every Notify is written to standard output as one JSON line (summary,
body, hints by name), so a test reads what the user would have been shown.
Run with the system's python3 (python3-dbus, python3-gi)."""
import json

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NOTIFICATIONS = "org.freedesktop.Notifications"


class Service(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.last = 0

    @dbus.service.method(NOTIFICATIONS, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["actions", "body"]

    @dbus.service.method(NOTIFICATIONS, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("stand-in", "frambo tests", "1", "1.2")

    @dbus.service.method(NOTIFICATIONS, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        self.last = int(replaces) or self.last + 1
        print(json.dumps({"app": str(app), "summary": str(summary), "body": str(body),
                          "hints": sorted(str(k) for k in hints)}), flush=True)
        return dbus.UInt32(self.last)

    @dbus.service.method(NOTIFICATIONS, in_signature="u", out_signature="")
    def CloseNotification(self, id):
        pass


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
service = Service(bus)
name = dbus.service.BusName(NOTIFICATIONS, bus)
print(json.dumps({"ready": True}), flush=True)
GLib.MainLoop().run()
