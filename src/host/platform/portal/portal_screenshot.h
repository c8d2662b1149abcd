#pragma once

#include "host/display.h"
#include "host/screen_grabber.h"
#include "host/platform/portal/portal_request.h"

#include <QDBusConnection>
#include <QImage>
#include <QRect>
#include <QString>
#include <chrono>
#include <optional>

namespace frambo {

// org.freedesktop.portal.Screenshot, as the capture uses it: the whole
// desktop, without a dialog of the desktop's own (interactive false).
namespace PortalScreenshot {

extern const QString kInterface;
// Screenshot's arguments before its options (the parent window: none).
QVariantList arguments();
QVariantMap options();

// Whether the portal on `bus` offers screenshots; `why` says why not.
// Blocks for at most `timeout` (a portal that is started on demand starts).
bool offered(const QDBusConnection &bus, std::chrono::milliseconds timeout, QString *why);

// The image of a Screenshot request, read from the file the portal's
// answer names, which is removed: it was made for us alone, and nobody
// asked to keep it. A cancel, a refusal or no image: none, `why` says
// which.
std::optional<QImage> take(const PortalResponse &response, QString *why);
// The answer's file removed, unread.
void discard(const PortalResponse &response);

}  // namespace PortalScreenshot

// The part of a portal's picture of the whole desktop that shows
// `display`, at the display's pixel size, as opaque BGRA. `desktop` is the
// bounding box of every display in global points; the picture may be in
// pixels of a scaled layout, so it is mapped by the ratio of its size to
// that box. None when the picture does not cover the display.
std::optional<GrabbedImage> displayPart(const QImage &picture, const QRect &desktop, const HostDisplay &display,
                                        QString *why);

// The same, read from the PNG `file`: where the picture is at the
// display's own pixel size, its part is decoded straight into `kept` (made
// afresh when it is shared or of another size), and nothing else of the
// picture is ever converted; otherwise through QImage and displayPart.
std::optional<GrabbedImage> displayPartOf(QByteArrayView file, const QRect &desktop, const HostDisplay &display,
                                          ByteBuffer *kept, QString *why);

}  // namespace frambo
