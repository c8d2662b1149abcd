#include "plugins/package_info/qt_package_info.h"

#include <QCoreApplication>

#ifndef FRAMBO_BUILD_NUMBER
#define FRAMBO_BUILD_NUMBER "34"
#endif
#ifndef FRAMBO_PACKAGE_NAME
#define FRAMBO_PACKAGE_NAME "app.frambo.Frambo"
#endif

namespace frambo {

QCoro::Task<PackageInfo> QtPackageInfo::read() {
  // The application object carries the name and version; before it has
  // them, the build's own version stands in.
  QString version = QCoreApplication::applicationVersion();
  if (version.isEmpty()) version = QStringLiteral(FRAMBO_VERSION);
  QString name = QCoreApplication::applicationName();
  if (name.isEmpty()) name = QStringLiteral("Frambo");
  co_return PackageInfo{name, version, QStringLiteral(FRAMBO_BUILD_NUMBER), QStringLiteral(FRAMBO_PACKAGE_NAME)};
}

}  // namespace frambo
