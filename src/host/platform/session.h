#pragma once

#include <QByteArray>
#include <QString>

namespace frambo {

// The kind of desktop session the program runs in. Every host service has
// one backend per kind, chosen once at start from this.
enum class SessionType { x11, wayland };

// FRAMBO_SESSION (x11 or wayland) forces a kind, for tests; otherwise a
// WAYLAND_DISPLAY makes it a Wayland session (its DISPLAY, if any, is
// XWayland's), and anything else is X11. An unknown forced name is ignored.
SessionType sessionTypeFrom(const QByteArray &forced, const QByteArray &waylandDisplay);

// The session of this run, read from the environment on first use.
SessionType currentSession();

const char *sessionName(SessionType type);

// Before the application object: on a Wayland session Qt runs on its
// wayland platform (xcb as the fallback when that plug-in is missing),
// unless the user chose a platform.
void chooseQtPlatform(SessionType type);

// Why the display cannot be captured with Qt on `qtPlatform` in this
// session, or empty when it can. An X11 client on a Wayland session reads
// XWayland's root window, which is black where other programs' windows are.
// `waylandPluginFound` tells what the user can do: install Qt's wayland
// platform plug-in, or choose it.
QString captureBlockedReason(SessionType type, const QString &qtPlatform, bool waylandPluginFound);
// An X11 build running on XWayland inside a Wayland session.
bool onXWayland(SessionType type, const QString &qtPlatform);

// Whether one of Qt's plug-in folders holds its wayland platform plug-in.
bool waylandPlatformPluginFound();

}  // namespace frambo
