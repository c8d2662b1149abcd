/*
 * Refuses invalid or scheme-less URLs, then passes the rest to the desktop's handler.
 */
#include "plugins/url_launcher/qt_url_launcher.h"

#include <QDesktopServices>

namespace frambo {

QCoro::Task<bool> QtUrlLauncher::launchUrl(QUrl url) {
  if (!url.isValid() || url.scheme().isEmpty()) co_return false;
  co_return QDesktopServices::openUrl(url);
}

}  // namespace frambo
