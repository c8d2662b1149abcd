/*
 * Gets a display's frame from a portal screenshot, either later or while the caller waits.
 * grabLater starts the request, reads and decodes the answer on the portal's thread, then posts
 * the result to the thread of ui_, where the permission record may reword a failure before `done`
 * runs. grab does the waiting and the reading on the calling thread. Both go through read, which
 * deletes the desktop's file and decodes into kept_; warm prepares that buffer and release drops
 * it, with lock_ held around each use because the threads differ.
 */
#include "host/platform/portal/portal_screenshot_grabber.h"

#include "host/platform/portal/portal_screen_access.h"
#include "host/platform/portal/portal_screenshot.h"
#include "toolkit/channel/large_buffer.h"
#include "toolkit/core/debug_print.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <memory>

namespace frambo {

namespace {

using namespace std::chrono_literals;

// The desktop writes and we read a PNG of the whole desktop: GNOME takes
// about a second for a 5K one on a loaded machine. A caller that waits
// (grab()) waits this long at most.
constexpr auto kScreenshotTimeout = 10s;
// Where the portal may ask the user first, the user may think a while; the
// portal gives up on its dialog after 25 s, without a word (see
// portal_screen_access.cpp), which the capture then says.
constexpr auto kAskingTimeout = 27s;

}  // namespace

// Starts from a null rectangle, which a union ignores: 1920x1080 at 0,0 and 1280x720 at 1920,0
// give 3200x1080. With no screen the result stays empty, and the cropping code then reports that
// there is no picture.
QRect desktopBounds() {
  QRect box;
  for (const QScreen *screen : QGuiApplication::screens()) box |= screen->geometry();
  return box;
}

// Checks the portal on the shared session bus first, waiting up to 5 s, and only then builds a
// grabber with its own connection. Null with `why` set if either is missing.
std::unique_ptr<PortalScreenshotGrabber> PortalScreenshotGrabber::open(QString *why) {
  if (!PortalScreenshot::offered(QDBusConnection::sessionBus(), 5s, why)) return nullptr;
  std::unique_ptr<PortalScreenshotGrabber> grabber(new PortalScreenshotGrabber);
  if (!grabber->portal_.connected()) {
    *why = QStringLiteral("no connection of its own to the session bus");
    return nullptr;
  }
  return grabber;
}

// Reads the answer's file, deletes it and cuts out the display. `answeredMs` is the time the
// portal took and serves the log line only.
GrabResult PortalScreenshotGrabber::read(const PortalResponse &response, const HostDisplay &display,
                                         const QRect &desktop, qint64 answeredMs) {
  QElapsedTimer clock;
  clock.start();
  QString why;
  if (!response.succeeded()) {
    // Called for its wording: without a success code take fills in `why` and returns before it
    // looks for a file.
    PortalScreenshot::take(response, &why);
    return {std::nullopt, why, {}};
  }
  const QUrl uri(response.results.value(QStringLiteral("uri")).toString());
  if (!uri.isLocalFile()) {
    return {std::nullopt, QStringLiteral("the desktop portal's screenshot is no local file: ") + uri.toString(), {}};
  }
  QFile file(uri.toLocalFile());
  if (!file.open(QIODevice::ReadOnly)) {
    return {std::nullopt, QStringLiteral("the desktop portal's screenshot %1 could not be read: %2")
                              .arg(file.fileName(), file.errorString()), {}};
  }
  // Made for us alone, and nobody asked to keep it.
  const QByteArray png = file.readAll();
  // The bytes are in memory by now, so the file goes before the decoding, whose outcome no longer
  // matters to it.
  file.remove();
  const qint64 readMs = clock.elapsed();
  std::optional<GrabbedImage> part;
  {
    // Held through the whole decode, which writes into kept_. A warm or release from another
    // thread waits here rather than swapping the buffer underneath it.
    std::lock_guard lock(lock_);
    part = displayPartOf(png, desktop, display, &kept_, &why);
  }
  if (part) {
    debugPrint(QStringLiteral("[capture] portal screenshot of %1 KB in %2 ms (answer %3 ms, file %4 ms, %5x%6 part)")
                   .arg(png.size() / 1024)
                   .arg(answeredMs + clock.elapsed())
                   .arg(answeredMs)
                   .arg(readMs)
                   .arg(part->width)
                   .arg(part->height));
  }
  return {std::move(part), why, {}};
}

void PortalScreenshotGrabber::grabLater(const HostDisplay &display, std::function<void(GrabResult)> done) {
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  // Taken before the request starts and carried along by value, because Qt's screen list belongs
  // to the UI thread and the answer is handled on another.
  const QRect desktop = desktopBounds();
  // Only a remembered "yes" rules out a question to the user and earns the short 10 s wait. With
  // no record set, or any other entry, the wait is 27 s.
  const bool mayAsk = access_ == nullptr || access_->lastStored() != PortalScreenAccess::Stored::yes;
  portal_.start(PortalScreenshot::kInterface, QStringLiteral("Screenshot"), PortalScreenshot::arguments(),
                PortalScreenshot::options(), mayAsk ? kAskingTimeout : kScreenshotTimeout,
                [this, display, desktop, clock, done = std::move(done)](PortalResponse response) mutable {
                  // On the portal's thread: the file is read and decoded here.
                  GrabResult result = read(response, display, desktop, clock->elapsed());
                  // Queued to the thread ui_ lives on, so access_ and `done` are used there and
                  // not on the portal's thread.
                  QMetaObject::invokeMethod(&ui_, [this, response = std::move(response), result = std::move(result),
                                                   done = std::move(done)]() mutable {
                    // A cancel keeps the message it already has, and without a record there is
                    // nothing to ask; both finish at once.
                    if (access_ == nullptr || response.code == PortalResponse::kCancelled) {
                      done(std::move(result));
                      return;
                    }
                    // Asked after a success too, so that the record learns from it. Only a result
                    // without an image is reworded, and a file that could not be read though the
                    // permission was granted keeps read's own message.
                    access_->answerOf(response, [result = std::move(result), done = std::move(done)](
                                                    PermissionAnswer answer) mutable {
                      if (!result.image && answer == PermissionAnswer::refused) {
                        result.code = QStringLiteral("no_permission");
                        result.message = QStringLiteral("the desktop does not allow this program's screenshots");
                      } else if (!result.image && answer == PermissionAnswer::unanswered) {
                        result.code = QStringLiteral("no_answer");
                        result.message = QStringLiteral("the desktop's question whether to allow screenshots got no answer");
                      }
                      done(std::move(result));
                    });
                  });
                });
}

// Waits at most 10 s and does not consult access_, so a failure keeps read's plain message and
// gets no "no_permission" or "no_answer" code.
GrabResult PortalScreenshotGrabber::grab(const HostDisplay &display) {
  QElapsedTimer clock;
  clock.start();
  const PortalResponse response = portal_.call(PortalScreenshot::kInterface, QStringLiteral("Screenshot"),
                                               PortalScreenshot::arguments(), PortalScreenshot::options(),
                                               kScreenshotTimeout);
  return read(response, display, desktopBounds(), clock.elapsed());
}

// The next grab or warm allocates a buffer again.
void PortalScreenshotGrabber::release() {
  std::lock_guard lock(lock_);
  kept_ = ByteBuffer();
}

// Allocates ahead of the grab, so that the decode finds a buffer of the right size: 3840x2160
// needs 33177600 bytes. An empty rectangle changes nothing.
void PortalScreenshotGrabber::warm(const QRect &pixels) {
  const qsizetype bytes = qsizetype(pixels.width()) * pixels.height() * 4;
  std::lock_guard lock(lock_);
  if (bytes > 0 && (kept_.isShared() || kept_.size() != bytes)) kept_ = largeBuffer(bytes);
}

// Compares byte counts, not shapes: a buffer for 1920x1080 also serves 1080x1920.
bool PortalScreenshotGrabber::isWarm(const QRect &pixels) const {
  std::lock_guard lock(lock_);
  return kept_.size() == qsizetype(pixels.width()) * pixels.height() * 4;
}

}  // namespace frambo
