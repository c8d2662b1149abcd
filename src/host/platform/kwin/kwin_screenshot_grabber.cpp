#include "host/platform/kwin/kwin_screenshot_grabber.h"

#include "host/platform/kwin/kwin_desktop_entry.h"

#include "toolkit/channel/large_buffer.h"
#include "toolkit/core/debug_print.h"

#include <QImage>
#include <cstdlib>
#include <cstring>

namespace frambo {
namespace {

GrabResult failure(const QString &why) { return {std::nullopt, why}; }

}  // namespace

KWinScreenshotGrabber::KWinScreenshotGrabber(KWinScreenShot2 service, std::unique_ptr<ScreenGrabber> fallback)
    : service_(std::move(service)), fallback_(std::move(fallback)) {}

GrabResult KWinScreenshotGrabber::grab(const HostDisplay &display) {
  std::lock_guard lock(lock_);
  const qsizetype expected = qsizetype(display.pixelRect.width()) * display.pixelRect.height() * 4;
  // The last image may still be in use: its bytes are not written again.
  if (!(kept_.isDetached() && kept_.size() >= expected)) {
    kept_ = QByteArray(std::max<qsizetype>(expected, 4096), Qt::Uninitialized);
  }
  const QVariantMap options{{QStringLiteral("native-resolution"), true}, {QStringLiteral("include-cursor"), false}};
  const KWinShot shot = service_.capture(QStringLiteral("CaptureScreen"), {display.name}, options, &kept_);
  if (shot.refused() || shot.serviceMissing()) return refused(display, shot);
  if (!shot.image) return failure(shot.message);
  consent_ = allowed;

  const KWinImage &image = *shot.image;
  const qsizetype bytes = qsizetype(image.width) * image.height * 4;
  ByteBuffer out;
  if (decodesInPlace(image)) {
    const QString why = decodeKWinImage(image, reinterpret_cast<const uchar *>(kept_.constData()), image.bytes(),
                                        reinterpret_cast<uchar *>(kept_.data()));
    if (!why.isEmpty()) return failure(why);
    kept_.resize(bytes);
    // Shared with the image: the next grab reads into fresh memory while
    // it lives.
    out = ByteBuffer(kept_);
  } else {
    out = largeBuffer(bytes);
    const QString why = decodeKWinImage(image, reinterpret_cast<const uchar *>(kept_.constData()), image.bytes(),
                                        reinterpret_cast<uchar *>(out.writable()));
    if (!why.isEmpty()) return failure(why);
  }

  GrabbedImage grabbed{image.width, image.height, std::move(out)};
  // An image at another scale than the display's (a KWin that ignored
  // native-resolution, or a fractional scale that Qt rounds) tells its
  // scale itself: see scaleOfImage().
  return {std::move(grabbed), {}};
}

GrabResult KWinScreenshotGrabber::refused(const HostDisplay &display, const KWinShot &shot) {
  if (shot.refused()) consent_ = refusedConsent;
  const QString error =
      shot.errorMessage.isEmpty() ? shot.errorName : shot.errorName + QStringLiteral(": ") + shot.errorMessage;
  // KWin is asked again at every capture, so that an installation or a
  // restart of KWin takes effect; the log says it once. What the installed
  // entries lack is looked up only when it is told.
  if (refusalLogged_ && fallback_) return fallback_->grab(display);
  const QString why = shot.refused()
                          ? QStringLiteral(
                                "KWin does not let this program take screenshots (%1); it lets only programs whose "
                                "installed .desktop file names %2 in X-KDE-DBUS-Restricted-Interfaces, and %3")
                                .arg(error, QLatin1String(kwin::kInterface), kwinEntryVerdict(QLatin1String(kwin::kInterface)))
                          : QStringLiteral("KWin's screenshot service is gone (%1)").arg(error);
  if (!refusalLogged_) {
    refusalLogged_ = true;
    debugPrint(QStringLiteral("[capture] ") + why +
               (fallback_ ? QStringLiteral(": capturing with the next way this session offers")
                          : QStringLiteral(": this session offers no other way to capture")));
  }
  if (fallback_) return fallback_->grab(display);
  return failure(why);
}

std::optional<bool> KWinScreenshotGrabber::askConsent() {
  QByteArray pixel(16, Qt::Uninitialized);
  const KWinShot shot = service_.capture(QStringLiteral("CaptureArea"), {0, 0, 1u, 1u}, {}, &pixel);
  if (shot.refused()) {
    consent_ = refusedConsent;
  } else if (shot.image) {
    consent_ = allowed;
  }
  return authorized();
}

std::optional<bool> KWinScreenshotGrabber::authorized() const {
  switch (consent_.load()) {
    case allowed:
      return true;
    case refusedConsent:
      return false;
    default:
      return std::nullopt;
  }
}

void KWinScreenshotGrabber::release() {
  std::lock_guard lock(lock_);
  kept_ = QByteArray();
  if (fallback_) fallback_->release();
}

void KWinScreenshotGrabber::warm(const QRect &pixels) {
  // While KWin refuses, the captures are the fallback's.
  if (consent_ == refusedConsent && fallback_) {
    fallback_->warm(pixels);
    return;
  }
  std::lock_guard lock(lock_);
  const qsizetype bytes = qsizetype(pixels.width()) * pixels.height() * 4;
  if (bytes <= 0 || (kept_.isDetached() && kept_.size() >= bytes)) return;
  kept_ = QByteArray(bytes, Qt::Uninitialized);
  // Each page touched now, not in the next capture's read.
  prefaultPages(kept_.data(), size_t(bytes), Prefault::Backed);
}

bool KWinScreenshotGrabber::isWarm(const QRect &pixels) const {
  if (consent_ == refusedConsent && fallback_) return fallback_->isWarm(pixels);
  std::lock_guard lock(lock_);
  const qsizetype bytes = qsizetype(pixels.width()) * pixels.height() * 4;
  return kept_.size() >= bytes && bytes > 0;
}

}  // namespace frambo
