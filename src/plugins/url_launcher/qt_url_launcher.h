/*
 * Implements the launcher interface through Qt's desktop services, keeping no state.
 */
#pragma once

#include "plugins/url_launcher/url_launcher.h"

namespace frambo {

class QtUrlLauncher : public UrlLauncher {
 public:
  QCoro::Task<bool> launchUrl(QUrl url) override;
};

}  // namespace frambo
