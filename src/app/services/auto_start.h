#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace frambo {

// The login item, through the host's "frambo/autostart" channel. Failures
// are logged and answered neutrally; setEnabled answers false only where the
// host refused (it cannot register the item), so a caller can show what the
// host has instead.
class AutoStart {
 public:
  static QCoro::Task<bool> isEnabled();
  static QCoro::Task<bool> setEnabled(bool enabled);

  static const QString channelName;
};

}  // namespace frambo
