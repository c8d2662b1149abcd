#pragma once

#include "host/host_services.h"

namespace frambo {

// Services whose real implementations are not built yet answer as the
// system does when the thing asked about is not there:
//
// | method                 | answer until built                               |
// |------------------------|--------------------------------------------------|
// | setTrayShortcuts       | null, the tray menu is unchanged                 |
class PendingTrayShortcuts : public TrayShortcuts {
 public:
  void update(const ChannelValue::List &, const QMap<QString, QString> &) override {}
};

}  // namespace frambo
