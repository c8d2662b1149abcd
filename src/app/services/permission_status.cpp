/*
 * Polls the host for the screen-recording permission and publishes the result through notifiers
 * that live as long as the process. Each refresh ends by arming a single-shot timer whose timeout
 * starts the next one, so a single start() keeps the chain going, and the latest answer sets the
 * pace.
 */
#include "app/services/permission_status.h"

#include "app/l10n/app_localizations.h"
#include "app/services/app_notifications.h"
#include "app/services/screen_capture.h"
#include "toolkit/core/async.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/core/errors.h"

#include <QTimer>
#include <memory>

namespace frambo {

namespace {

std::unique_ptr<QTimer> &_pollTimer() {
  static auto *timer = new std::unique_ptr<QTimer>();  // never freed, like the value it serves
  return *timer;
}

}  // namespace

ValueNotifier<std::optional<bool>> &PermissionStatus::granted() {
  static auto *value = new ValueNotifier<std::optional<bool>>(std::nullopt);
  return *value;
}

ValueNotifier<bool> &PermissionStatus::unanswered() {
  static auto *value = new ValueNotifier<bool>(false);
  return *value;
}

void PermissionStatus::setUnanswered(bool value) { unanswered().setValue(value); }

namespace {

void tellNotTaken(const QString &why) {
  NotificationOptions options;
  options.id = QStringLiteral("capture_failed");
  detach(AppNotifications::show(why, AppLocalizations::of().captureFailedNotificationTitle(), options));
}

}  // namespace

void PermissionStatus::tellRefused() { tellNotTaken(AppLocalizations::of().permissionRefusedNote()); }

void PermissionStatus::tellUnanswered() {
  // Marked before the notification is sent, so the mark does not depend on the host showing
  // anything.
  setUnanswered(true);
  tellNotTaken(AppLocalizations::of().permissionUnansweredNote());
}

QCoro::Task<> PermissionStatus::start() { co_await refresh(); }

QCoro::Task<> PermissionStatus::refresh() {
  bool value = false;
  try {
    value = co_await ScreenCapture::hasPermission();
  } catch (...) {
    debugPrint(QStringLiteral("[permission] hasPermission failed: ") +
               ToolkitErrors::describe(std::current_exception()));
    // A failed query leaves granted() as it was and takes just the interval from it. No value is
    // not equal to false, so a failure before the first answer waits 5000 ms and not 2000.
    _schedule(granted().value() != std::optional<bool>(false));
    co_return;
  }
  // Only a grant clears the mark here; a plain "not granted" leaves it standing.
  if (value) unanswered().setValue(false);
  if (granted().value() != value) {
    debugPrint(QStringLiteral("[permission] screen recording granted=") +
               (value ? QStringLiteral("true") : QStringLiteral("false")));
    granted().setValue(value);
  }
  _schedule(value);
}

void PermissionStatus::_schedule(bool value) {
  auto &timer = _pollTimer();
  // Replacing the timer destroys one that is still pending, so a refresh called by hand does not
  // start a second chain beside the first.
  timer.reset(new QTimer());
  timer->setSingleShot(true);
  timer->setInterval(value ? 5000 : 2000);
  QObject::connect(timer.get(), &QTimer::timeout, [] { detach(refresh()); });
  timer->start();
}

std::optional<int> PermissionStatus::pendingPollInterval() {
  const auto &timer = _pollTimer();
  if (!timer || !timer->isActive()) return std::nullopt;
  return timer->interval();
}

void PermissionStatus::resetForTests() {
  _pollTimer().reset();
  granted().setValue(std::nullopt);
  unanswered().setValue(false);
}

}  // namespace frambo
