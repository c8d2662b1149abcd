#pragma once

#include "host/platform/session_backend.h"

#include <QDBusConnection>

namespace frambo {

// KWin's ScreenShot2 on `bus` (the desktop portal for what KWin refuses,
// unless `forced` names KWin) with KWin's own access, and its window list
// (KWin serves it on X11 too). `forced` naming another backend offers no
// capture; naming the portal, no window list either.
SessionBackend makeKWinBackend(CaptureBackend forced, const QDBusConnection &bus);

}  // namespace frambo
