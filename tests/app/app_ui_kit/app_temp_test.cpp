#include "app/app_ui_kit/files/app_temp.h"

#include "tests/support/await.h"
#include "tests/support/test_env.h"
#include "toolkit/core/directories.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace frambo {
namespace {

TEST(AppTempDir, TwoFreshPrivateFoldersInTheTemporaryDirectory) {
  const QString a = testing::await(createAppTempDir());
  const QString b = testing::await(createAppTempDir());
  EXPECT_NE(a, b);
  for (const QString &dir : {a, b}) {
    const QFileInfo info(dir);
    EXPECT_TRUE(info.isDir());
    EXPECT_TRUE(info.fileName().startsWith(QStringLiteral("frambo_"))) << dir.toStdString();
    EXPECT_EQ(QDir(info.absolutePath()).canonicalPath(), QDir(Directories::temporary()).canonicalPath());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
}

TEST(AppTempDir, AMissingTemporaryDirectoryIsCreatedWithItsParents) {
  const QByteArray saved = qgetenv("TMPDIR");
  const QString missing = testing::currentTestRoot + QStringLiteral("/not/yet/there");
  qputenv("TMPDIR", QFile::encodeName(missing));
  EXPECT_EQ(testing::await(appTempDir()), missing);
  EXPECT_TRUE(QFileInfo(missing).isDir());
  EXPECT_TRUE(QFileInfo(testing::await(createAppTempDir())).isDir());
  qputenv("TMPDIR", saved);
}

}  // namespace
}  // namespace frambo
