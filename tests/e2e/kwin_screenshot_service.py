"""A stand-in for KWin's screenshot service on the test's private bus:
org.kde.KWin, object /org/kde/KWin/ScreenShot2, interface
org.kde.KWin.ScreenShot2 with its Version property, CaptureScreen,
CaptureArea (of the first output) and CaptureActiveWindow; and object /KWin,
interface org.kde.KWin, with getWindowInfo. Each screenshot of an output is
a test pattern of the output's size, written into the pipe as raw rows in
the chosen QImage format and stride, with the results map KWin gives; the
active window's is blank, of the window's logical size, and its results
name the window from version 4 on. Run with the system's python3
(python3-dbus, python3-gi).

  kwin_screenshot_service.py serve [--format N] [--pad BYTES] [--version N] NAME=WxH@SCALE...
      serves; prints "ready", then a line per call:
      "CaptureScreen NAME native=1 cursor=0 -> WxH format N stride S scale X",
      "CaptureArea X,Y WxH -> ...",
      "CaptureActiveWindow decoration=0 shadow=0 native=0 cursor=0 -> WxH window ID",
      "getWindowInfo ID"
  kwin_screenshot_service.py pattern NAME X Y W H FILE
      writes the pattern's area of output NAME (pixels) as a PPM picture

The test picks how the service answers with org.frambo.test.KWin.SetMode:
  allow        the results first, then the pixels (as KWin does)
  write-first  the pixels first, then the results
  refuse       org.kde.KWin.ScreenShot2.Error.NoAuthorized
  refuse-window  that for CaptureActiveWindow alone, the screens allowed
  stall        the results, then nothing, the pipe held open
  short        the results, then half the pixels, and the pipe closed
and which window is active with org.frambo.test.KWin.SetActiveWindow(x, y,
width, height, app id): a frame in logical points and the app id that
KWin keeps as desktopFile and resourceClass ("app.frambo.Frambo" for one
of the program's own); each call makes a window of a new id, and
getWindowInfo answers an empty map for any other id.
"""
import os
import sys
import threading

INTERFACE = "org.kde.KWin.ScreenShot2"
PROPERTIES = "org.freedesktop.DBus.Properties"
VERSION = 4
# A window's type in getWindowInfo (NET::WindowType): normal.
NORMAL_WINDOW = 0
# QImage::Format values: bytes a pixel and where R, G, B and an opaque
# alpha go among them.
LAYOUTS = {
    4: (4, 2, 1, 0, 3),   # RGB32: B G R A in memory
    5: (4, 2, 1, 0, 3),   # ARGB32
    6: (4, 2, 1, 0, 3),   # ARGB32_Premultiplied
    13: (3, 0, 1, 2, None),  # RGB888
    16: (4, 0, 1, 2, 3),  # RGBX8888
    18: (4, 0, 1, 2, 3),  # RGBA8888_Premultiplied
}


def seed_of(name):
    return sum(name.encode()) & 0xff


def pattern(name, x, y):
    """The pattern's colour at pixel x, y of output `name`: no two
    neighbours alike, and unlike any output's other pixels nearby."""
    return ((x * 3 + y) & 0xff, ((y * 5) ^ 0x55) & 0xff, ((x >> 2) + (y >> 2) * 3 + seed_of(name)) & 0xff)


def rows(name, width, height, fmt, pad):
    """The pattern's rows in `fmt`, each followed by `pad` bytes of
    garbage; a channel at a time, as a 4K output takes long otherwise."""
    bpp, ri, gi, bi, ai = LAYOUTS[fmt]
    seed = seed_of(name)
    reds = [x * 3 for x in range(width)]
    blues = [x >> 2 for x in range(width)]
    out = bytearray()
    row = bytearray(width * bpp)
    if ai is not None:
        row[ai::bpp] = b"\xff" * width
    for y in range(height):
        row[ri::bpp] = bytes((v + y) & 0xff for v in reds)
        row[gi::bpp] = bytes((((y * 5) ^ 0x55) & 0xff,)) * width
        b = (y >> 2) * 3 + seed
        row[bi::bpp] = bytes((v + b) & 0xff for v in blues)
        out += row
        out += b"\xee" * pad
    return bytes(out)


def write_ppm(name, x0, y0, w, h, path):
    data = bytearray()
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            data += bytes(pattern(name, x, y))
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h))
        f.write(data)


def serve(args):
    import dbus
    import dbus.service
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib

    import uuid

    fmt, pad, version, outputs = 6, 0, VERSION, {}
    while args:
        a = args.pop(0)
        if a == "--format":
            fmt = int(args.pop(0))
        elif a == "--pad":
            pad = int(args.pop(0))
        elif a == "--version":
            version = int(args.pop(0))
        else:
            name, spec = a.split("=")
            size, scale = spec.split("@")
            w, h = (int(v) for v in size.split("x"))
            outputs[name] = (w, h, float(scale))
    bpp = LAYOUTS[fmt][0]

    def rows_of(name, x0, y0, w, h):
        _, ri, gi, bi, ai = LAYOUTS[fmt]
        out = bytearray()
        for y in range(y0, y0 + h):
            for x in range(x0, x0 + w):
                px = bytearray(bpp)
                px[ri], px[gi], px[bi] = pattern(name, x, y)
                if ai is not None:
                    px[ai] = 0xff
                out += px
            out += b"\xee" * pad
        return bytes(out)
    # Made once: a capture then answers at once, as KWin does.
    images = {name: rows(name, w, h, fmt, pad) for name, (w, h, _) in outputs.items()}

    class ScreenShot(dbus.service.Object):
        def __init__(self, bus):
            super().__init__(bus, "/org/kde/KWin/ScreenShot2")
            self.mode = "allow"
            self.held = []
            self.window = None
            self.SetActiveWindow(120, 90, 400, 250, "org.kde.kate")

        @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
        def Get(self, interface, prop):
            if interface == INTERFACE and prop == "Version":
                return dbus.UInt32(version)
            raise dbus.exceptions.DBusException("no such property", name="org.freedesktop.DBus.Error.UnknownProperty")

        @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
        def GetAll(self, interface):
            return {"Version": dbus.UInt32(version)} if interface == INTERFACE else {}

        @dbus.service.method(INTERFACE, in_signature="sa{sv}h", out_signature="a{sv}",
                             async_callbacks=("reply", "error"))
        def CaptureScreen(self, name, options, pipe, reply, error):
            fd = pipe.take()
            native = bool(options.get("native-resolution", False))
            cursor = bool(options.get("include-cursor", False))
            if self.mode == "refuse":
                os.close(fd)
                print("CaptureScreen %s refused" % name, flush=True)
                error(dbus.exceptions.DBusException("The process is not authorized to take a screenshot",
                                                    name="org.kde.KWin.ScreenShot2.Error.NoAuthorized"))
                return
            if name not in outputs:
                os.close(fd)
                error(dbus.exceptions.DBusException("Invalid screen requested",
                                                    name="org.kde.KWin.ScreenShot2.Error.InvalidScreen"))
                return
            w, h, scale = outputs[name]
            data = images[name]
            if not native and scale != 1:
                # A logical-size picture: every scale-th pixel of the native one.
                s = int(scale)
                stride = w * bpp + pad
                data = b"".join(b"".join(data[y * stride + x * bpp:y * stride + (x + 1) * bpp] for x in range(0, w, s))
                                + b"\xee" * pad for y in range(0, h, s))
                w, h, scale = w // s, h // s, 1.0
            results = {"type": "raw", "width": dbus.UInt32(w), "height": dbus.UInt32(h),
                       "stride": dbus.UInt32(w * bpp + pad), "format": dbus.UInt32(fmt),
                       "scale": dbus.Double(scale), "screen": name}
            print("CaptureScreen %s native=%d cursor=%d -> %dx%d format %d stride %d scale %g"
                  % (name, native, cursor, w, h, fmt, w * bpp + pad, scale), flush=True)

            self.send(fd, data, results, reply)

        def send(self, fd, data, results, reply):
            """Answers and writes the image in the order the mode says."""
            def write(then=None):
                try:
                    with os.fdopen(fd, "wb") as f:
                        f.write(data[:len(data) // 2] if self.mode == "short" else data)
                except OSError as e:
                    print("write failed: %s" % e, flush=True)
                if then:
                    GLib.idle_add(then)

            if self.mode == "stall":
                self.held.append(fd)
                reply(results)
            elif self.mode == "write-first":
                threading.Thread(target=write, args=(lambda: reply(results),), daemon=True).start()
            else:
                reply(results)
                threading.Thread(target=write, daemon=True).start()

        @dbus.service.method(INTERFACE, in_signature="a{sv}h", out_signature="a{sv}",
                             async_callbacks=("reply", "error"))
        def CaptureActiveWindow(self, options, pipe, reply, error):
            fd = pipe.take()
            if self.mode in ("refuse", "refuse-window"):
                os.close(fd)
                print("CaptureActiveWindow refused", flush=True)
                error(dbus.exceptions.DBusException("The process is not authorized to take a screenshot",
                                                    name="org.kde.KWin.ScreenShot2.Error.NoAuthorized"))
                return
            flags = " ".join("%s=%d" % (word, bool(options.get(option, default))) for word, option, default in (
                ("decoration", "include-decoration", False), ("shadow", "include-shadow", True),
                ("native", "native-resolution", False), ("cursor", "include-cursor", False)))
            _, _, w, h, _ = self.window["geometry"]
            stride = w * bpp + pad
            results = {"type": "raw", "width": dbus.UInt32(w), "height": dbus.UInt32(h),
                       "stride": dbus.UInt32(stride), "format": dbus.UInt32(fmt)}
            if version >= 4:
                results["windowId"] = self.window["id"]
                results["scale"] = dbus.Double(1.0)
            print("CaptureActiveWindow %s -> %dx%d window %s"
                  % (flags, w, h, results.get("windowId", "(none)")), flush=True)
            self.send(fd, bytes(stride * h), results, reply)

        @dbus.service.method(INTERFACE, in_signature="iiuua{sv}h", out_signature="a{sv}",
                             async_callbacks=("reply", "error"))
        def CaptureArea(self, x, y, w, h, options, pipe, reply, error):
            fd = pipe.take()
            if self.mode == "refuse":
                os.close(fd)
                print("CaptureArea refused", flush=True)
                error(dbus.exceptions.DBusException("The process is not authorized to take a screenshot",
                                                    name="org.kde.KWin.ScreenShot2.Error.NoAuthorized"))
                return
            first = next(iter(outputs))
            area = rows_of(first, int(x), int(y), int(w), int(h))
            print("CaptureArea %d,%d %dx%d -> format %d" % (x, y, w, h, fmt), flush=True)
            reply({"type": "raw", "width": dbus.UInt32(w), "height": dbus.UInt32(h),
                   "stride": dbus.UInt32(w * bpp + pad), "format": dbus.UInt32(fmt), "scale": dbus.Double(1.0)})
            with os.fdopen(fd, "wb") as f:
                f.write(area)

        @dbus.service.method("org.frambo.test.KWin", in_signature="s", out_signature="")
        def SetMode(self, mode):
            self.mode = str(mode)
            print("mode %s" % self.mode, flush=True)

        @dbus.service.method("org.frambo.test.KWin", in_signature="iiiis", out_signature="")
        def SetActiveWindow(self, x, y, w, h, app_id):
            app_id = str(app_id)
            self.window = {"id": "{%s}" % uuid.uuid4(), "geometry": (int(x), int(y), int(w), int(h), app_id)}
            print("active window %s %d,%d %dx%d %s" % (self.window["id"], x, y, w, h, app_id), flush=True)

    class Windows(dbus.service.Object):
        def __init__(self, bus, screenshots):
            super().__init__(bus, "/KWin")
            self.screenshots = screenshots

        @dbus.service.method("org.kde.KWin", in_signature="s", out_signature="a{sv}")
        def getWindowInfo(self, window_id):
            print("getWindowInfo %s" % window_id, flush=True)
            window = self.screenshots.window
            if str(window_id) != window["id"]:
                return dbus.Dictionary({}, signature="sv")
            x, y, w, h, app_id = window["geometry"]
            own = app_id == "app.frambo.Frambo"
            return dbus.Dictionary({
                "x": dbus.Int32(x), "y": dbus.Int32(y), "width": dbus.Int32(w), "height": dbus.Int32(h),
                "caption": "frambo" if own else "a window of %s" % app_id,
                "desktopFile": app_id, "resourceClass": app_id,
                "resourceName": "frambo" if own else app_id.split(".")[-1],
                "type": dbus.Int32(NORMAL_WINDOW), "minimized": False, "fullscreen": False,
                "uuid": window["id"]}, signature="sv")

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    service = ScreenShot(bus)
    windows = Windows(bus, service)
    name = dbus.service.BusName("org.kde.KWin", bus)
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    if sys.argv[1] == "serve":
        serve(sys.argv[2:])
    elif sys.argv[1] == "pattern":
        name, x, y, w, h, path = sys.argv[2:8]
        write_ppm(name, int(x), int(y), int(w), int(h), path)
    else:
        sys.exit("usage: kwin_screenshot_service.py serve|pattern ...")
