#pragma once

#include "host/host_services.h"

namespace frambo {

// org.freedesktop.FileManager1.ShowItems on the session bus; when no file
// manager answers, the parent folder opens in the desktop's default
// application for folders.
class DBusFileReveal : public FileReveal {
 public:
  void reveal(const QString &path) override;
};

}  // namespace frambo
