"""A tray host stand-in for the test's private bus: the StatusNotifierWatcher
that items register with, and the few things a panel does with an item.
Run with the system's python3 (python3-dbus, python3-gi).

  sni_host.py serve            the watcher, with a host registered; prints
                               "ready" once it owns its name
  sni_host.py items            the registered items, "service/path" a line
  sni_host.py props [ITEM]     Id, Title, Status, Menu, IconName, IconPixmap
                               sizes
  sni_host.py icon OUT [ITEM]  the largest IconPixmap, written as a PNG
  sni_host.py menu [ITEM]      opens the item's menu as a panel does and
                               prints it: one entry a line, two spaces a
                               level, "id<TAB>label<TAB>flags" (flags:
                               separator, disabled, submenu, hidden,
                               shortcut=Control+Shift+4)
  sni_host.py click LABEL... [--item ITEM]
                               opens the menu and clicks the entry reached
                               through the submenus labelled so; a label
                               matches the entry's text, or its start before
                               a run of spaces (shortcut text); "#N" is the
                               level's N-th entry, separators not counted
  sni_host.py activate|secondary-activate|context-menu [ITEM]

ITEM defaults to the one registered item; several are an error."""
import struct
import sys
import time
import zlib

import dbus
import dbus.service

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPS = "org.freedesktop.DBus.Properties"

WATCHER_XML = """<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
    <method name="Set"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="in"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg type="s" direction="out"/></method>
  </interface>
</node>
"""


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, WATCHER_PATH)
        self.bus = bus
        self.items = []  # "service/path"
        bus.add_signal_receiver(self._owner_changed, "NameOwnerChanged", "org.freedesktop.DBus")

    # dbus-python lists no properties in its own introspection, and Qt reads
    # IsStatusNotifierHostRegistered only from an interface that lists it.
    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, in_signature="", out_signature="s")
    def Introspect(self):
        return WATCHER_XML

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # An item names its bus name, or only its object path on the sender.
        if service.startswith("/"):
            service, path = sender, service
        else:
            path = "/StatusNotifierItem"
        item = service + path
        if item not in self.items:
            self.items.append(item)
            self.StatusNotifierItemRegistered(item)

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, item):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemUnregistered(self, item):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    def _props(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        props = self._props()
        if interface != WATCHER or name not in props:
            raise dbus.exceptions.DBusException("no property " + name, name="org.freedesktop.DBus.Error.UnknownProperty")
        return props[name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self._props() if interface == WATCHER else {}

    @dbus.service.method(PROPS, in_signature="ssv", out_signature="")
    def Set(self, interface, name, value):
        raise dbus.exceptions.DBusException("read-only", name="org.freedesktop.DBus.Error.PropertyReadOnly")

    def _owner_changed(self, name, old, new):
        if new:
            return
        for item in [i for i in self.items if i.split("/", 1)[0] == name]:
            self.items.remove(item)
            self.StatusNotifierItemUnregistered(item)


def serve():
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus)
    name = dbus.service.BusName(WATCHER, bus)  # noqa: F841 (kept while serving)
    print("ready", flush=True)
    GLib.MainLoop().run()


def items(bus):
    w = bus.get_object(WATCHER, WATCHER_PATH)
    return [str(i) for i in w.Get(WATCHER, "RegisteredStatusNotifierItems", dbus_interface=PROPS)]


def the_item(bus, chosen):
    if chosen:
        return chosen
    found = items(bus)
    if len(found) != 1:
        sys.exit("sni_host: %d items registered, name one" % len(found))
    return found[0]


def item_object(bus, item):
    service, path = item.split("/", 1)
    return bus.get_object(service, "/" + path)


def item_props(bus, item):
    return item_object(bus, item).GetAll(ITEM, dbus_interface=PROPS)


def write_png(path, width, height, argb):
    """ARGB32 in network byte order, as IconPixmap carries it, to RGBA PNG."""
    rows = b""
    for y in range(height):
        row = argb[y * width * 4:(y + 1) * width * 4]
        rows += b"\0" + b"".join(row[i + 1:i + 4] + row[i:i + 1] for i in range(0, len(row), 4))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def unmnemonic(label):
    # Qt writes a mnemonic '&' as '_' and a literal '_' as '__'.
    return str(label).replace("__", "\0").replace("_", "").replace("\0", "_")


class Menu:
    """An item's menu as a panel uses it: opened, read, clicked, closed."""

    def __init__(self, bus, item):
        props = item_props(bus, item)
        service = item.split("/", 1)[0]
        self.menu = dbus.Interface(bus.get_object(service, props["Menu"]), MENU)

    def event(self, entry, kind):
        self.menu.Event(dbus.Int32(entry), kind, dbus.Int32(0, variant_level=1), dbus.UInt32(int(time.time())))

    def open(self, entry=0):
        self.event(entry, "opened")
        self.menu.AboutToShow(dbus.Int32(entry))
        _, layout = self.menu.GetLayout(dbus.Int32(entry), dbus.Int32(-1), dbus.Array([], signature="s"))
        return layout

    @staticmethod
    def entries(layout):
        for child in layout[2]:
            ident, props, _ = child
            yield int(ident), props, child

    @staticmethod
    def describe(props):
        flags = []
        if props.get("type") == "separator":
            flags.append("separator")
        if not props.get("enabled", True):
            flags.append("disabled")
        if props.get("children-display") == "submenu":
            flags.append("submenu")
        if not props.get("visible", True):
            flags.append("hidden")
        for keys in props.get("shortcut", []):
            flags.append("shortcut=" + "+".join(str(k) for k in keys))
        return unmnemonic(props.get("label", "")), ",".join(flags)

    def print_tree(self, layout, depth=0):
        for ident, props, child in self.entries(layout):
            label, flags = self.describe(props)
            print("%s%d\t%s\t%s" % ("  " * depth, ident, label, flags))
            if "submenu" in flags:
                self.print_tree(self.open(ident), depth + 1)
                self.event(ident, "closed")


def matches(label, wanted):
    return label == wanted or (label.startswith(wanted) and label[len(wanted):len(wanted) + 2] == "  ")


def choose(layout, wanted):
    entries = [(i, p) for i, p, _ in Menu.entries(layout) if p.get("type") != "separator"]
    if wanted.startswith("#") and wanted[1:].isdigit():
        n = int(wanted[1:])
        return entries[n - 1:n]
    return [(i, p) for i, p in entries if matches(Menu.describe(p)[0], wanted)]


def click(bus, item, path):
    menu = Menu(bus, item)
    layout = menu.open(0)
    opened = [0]
    try:
        for depth, wanted in enumerate(path):
            found = choose(layout, wanted)
            if len(found) != 1:
                labels = [Menu.describe(p)[0] for _, p, _ in Menu.entries(layout)]
                sys.exit("sni_host: %d entries labelled %r among %r" % (len(found), wanted, labels))
            ident, props = found[0]
            if depth + 1 < len(path):
                layout = menu.open(ident)
                opened.append(ident)
                continue
            if not props.get("enabled", True):
                sys.exit("sni_host: the entry %r is disabled" % wanted)
            menu.event(ident, "clicked")
    finally:
        # The click may have ended the item's program (Quit).
        for ident in reversed(opened):
            try:
                menu.event(ident, "closed")
            except dbus.exceptions.DBusException:
                break


def main(argv):
    if not argv:
        sys.exit(__doc__)
    command, args = argv[0], argv[1:]
    if command == "serve":
        return serve()
    bus = dbus.SessionBus()
    if command == "items":
        for i in items(bus):
            print(i)
    elif command == "props":
        props = item_props(bus, the_item(bus, args[0] if args else None))
        for key in ("Id", "Title", "Status", "Menu", "IconName"):
            print("%s\t%s" % (key, props.get(key, "")))
        print("IconPixmap\t%s" % " ".join("%dx%d" % (int(w), int(h)) for w, h, _ in props.get("IconPixmap", [])))
    elif command == "icon":
        props = item_props(bus, the_item(bus, args[1] if len(args) > 1 else None))
        pixmaps = sorted(props.get("IconPixmap", []), key=lambda p: int(p[0]) * int(p[1]))
        if not pixmaps:
            sys.exit("sni_host: the item has no IconPixmap")
        w, h, data = pixmaps[-1]
        write_png(args[0], int(w), int(h), bytes(data))
    elif command == "menu":
        item = the_item(bus, args[0] if args else None)
        menu = Menu(bus, item)
        try:
            menu.print_tree(menu.open(0))
        finally:
            menu.event(0, "closed")
    elif command == "click":
        chosen = None
        if "--item" in args:
            at = args.index("--item")
            chosen = args[at + 1]
            args = args[:at] + args[at + 2:]
        click(bus, the_item(bus, chosen), args)
    elif command in ("activate", "secondary-activate", "context-menu"):
        method = {"activate": "Activate", "secondary-activate": "SecondaryActivate", "context-menu": "ContextMenu"}
        obj = item_object(bus, the_item(bus, args[0] if args else None))
        obj.get_dbus_method(method[command], ITEM)(dbus.Int32(0), dbus.Int32(0))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
