#include "plugins/package_info/qt_package_info.h"
#include "tests/support/await.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace frambo {
namespace {

// The update check parses the build number as a decimal integer and the
// about page shows the version as it stands.
TEST(QtPackageInfo, TellsTheRunningBuildsNameVersionBuildAndIdentifier) {
  QtPackageInfo source;
  PackageInfo info = testing::await(source.read());
  EXPECT_EQ(info.appName, QStringLiteral("Frambo"));
  EXPECT_EQ(info.version, QStringLiteral(FRAMBO_VERSION));
  bool decimal = false;
  EXPECT_GT(info.buildNumber.toLongLong(&decimal, 10), 0);
  EXPECT_TRUE(decimal) << info.buildNumber.toStdString();
  EXPECT_EQ(info.packageName, QStringLiteral("app.frambo.Frambo"));

  // The version the application object was given wins; without one the
  // build's own stands in.
  QCoreApplication::setApplicationVersion(QStringLiteral("9.9.9"));
  EXPECT_EQ(testing::await(source.read()).version, QStringLiteral("9.9.9"));
  QCoreApplication::setApplicationVersion(QString());
  EXPECT_EQ(testing::await(source.read()).version, QStringLiteral(FRAMBO_VERSION));
  QCoreApplication::setApplicationVersion(QStringLiteral(FRAMBO_VERSION));
}

}  // namespace
}  // namespace frambo
