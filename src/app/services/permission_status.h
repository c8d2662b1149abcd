#pragma once

#include "toolkit/core/notifiers.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace frambo {

// The observed screen-recording permission, polled every 5 s while granted
// and every 2 s while not. Never more than one poll is pending.
class PermissionStatus {
 public:
  // None until the first answer.
  static ValueNotifier<std::optional<bool>> &granted();
  // The desktop's last question got no answer (its dialog timed out): the
  // row says so until the permission is granted or asked for again.
  static ValueNotifier<bool> &unanswered();
  // A request's outcome: unanswered, or answered (granted or not).
  static void setUnanswered(bool value);
  // The notification a capture refused by the desktop shows, in the
  // program's own words (the one of the other captures not taken).
  static void tellRefused();
  // The same for a question that got no answer, which marks the row too.
  static void tellUnanswered();
  static QCoro::Task<> start();
  static QCoro::Task<> refresh();

  // The interval of the pending poll in ms, or none; for tests.
  static std::optional<int> pendingPollInterval();
  static void resetForTests();

 private:
  static void _schedule(bool value);
};

}  // namespace frambo
