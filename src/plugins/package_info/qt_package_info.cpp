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
  co_return PackageInfo{QCoreApplication::applicationName(), QCoreApplication::applicationVersion(),
                        QStringLiteral(FRAMBO_BUILD_NUMBER), QStringLiteral(FRAMBO_PACKAGE_NAME)};
}

}  // namespace frambo
