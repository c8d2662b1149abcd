/*
 * Builds the https addresses of the site's pages from one host name fixed at compile time. Each
 * page accessor builds its QUrl on the first call and then returns the same object.
 */
#include "app/services/site_links.h"

#include <QString>

#ifndef FRAMBO_SITE_HOST
#define FRAMBO_SITE_HOST "frambo.app"
#endif

namespace frambo {

namespace {

// The path must start with a slash: QUrl treats a host followed by a relative path as invalid.
QUrl _link(const char *path) {
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  url.setHost(SiteLinks::host());
  url.setPath(QString::fromLatin1(path));
  return url;
}

}  // namespace

QString SiteLinks::host() { return QStringLiteral(FRAMBO_SITE_HOST); }

const QUrl &SiteLinks::site() {
  static const QUrl url = _link("/");
  return url;
}
const QUrl &SiteLinks::support() {
  static const QUrl url = _link("/support");
  return url;
}
const QUrl &SiteLinks::terms() {
  static const QUrl url = _link("/terms");
  return url;
}
const QUrl &SiteLinks::privacy() {
  static const QUrl url = _link("/privacy");
  return url;
}
const QUrl &SiteLinks::download() {
  static const QUrl url = _link("/download");
  return url;
}
const QUrl &SiteLinks::versionManifest() {
  static const QUrl url = _link("/version.json");
  return url;
}

}  // namespace frambo
