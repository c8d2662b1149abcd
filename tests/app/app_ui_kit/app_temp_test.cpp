/*
 * Checks the life of the app's temporary folders on the real file system: how they are made, how
 * old ones are swept away and how an owning object removes its own. The tests set file times by
 * hand to make folders look old, then check which paths are left. They read the process-wide
 * temporary directory, so a leftover folder there can change the count the sweep returns.
 */
#include "app/app_ui_kit/files/app_temp.h"

#include "tests/support/await.h"
#include "tests/support/test_env.h"
#include "toolkit/core/directories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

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
    // Both sides are resolved first, since the temporary directory may itself be reached through a
    // symbolic link and the plain paths would then differ.
    EXPECT_EQ(QDir(info.absolutePath()).canonicalPath(), QDir(Directories::temporary()).canonicalPath());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &st), 0);
    // The mask drops the file type bits and keeps the permissions: 0700 lets the owner in and
    // nobody else.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }
}

TEST(AppTempDir, AMissingTemporaryDirectoryIsCreatedWithItsParents) {
  const QByteArray saved = qgetenv("TMPDIR");
  // Three levels are missing, so creating just the last one would fail.
  const QString missing = testing::currentTestRoot + QStringLiteral("/not/yet/there");
  qputenv("TMPDIR", QFile::encodeName(missing));
  EXPECT_EQ(testing::await(appTempDir()), missing);
  EXPECT_TRUE(QFileInfo(missing).isDir());
  EXPECT_TRUE(QFileInfo(testing::await(createAppTempDir())).isDir());
  qputenv("TMPDIR", saved);
}

// Sets the access and the modification time to the same whole second. lutimes changes a link
// itself instead of the file it points to.
void setTime(const QString &path, const QDateTime &when) {
  const timeval times[2] = {{when.toSecsSinceEpoch(), 0}, {when.toSecsSinceEpoch(), 0}};
  ASSERT_EQ(::lutimes(QFile::encodeName(path).constData(), times), 0) << path.toStdString();
}

QString makeWithFile(const QString &dir, const QDateTime &when) {
  EXPECT_TRUE(QDir().mkpath(dir));
  QFile file(dir + QStringLiteral("/shot.png"));
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  // The file comes first and the folder last: creating the file renews the folder's modification
  // time, so an earlier setting would be lost.
  setTime(file.fileName(), when);
  setTime(dir, when);
  return dir;
}

TEST(AppTempDir, TheSweepTakesOnlyOurFoldersADayOld) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const QDir temp(testing::await(appTempDir()));
  // 25 hours here and 23 hours below lie on either side of the one-day limit.
  const QString old = makeWithFile(temp.filePath(QStringLiteral("frambo_old123")), now.addSecs(-25 * 3600));
  const QString fresh = makeWithFile(temp.filePath(QStringLiteral("frambo_new123")), now.addSecs(-23 * 3600));
  // An old folder that a file was written into an hour ago is still in use.
  const QString touched = makeWithFile(temp.filePath(QStringLiteral("frambo_use123")), now.addDays(-3));
  // Only the file becomes recent; the folder goes back to three days. A sweep that looked at the
  // folder's own time alone would delete it.
  setTime(touched + QStringLiteral("/shot.png"), now.addSecs(-3600));
  setTime(touched, now.addDays(-3));
  // Not ours by name, though old.
  const QString other = makeWithFile(temp.filePath(QStringLiteral("frambo_other_folder")), now.addDays(-3));
  const QString foreign = makeWithFile(temp.filePath(QStringLiteral("someone_old")), now.addDays(-3));
  // A link with our name is not followed to the old folder it names.
  const QString target = makeWithFile(testing::currentTestRoot + QStringLiteral("/elsewhere"), now.addDays(-3));
  ASSERT_TRUE(QFile::link(target, temp.filePath(QStringLiteral("frambo_lnk123"))));

  // The sweep gets the same moment from which the ages were counted. The 1 is the folder of 25
  // hours, and it holds only while no other stale folder of ours is in the directory.
  EXPECT_EQ(removeStaleAppTempDirs(now), 1);
  EXPECT_FALSE(QFileInfo::exists(old));
  // For the link's target the file inside is checked, so emptying the folder through the link
  // would be noticed too.
  for (const QString &kept : {fresh, touched, other, foreign, target + QStringLiteral("/shot.png")}) {
    EXPECT_TRUE(QFileInfo::exists(kept)) << kept.toStdString();
  }
  EXPECT_TRUE(QFileInfo(temp.filePath(QStringLiteral("frambo_lnk123"))).isSymLink());
}

TEST(AppTempDir, AnOwnedFolderGoesWithItsOwnerUnlessReleased) {
  QString released;
  QString dropped;
  {
    AppTempFolder kept(testing::await(createAppTempDir()));
    AppTempFolder gone(testing::await(createAppTempDir()));
    makeWithFile(kept.path(), QDateTime::currentDateTimeUtc());
    makeWithFile(gone.path(), QDateTime::currentDateTimeUtc());
    dropped = gone.path();
    // After release() the object no longer removes the folder at the end of the block, while the
    // other one does. Each folder holds a file, so the removal has to take the contents along.
    released = kept.release();
  }
  EXPECT_TRUE(QFileInfo::exists(released + QStringLiteral("/shot.png")));
  EXPECT_FALSE(QFileInfo::exists(dropped));
  // Only a folder of ours is ever removed.
  const QString mine = makeWithFile(testing::currentTestRoot + QStringLiteral("/frambo_abc123"), QDateTime::currentDateTimeUtc());
  // The name fits the pattern, but the folder lies in the test's own root, not directly in the
  // temporary directory. The name alone is not enough.
  EXPECT_FALSE(removeAppTempDir(mine));
  EXPECT_FALSE(removeAppTempDir(QString()));
  EXPECT_TRUE(QFileInfo::exists(mine));
}

}  // namespace
}  // namespace frambo
