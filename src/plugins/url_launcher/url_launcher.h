#pragma once

#include <QCoro/QCoroTask>
#include <QUrl>

namespace frambo {

// Opens an address with the desktop's handler for its scheme (the browser
// for web pages). Callers check addresses that came from the network before
// handing them over: this opens whatever it is given.
class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  // True when the desktop took the address; false when nothing handles it.
  virtual QCoro::Task<bool> launchUrl(QUrl url) = 0;
};

}  // namespace frambo
