#pragma once

#include <QUrl>

namespace frambo {

// The product's web addresses. The host name is a build setting
// (FRAMBO_SITE_HOST), so a fork can point them at its own site.
class SiteLinks {
 public:
  static const QUrl &site();
  static const QUrl &support();
  static const QUrl &terms();
  static const QUrl &privacy();
  static const QUrl &download();
  static const QUrl &versionManifest();

  static QString host();
};

}  // namespace frambo
