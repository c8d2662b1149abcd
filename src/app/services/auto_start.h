#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace frambo {

// The login item, through the host's "frambo/autostart" channel. Failures
// are logged and answered neutrally.
class AutoStart {
 public:
  static QCoro::Task<bool> isEnabled();
  static QCoro::Task<> setEnabled(bool enabled);

  static const QString channelName;
};

}  // namespace frambo
