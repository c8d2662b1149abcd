"""KWin's own picture of the screen, through its screenshot interface
(org.kde.KWin.ScreenShot2 on the session bus), written as a PPM file:

  kwin_shot.py screen FILE           the active output, at its pixel size
  kwin_shot.py area X Y W H FILE     a logical area of the layout

KWin answers only a program whose menu entry grants the interface, found by
its executable: run this with a copy of the interpreter that an entry of its
own names (kwin_lib.sh). Prints the results KWin gave; exits 1 on a refusal.
"""
import os
import sys

import dbus


def main():
    kind, args = sys.argv[1], sys.argv[2:]
    bus = dbus.SessionBus()
    shot = dbus.Interface(bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2"), "org.kde.KWin.ScreenShot2")
    read, write = os.pipe()
    options = {"native-resolution": True, "include-cursor": False}
    try:
        if kind == "screen":
            out = args[0]
            results = shot.CaptureActiveScreen(options, dbus.types.UnixFd(write))
        else:
            x, y, w, h, out = int(args[0]), int(args[1]), int(args[2]), int(args[3]), args[4]
            results = shot.CaptureArea(x, y, w, h, options, dbus.types.UnixFd(write))
    except dbus.DBusException as e:
        print("refused:", e.get_dbus_name(), e.get_dbus_message())
        return 1
    finally:
        os.close(write)
    with os.fdopen(read, "rb") as pipe:
        data = pipe.read()
    width, height, stride = int(results["width"]), int(results["height"]), int(results["stride"])
    fmt = int(results["format"])
    print("results", {str(k): v for k, v in results.items()})
    # QImage's 32-bit formats (RGB32, ARGB32, premultiplied) are B, G, R, A
    # bytes in memory on a little-endian machine.
    if fmt not in (4, 5, 6) or len(data) < stride * height:
        print("unexpected picture: format", fmt, "bytes", len(data))
        return 1
    rows = bytearray()
    for row in range(height):
        line = data[row * stride:row * stride + width * 4]
        rgb = bytearray(width * 3)
        rgb[0::3] = line[2::4]
        rgb[1::3] = line[1::4]
        rgb[2::3] = line[0::4]
        rows += rgb
    with open(out, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        f.write(rows)
    return 0


if __name__ == "__main__":
    sys.exit(main())
