#pragma once

#include "host/platform/portal/portal_screenshot_grabber.h"
#include "host/platform/session_backend.h"

#include <QDBusConnection>

namespace frambo {

// The desktop portal: its Screenshot with the permission it keeps, and its
// GlobalShortcuts where the desktop offers them. `forced` naming another
// capture backend offers no capture; naming the portal, it also tells no
// window (as on a desktop that has only the portal).
SessionBackend makePortalBackend(CaptureBackend forced, const QDBusConnection &bus);

// The portal's Screenshot, or null with why added ("portal: ...").
std::unique_ptr<PortalScreenshotGrabber> openPortalGrabber(QStringList *why);

}  // namespace frambo
