#pragma once

#include "host/single_instance.h"

namespace frambo {

// Warning message boxes, run modally, the program brought to the front.
class MessageBoxAlerts : public SingleInstanceAlerts {
 public:
  void showDebuggerAlert(const QString &paths, std::function<bool()> shouldClose) override;
  void showSurvivorAlert(const QString &paths) override;
};

}  // namespace frambo
