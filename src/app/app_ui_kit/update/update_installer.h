#pragma once

#include <QCoro/QCoroTask>

namespace frambo {

// The application side of the host's in-app updater ("app_ui_kit/updater").
class UpdateInstallerMacos {
 public:
  // Whether the host's update framework can install in place; the first
  // answer is kept for the process. A missing host handler or a host
  // error answers false; other failures reach the caller uncached.
  static QCoro::Task<bool> isAvailable();
  // Starts the framework's interactive update; every failure reaches the caller.
  static QCoro::Task<> checkForUpdates();
  // Sends the bare bool. A missing handler is ignored and a host error logged.
  static QCoro::Task<> setBetaChannel(bool enabled);

  static void resetForTesting();
};

}  // namespace frambo
