// Which installed menu entry KWin takes for a program, and what the log then
// says: KWin matches Exec's first word, as a path, against the caller's
// executable.
#include "host/platform/kwin/kwin_desktop_entry.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace frambo {
namespace {

// The tests build both the lookup's argument and the entries' key line from this one string, so
// the two cannot drift apart.
const QString kInterface = QStringLiteral("org.kde.KWin.ScreenShot2");

// Lays out a small installation below the test's root: the program, two links to it, and the paths
// of a user's and a system's data folder. The lookup gets these folders as an argument, so menu
// entries installed on the machine play no part.
class KWinDesktopEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = QDir(testing::currentTestRoot).filePath(QStringLiteral("kwin-entries"));
    // The folder's name is the same for each test. Entries left by an earlier one would be found
    // by the next, and QFile::link() fails where a link already exists.
    QDir(root_).removeRecursively();
    program_ = root_ + QStringLiteral("/prefix/bin/frambo");
    write(program_, "#!/bin/sh\n");
    ASSERT_TRUE(QFile::link(program_, root_ + QStringLiteral("/link")));
    ASSERT_TRUE(QFile::link(program_, root_ + QStringLiteral("/a link")));
    // The order is the precedence: index 0 hides index 1 for entries of the same file name.
    // Neither folder exists until entry() writes into it.
    dirs_ = {root_ + QStringLiteral("/home"), root_ + QStringLiteral("/system")};
  }
  void write(const QString &path, const QByteArray &text) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  }
  // An entry below data folder `dir` (0 the user's, 1 the system's).
  QString entry(int dir, const QString &name, const QString &exec, const QString &extra = {}) {
    const QString path = dirs_[dir] + QStringLiteral("/applications/") + name;
    // `extra` lands inside the main group, before the action group opens. The action's Exec always
    // names the program, so a reader that took Exec from any group would match even the entries
    // meant to fail.
    write(path, (QStringLiteral("[Desktop Entry]\nType=Application\nName=N\nExec=") + exec + QLatin1Char('\n') + extra +
                 QStringLiteral("\n[Desktop Action settings]\nExec=") + program_ + QStringLiteral(" settings\n"))
                    .toUtf8());
    return path;
  }
  QString root_, program_;
  QStringList dirs_;
};

TEST_F(KWinDesktopEntryTest, TheEntryWhoseExecResolvesToTheProgramDecides) {
  const QString restricted = QStringLiteral("X-KDE-DBUS-Restricted-Interfaces=") + kInterface;
  // `matches` says whether the lookup returns the entry at all, `names` whether that entry also
  // lists the interface. An entry can match without naming it, but not the other way round.
  struct Case {
    const char *what;
    QString exec;
    QString extra;
    bool matches, names;
  };
  // A path with a space, quoted as the desktop's entries quote it.
  const QString quoted = QLatin1Char('"') + root_ + QStringLiteral("/a link\" capture area");
  const Case cases[] = {
      {"the program by its path", program_, restricted, true, true},
      {"a link to it", root_ + QStringLiteral("/link"), restricted, true, true},
      {"a path quoted, with arguments", quoted, restricted, true, true},
      {"a path with a space, unquoted", root_ + QStringLiteral("/a link"), restricted, false, false},
      {"the interface among others", program_, QStringLiteral("X-KDE-DBUS-Restricted-Interfaces=org.kde.a;") +
                                                   kInterface + QLatin1Char(';'), true, true},
      {"no interface named", program_, {}, true, false},
      {"by its name alone", QStringLiteral("frambo"), restricted, false, false},
      {"another program", QStringLiteral("/bin/sh"), restricted, false, false},
      {"a hidden entry", program_, restricted + QStringLiteral("\nHidden=true"), false, false},
  };
  for (const Case &c : cases) {
    // Leaves the case's own entry as the only one to find; entry() makes the folder again through
    // write().
    QDir(root_ + QStringLiteral("/system")).removeRecursively();
    const QString path = entry(1, QStringLiteral("app.frambo.Frambo.desktop"), c.exec, c.extra);
    const KWinEntryMatch m = kwinEntryFor(program_, dirs_, kInterface);
    EXPECT_EQ(m.entry, c.matches ? path : QString()) << c.what;
    EXPECT_EQ(m.namesInterface, c.names) << c.what;
    // An entry that does not match is reported as a stray, so that the log can name it. The hidden
    // one is the exception: it counts as not installed, and gives 0 strays where `frambo` by name
    // gives 1.
    EXPECT_EQ(m.strays.size(), c.matches || c.extra.contains(QLatin1String("Hidden")) ? 0 : 1) << c.what;
  }
}

TEST_F(KWinDesktopEntryTest, TheUsersEntryHidesTheSystemsOfTheSameIdAndTheFirstMatchIsTaken) {
  const QString restricted = QStringLiteral("X-KDE-DBUS-Restricted-Interfaces=") + kInterface;
  // This entry would match on its own, so an empty result below can only come from the user's file
  // hiding it.
  entry(1, QStringLiteral("app.frambo.Frambo.desktop"), program_, restricted);
  // The user's copy of the same id, naming the program by its name: KWin
  // sees only that one.
  const QString own = entry(0, QStringLiteral("app.frambo.Frambo.desktop"), QStringLiteral("frambo"), restricted);
  KWinEntryMatch m = kwinEntryFor(program_, dirs_, kInterface);
  EXPECT_TRUE(m.entry.isEmpty());
  // One stray, not two: the hidden system entry is left out of the report as well.
  EXPECT_EQ(m.strays, QStringList{own + QStringLiteral(" (Exec=frambo)")});
  const QString verdict = kwinEntryVerdict(program_, dirs_, kInterface);
  EXPECT_TRUE(verdict.startsWith(QStringLiteral("no installed menu entry starts ") + program_)) << verdict.toStdString();
  EXPECT_TRUE(verdict.contains(own + QStringLiteral(" (Exec=frambo) does not name it so"))) << verdict.toStdString();

  // Another entry that starts the program comes first in the user's
  // folder, without the interface: KWin takes that one.
  QFile::remove(own);
  // The system's entry is visible again and names the interface, while this one does not. Getting
  // this one back shows that the first match wins, not the best one.
  const QString other = entry(0, QStringLiteral("a-wrapper.desktop"), program_);
  m = kwinEntryFor(program_, dirs_, kInterface);
  EXPECT_EQ(m.entry, other);
  EXPECT_FALSE(m.namesInterface);
  EXPECT_TRUE(kwinEntryVerdict(program_, dirs_, kInterface).contains(QStringLiteral("does not name ") + kInterface));

  // Only the system's entry from the start of the test is left now, and it both matches and names
  // the interface.
  QFile::remove(other);
  EXPECT_TRUE(kwinEntryVerdict(program_, dirs_, kInterface).contains(QStringLiteral("which is what KWin asks for")));
}

TEST_F(KWinDesktopEntryTest, WithNoEntryTheVerdictSaysToInstallThePackage) {
  // No entry was written, so neither applications folder exists: the lookup has to take a missing
  // folder as an empty one.
  const QString verdict = kwinEntryVerdict(program_, dirs_, kInterface);
  EXPECT_EQ(verdict, QStringLiteral("no installed menu entry starts ") + program_ +
                         QStringLiteral(" (its Exec must name that file by its path): install Frambo's package, whose "
                                        "app.frambo.Frambo.desktop does"));
}

TEST(MenuDataDirs, TheUsersFolderFirstThenTheSystems) {
  // Read before they are changed, because the environment is shared by the whole process and later
  // tests see it too.
  const QByteArray home = qgetenv("XDG_DATA_HOME"), system = qgetenv("XDG_DATA_DIRS");
  qputenv("XDG_DATA_HOME", "/home/u/data");
  // Four items give two folders: the relative one is dropped, and the second /opt/share adds
  // nothing to the first.
  qputenv("XDG_DATA_DIRS", "/opt/share:relative:/usr/share:/opt/share");
  EXPECT_EQ(menuDataDirs(), (QStringList{QStringLiteral("/home/u/data"), QStringLiteral("/opt/share"),
                                         QStringLiteral("/usr/share")}));
  qunsetenv("XDG_DATA_DIRS");
  // With the variable unset the two standard folders stand in. mid(1) skips the user's folder,
  // which still comes from XDG_DATA_HOME.
  EXPECT_EQ(menuDataDirs().mid(1), (QStringList{QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")}));
  qputenv("XDG_DATA_HOME", home);
  qputenv("XDG_DATA_DIRS", system);
}

}  // namespace
}  // namespace frambo
