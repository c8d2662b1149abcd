/*
 * Runs a capture from the permission question to a frozen screen under the overlay, ends it on
 * cancel or failure, and reopens a shelf item as if it were a freshly frozen screen. The steps are
 * coroutines that share busy_, the session and the counter capture_. begin and reopen raise the
 * counter and keep its value; where they or _freeze find it changed after a wait, the capture was
 * ended meanwhile and the shared state is no longer theirs to clear. Failures come together in
 * cancel, which leaves the overlay and resets the session.
 */
#include "app/capture/capture_controller.h"
#include "app/capture/log_text.h"

#include "app/services/permission_status.h"
#include "app/services/screen_capture.h"
#include "plugins/window/window_manager.h"
#include "toolkit/channel/method_channel.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/core/errors.h"
#include "toolkit/core/plugin_registry.h"

#include <QBuffer>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <chrono>
#include <cmath>

namespace frambo {

namespace {

// Valid only inside a catch handler, where there is a current exception to describe.
QString _error() { return ToolkitErrors::describe(std::current_exception()); }

QString _scaleText(double scale) { return scaleLogText(scale); }

QString _whole(double value) { return QString::number(std::llround(value)); }

}  // namespace

QCoro::Task<CaptureStart> CaptureController::begin(CaptureIntent intent, CaptureMode mode) {
  // busy_ covers the waits before the session has a target; the target covers the rest of an open
  // capture.
  if (busy_ || session_.target()) co_return CaptureStart::busy;
  busy_ = true;
  freezePending_ = false;
  const quint64 capture = ++capture_;
  bool overlayEntered = false;
  CaptureStart failure = CaptureStart::failed;
  try {
    bool permitted = co_await ScreenCapture::hasPermission();
    if (!permitted) {
      permitted = co_await ScreenCapture::requestPermission(true);
      // Reached only when the request came back with an answer; one that throws goes to the
      // handlers below.
      PermissionStatus::setUnanswered(false);
    }
    if (!permitted) {
      PermissionStatus::tellRefused();
      busy_ = false;
      co_return CaptureStart::noPermission;
    }
    std::optional<ScreenTarget> target;
    std::optional<Rect> preset;
    // Asked before our own window is hidden, so that hiding it cannot change the answer. With no
    // active window the capture goes on as a region without a preset.
    if (mode == CaptureMode::window) {
      if (auto window = co_await ScreenCapture::activeWindow()) {
        target = window->target;
        preset = window->rect;
      } else {
        mode = CaptureMode::region;
      }
    }
    co_await _hideSettingsWindow();
    if (!target) target = co_await ScreenCapture::screenUnderCursor();
    if (mode == CaptureMode::screen) preset = Rect{0, 0, target->size.width, target->size.height};

    session_.start(*target, mode, intent);
    if (preset) session_.setSelection(*preset);
    // Set before the wait, so that an overlay that fails while coming up is still told to leave.
    overlayEntered = true;
    co_await ScreenCapture::enterOverlay(target->displayId, preset.has_value());
    // Cancelled meanwhile: it did start, and the user ended it.
    if (capture != capture_) co_return CaptureStart::started;

    // A region drag may have asked for the freeze while the overlay was
    // still coming up; it was held back by busy and runs now.
    const bool freezeNow = preset.has_value() || freezePending_;
    freezePending_ = false;
    // Has to be cleared before _freeze, which returns at once while busy_ is set.
    busy_ = false;
    if (freezeNow && !co_await _freeze()) co_return CaptureStart::failed;
    co_return CaptureStart::started;
  } catch (const PlatformException &e) {
    debugPrint(QStringLiteral("[capture] failed: ") + _error());
    // The screen could not be taken (a desktop that cancelled or refused
    // its screenshot): no overlay shows, so the user hears why this way.
    // The desktop's refusal of the program, or its question unanswered,
    // end on the permission's own path, which the row explains.
    if (e.code == QLatin1String("capture_failed")) _tellCaptureFailed(e.message);
    // The counter is compared so that a capture cancelled meanwhile does not report a refusal.
    if (e.code == QLatin1String("no_permission") && capture == capture_) {
      PermissionStatus::tellRefused();
      failure = CaptureStart::noPermission;
    }
    if (e.code == QLatin1String("no_answer") && capture == capture_) {
      PermissionStatus::tellUnanswered();
      failure = CaptureStart::noPermission;
    }
  } catch (...) {
    debugPrint(QStringLiteral("[capture] failed: ") + _error());
  }
  // Must come before the cleanup, because cancel raises the counter itself.
  if (capture != capture_) co_return CaptureStart::failed;
  freezePending_ = false;
  // Done after the handlers, as C++ allows no co_await inside a catch.
  if (overlayEntered) co_await _leaveAfterFailure();
  session_.reset();
  busy_ = false;
  co_return failure;
}

QCoro::Task<> CaptureController::_hideSettingsWindow() {
  const auto window = PluginRegistry::get<WindowManager>();
  if (!window || !co_await window->isVisible()) co_return;
  co_await window->hide();
  co_await window->setSkipTaskbar(true);
  // Gives the hidden window time to leave the screen before the steps that follow. Skipped when
  // there was no visible window.
  co_await QCoro::sleepFor(std::chrono::milliseconds(120));
}

QCoro::Task<> CaptureController::freeze() {
  // The session has a target but no picture yet and a step is running, so _freeze would do
  // nothing; the request is kept for begin to pick up.
  if (busy_ && session_.target() && !session_.screen()) {
    freezePending_ = true;
    co_return;
  }
  co_await _freeze();
}

// True means only that nothing failed: it is also the answer when there is no target, the screen
// is already frozen or another step is running.
QCoro::Task<bool> CaptureController::_freeze() {
  if (!session_.target() || session_.screen() || busy_) co_return true;
  busy_ = true;
  const quint64 capture = capture_;
  QElapsedTimer stopwatch;
  stopwatch.start();
  bool ok = true;
  try {
    auto screen = std::make_unique<CapturedScreen>(co_await ScreenCapture::capture(session_.target()->displayId));
    // The picture came too late for its capture, so it is disposed of. busy_ is cleared only if no
    // other capture has begun counting.
    if (capture != capture_ || !session_.target()) {
      screen->dispose();
      if (capture == capture_) busy_ = false;
      co_return true;
    }
    // Size and scale are read now because the pointer is null once moved into the session.
    const QSize pixels = screen->image().size();
    const double scale = screen->target().scale;
    co_await session_.attachScreen(std::move(screen));
    co_await ScreenCapture::freezeOverlay();
    debugPrint(QStringLiteral("[capture] ") + QString::number(pixels.width()) + QLatin1Char('x') +
               QString::number(pixels.height()) + QStringLiteral(" @") + _scaleText(scale) +
               QStringLiteral("x frozen in ") + QString::number(stopwatch.elapsed()) + QStringLiteral(" ms"));
  } catch (...) {
    debugPrint(QStringLiteral("[capture] freeze failed: ") + _error());
    ok = false;
  }
  if (capture != capture_) co_return ok;
  // cancel resets the session here, which is why begin only reports the failure when it gets
  // false.
  if (!ok) co_await _leaveAfterFailure();
  busy_ = false;
  co_return ok;
}

QCoro::Task<> CaptureController::cancel() {
  // Whatever the abandoned capture still waits for no longer holds the next
  // one back. The session is reset even when the host fails to leave overlay
  // mode, so the next capture does not answer busy forever.
  ++capture_;
  busy_ = false;
  freezePending_ = false;
  std::exception_ptr failure;
  try {
    co_await ScreenCapture::exitOverlay();
  } catch (...) {
    failure = std::current_exception();
  }
  session_.reset();
  // Thrown again only after the reset, so the caller still learns that the overlay did not leave.
  if (failure) std::rethrow_exception(failure);
}

// Logs and swallows an error from cancel, so that the callers can finish their own cleanup.
QCoro::Task<> CaptureController::_leaveAfterFailure() {
  try {
    co_await cancel();
  } catch (...) {
    debugPrint(QStringLiteral("[capture] failed: ") + _error());
  }
}

// The item is taken by value, so it lives across the suspensions.
QCoro::Task<CaptureStart> CaptureController::reopen(ShelfItem item) {
  if (busy_ || session_.target()) co_return CaptureStart::busy;
  busy_ = true;
  const quint64 capture = ++capture_;
  bool overlayEntered = false;
  try {
    co_await _hideSettingsWindow();
    const ScreenTarget target = co_await ScreenCapture::screenUnderCursor();
    const double W = target.size.width, H = target.size.height;
    const double w = item.size.width, h = item.size.height;
    // Centres the item on whole logical units, never left of or above the screen: 801 wide on 1920
    // gives 559.5, floored to 559.
    const Offset offset{std::floor(std::max((W - w) / 2, 0.0)), std::floor(std::max((H - h) / 2, 0.0))};
    // The selection is cut at the screen's edge: an item 2000 wide on 1920 starts at 0 and is
    // selected up to 1920.
    const Rect area{offset.dx, offset.dy, offset.dx + std::min(w, W - offset.dx), offset.dy + std::min(h, H - offset.dy)};
    // Composed before the session starts, so an unreadable file or a bad size fails with no
    // overlay to take down.
    QImage image = _composeShelfScreen(item, target, offset);
    debugPrint(QStringLiteral("[shelf] reopen ") + _whole(w) + QLatin1Char('x') + _whole(h) + QStringLiteral(" on ") +
               _whole(W) + QLatin1Char('x') + _whole(H) + QStringLiteral(" @") + _scaleText(target.scale) +
               QLatin1Char('x'));

    session_.start(target, CaptureMode::shelf, CaptureIntent::capture, item.shelfId);
    session_.setSelection(area);
    co_await session_.attachScreen(std::make_unique<CapturedScreen>(std::move(image), target));
    AnnotationList moved;
    moved.reserve(item.annotations.size());
    // shelve stored the marks relative to the crop's corner; the same offset that places the crop
    // moves them back over it.
    for (const auto &annotation : item.annotations) moved.push_back(annotation->moved(offset));
    session_.restoreAnnotations(std::move(moved));

    overlayEntered = true;
    co_await ScreenCapture::enterOverlay(target.displayId);
    co_await ScreenCapture::freezeOverlay();
    // Cancelled meanwhile: it did start, and the user ended it.
    if (capture != capture_) co_return CaptureStart::started;
    busy_ = false;
    co_return CaptureStart::started;
  } catch (...) {
    debugPrint(QStringLiteral("[shelf] reopen failed: ") + _error());
  }
  if (capture != capture_) co_return CaptureStart::failed;
  if (overlayEntered) co_await _leaveAfterFailure();
  session_.reset();
  busy_ = false;
  co_return CaptureStart::failed;
}

QImage CaptureController::_decodePng(const QByteArray &bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  // The reader opens the closed buffer itself, and the fixed format makes it refuse anything but
  // PNG.
  QImageReader reader(&buffer, "png");
  QImage image = reader.read();
  if (image.isNull()) throw FormatError(QStringLiteral("cannot decode the PNG: ") + reader.errorString());
  return image;
}

QImage CaptureController::_composeShelfScreen(const ShelfItem &item, const ScreenTarget &target, Offset offset) {
  QFile file(item.imagePath);
  if (!file.open(QIODevice::ReadOnly)) {
    throw StateError(QStringLiteral("cannot read ") + item.imagePath + QStringLiteral(": ") + file.errorString());
  }
  const QImage crop = _decodePng(file.readAll());
  const double s = target.scale;
  // Device pixels, rounded: 1707 at scale 1.5 is 2560.5 and becomes 2561.
  const double width = std::round(target.size.width * s), height = std::round(target.size.height * s);
  // Compared before the int conversion, whose overflow is undefined.
  const auto usable = [](double side) { return side >= 1 && side <= double(ScreenTarget::maxDeviceSide); };
  // A NaN side fails both comparisons and is refused here as well.
  if (!usable(width) || !usable(height)) {
    throw StateError(QStringLiteral("cannot reopen onto a screen of %1 x %2 pixels").arg(width).arg(height));
  }
  QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) throw StateError(QStringLiteral("cannot allocate the reopened screen"));
  image.setDevicePixelRatio(1.0);
  // An opaque ground for all of the screen that the crop does not cover.
  image.fill(QColor::fromRgba(0xFF26282C));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.scale(s, s);
  // The crop is stretched to the item's logical size whatever its own pixels: 200 pixels kept for
  // a width of 100 fill 100 device pixels at scale 1 and 200 at scale 2.
  painter.drawImage(QRectF(offset.dx, offset.dy, item.size.width, item.size.height), crop, QRectF(crop.rect()));
  // Ended explicitly so that no painter is active on the image when it is returned.
  painter.end();
  return image;
}

}  // namespace frambo
