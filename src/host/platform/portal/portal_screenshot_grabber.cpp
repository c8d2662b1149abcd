#include "host/platform/portal/portal_screenshot_grabber.h"

#include "host/platform/portal/portal_screenshot.h"
#include "toolkit/core/debug_print.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>

namespace frambo {

namespace {

using namespace std::chrono_literals;

// The desktop writes and we read a PNG of the whole desktop: GNOME takes
// about a second for a 5K one on a loaded machine. The UI thread waits
// this long at most.
constexpr auto kScreenshotTimeout = 10s;

}  // namespace

QRect desktopBounds() {
  QRect box;
  for (const QScreen *screen : QGuiApplication::screens()) box |= screen->geometry();
  return box;
}

std::unique_ptr<PortalScreenshotGrabber> PortalScreenshotGrabber::open(QString *why) {
  if (!PortalScreenshot::offered(QDBusConnection::sessionBus(), 5s, why)) return nullptr;
  std::unique_ptr<PortalScreenshotGrabber> grabber(new PortalScreenshotGrabber);
  if (!grabber->portal_.connected()) {
    *why = QStringLiteral("no connection of its own to the session bus");
    return nullptr;
  }
  return grabber;
}

GrabResult PortalScreenshotGrabber::grab(const HostDisplay &display) {
  QElapsedTimer clock;
  clock.start();
  const PortalResponse response = portal_.call(PortalScreenshot::kInterface, QStringLiteral("Screenshot"),
                                               PortalScreenshot::arguments(), PortalScreenshot::options(),
                                               kScreenshotTimeout);
  const qint64 answered = clock.elapsed();
  QString why;
  const std::optional<QImage> picture = PortalScreenshot::take(response, &why);
  if (!picture) return {std::nullopt, why};
  const qint64 read = clock.elapsed();
  std::optional<GrabbedImage> part = displayPart(*picture, desktopBounds(), display, &why);
  if (part) {
    debugPrint(QStringLiteral("[capture] portal screenshot %1x%2 in %3 ms (answer %4 ms, read %5 ms, %6x%7 part)")
                   .arg(picture->width())
                   .arg(picture->height())
                   .arg(clock.elapsed())
                   .arg(answered)
                   .arg(read - answered)
                   .arg(part->width)
                   .arg(part->height));
  }
  return {std::move(part), why};
}

}  // namespace frambo
