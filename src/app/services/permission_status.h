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
  static QCoro::Task<> start();
  static QCoro::Task<> refresh();

  // The interval of the pending poll in ms, or none; for tests.
  static std::optional<int> pendingPollInterval();
  static void resetForTests();

 private:
  static void _schedule(bool value);
};

}  // namespace frambo
