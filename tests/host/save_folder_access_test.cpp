/*
 * Drives the save-folder bookmarks, the access they open and the Qt folder panel against real
 * directories under the test's own root. The fixture puts a fake panel and recording hooks under
 * one BookmarkSaveFolder: a test gets, makes or forges a bookmark, passes it to beginAccess, and
 * checks the reply, the folder now accessed and the start and stop events. Access is state that
 * lasts between calls, so two tests open a folder first and then check that failed attempts leave
 * it open. The last test uses the real QtFolderPicker and works the dialog it shows.
 */
#include "host/save_folder_access.h"
#include "tests/support/test_env.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace frambo {
namespace {

// Holds the completion callback instead of calling it, so the test decides when the panel closes
// and with which path.
class FakePicker : public FolderPicker {
 public:
  // Starts as a text that no test passes, so a comparison with nullopt or a path succeeds only
  // after open() has stored its argument.
  std::optional<QString> lastInitial = QStringLiteral("unset");
  std::function<void(const std::optional<QString> &)> pending;
  void open(const std::optional<QString> &initial,
            std::function<void(const std::optional<QString> &)> done) override {
    lastInitial = initial;
    pending = std::move(done);
  }
};

// Keeps starts and stops in one list, so a test can check their order relative to each other and
// not just their counts.
class RecordingHooks : public FolderAccessHooks {
 public:
  QStringList events;
  void start(const QString &path) override { events.append(QStringLiteral("start ") + path); }
  void stop(const QString &path) override { events.append(QStringLiteral("stop ") + path); }
};

class SaveFolderTest : public ::testing::Test {
 protected:
  FakePicker picker;
  RecordingHooks hooks;
  // Declared after picker and hooks because it takes their addresses; members are destroyed in
  // reverse order, so both outlive it.
  BookmarkSaveFolder folder{&picker, &hooks};

  // The folder has to exist on disk, since a bookmark can neither be made nor resolved for a
  // missing one.
  QString makeDir(const QString &name) {
    const QString path = testing::currentTestRoot + QLatin1Char('/') + name;
    EXPECT_TRUE(QDir().mkpath(path));
    return path;
  }
  // Turns the callback into a return value, which works only because beginAccess answers before it
  // returns: the lambda writes to a local by reference. A missing answer is reported and comes
  // back as notImplemented, so the caller never reads an empty optional.
  HostReply begin(const std::optional<QString> &bookmark) {
    std::optional<HostReply> reply;
    folder.beginAccess(bookmark, [&](const HostReply &r) {
      EXPECT_FALSE(reply) << "answered twice";
      reply = r;
    });
    EXPECT_TRUE(reply) << "must answer before it returns";
    return reply.value_or(HostReply::notImplemented());
  }
};

TEST_F(SaveFolderTest, PickAnswersWhenThePanelClosesWithPathAndBookmark) {
  const QString dir = makeDir(QStringLiteral("Captures"));
  std::optional<HostReply> reply;
  folder.pick(QStringLiteral("/no/such/folder"), [&](const HostReply &r) { reply = r; });
  EXPECT_FALSE(reply);
  // The initial folder reaches the panel unchanged, although it does not exist.
  EXPECT_EQ(picker.lastInitial, QStringLiteral("/no/such/folder"));
  picker.pending(dir);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->value.value(QStringLiteral("path")), ChannelValue(dir));
  const std::optional<QString> bookmark = reply->value.value(QStringLiteral("bookmark")).asString();
  ASSERT_TRUE(bookmark);
  EXPECT_FALSE(bookmark->contains(dir)) << "the bookmark is opaque";
  EXPECT_FALSE(folder.accessed()) << "choosing opens no access";

  // The token resolves back to the folder.
  const HostReply opened = begin(*bookmark);
  EXPECT_EQ(opened.value.value(QStringLiteral("path")), ChannelValue(dir));
  EXPECT_EQ(opened.value.value(QStringLiteral("stale")), ChannelValue(false));
  // The key must be absent altogether, not merely null; a fresh bookmark belongs to the stale
  // reply tested further down.
  EXPECT_FALSE(opened.value.asMap()->contains(QStringLiteral("bookmark")));
}

TEST_F(SaveFolderTest, CancelledPanelAnswersNull) {
  std::optional<HostReply> reply;
  folder.pick(std::nullopt, [&](const HostReply &r) { reply = r; });
  EXPECT_EQ(picker.lastInitial, std::nullopt);
  picker.pending(std::nullopt);
  ASSERT_TRUE(reply);
  // Cancelling is an ordinary reply with a null value, not an error code, so a caller has to look
  // at the value and not at the kind.
  EXPECT_EQ(reply->kind, HostReply::Kind::Value);
  EXPECT_TRUE(reply->value.isNull());
}

TEST_F(SaveFolderTest, BadBookmarksLeaveAnOpenAccessOpen) {
  const QString dir = makeDir(QStringLiteral("A"));
  ASSERT_EQ(begin(makeFolderBookmark(dir)).kind, HostReply::Kind::Value);
  // Missing text, text with characters outside the Base64 alphabet and non-ASCII text get
  // bad_bookmark with no message. The last item is valid Base64 up to its final character, so a
  // decoder that skips what it does not know would accept it.
  for (const std::optional<QString> &text : {std::optional<QString>(),
                                             std::optional<QString>(QStringLiteral("not base64!")),
                                             std::optional<QString>(QStringLiteral("Zm9v\u00e9"))}) {
    const HostReply r = begin(text);
    EXPECT_EQ(r.code, QStringLiteral("bad_bookmark"));
    EXPECT_TRUE(r.message.isEmpty());
  }
  // Base64, but no bookmark of ours: the empty text decodes to no bytes.
  for (const QString &text : {QStringLiteral("aGVsbG8="), QString(), QStringLiteral("")}) {
    const HostReply damaged = begin(text);
    EXPECT_EQ(damaged.code, QStringLiteral("unresolved")) << text.toStdString();
    EXPECT_FALSE(damaged.message.isEmpty());
  }
  EXPECT_EQ(folder.accessed(), dir);
  // One start and no stop: the six failed attempts neither reopened the folder nor closed it.
  EXPECT_EQ(hooks.events, QStringList{QStringLiteral("start ") + dir});
}

// A bookmark in our format for `pathBytes`, carrying the identity of the
// existing folder `identityOf`, as a forged or damaged token would.
QString rawBookmark(const QString &identityOf, const QByteArray &pathBytes) {
  // Taking the identity from a folder that exists leaves the path as the only thing wrong with the
  // token, so a refusal has to come from the path check.
  struct stat st {};
  EXPECT_EQ(::stat(QFile::encodeName(identityOf).constData(), &st), 0);
  // A format line, the device number, the inode number and the path, parted by line feeds and then
  // encoded as a whole. The path bytes go in unchanged, which lets a case use NUL, line feeds or
  // broken UTF-8.
  return QString::fromLatin1((QByteArray("frambo-folder-1\n") + QByteArray::number(quint64(st.st_dev)) + '\n' +
                              QByteArray::number(quint64(st.st_ino)) + '\n' + pathBytes)
                                 .toBase64());
}

TEST_F(SaveFolderTest, OnlyPlainAbsolutePathsResolve) {
  const QString dir = makeDir(QStringLiteral("Plain"));
  // This folder really exists, so its refusal is due to the tab in the name and not to a missing
  // directory.
  const QString tabbed = makeDir(QStringLiteral("Tab\tName"));
  const QString fancy = makeDir(QStringLiteral("Sch\u00f6ne Bilder [2]"));
  const QString cwd = QDir::currentPath();
  // With the test root as working folder, the relative path "Plain" names an existing folder, so a
  // resolver that just handed it to the system would find it. The working folder is shared by the
  // whole process and is put back at the end.
  ASSERT_TRUE(QDir::setCurrent(testing::currentTestRoot));
  // The order matters: the two resolving cases come first, and the second leaves fancy open, which
  // each refused case then expects to find still open. The NUL case gives its length, 11, because
  // a plain literal would end at its first byte and append nothing.
  struct Case {
    const char *what;
    QString identity;
    QByteArray path;
    const char *code;  // empty: resolves
  } cases[] = {
      {"absolute", dir, dir.toUtf8(), ""},
      {"blanks and non-ASCII", fancy, fancy.toUtf8(), ""},
      {"relative", dir, "Plain", "bad_bookmark"},
      {"NUL cuts the path short", dir, dir.toUtf8() + QByteArray("\0/elsewhere", 11), "bad_bookmark"},
      {"tab", tabbed, tabbed.toUtf8(), "bad_bookmark"},
      {"line feed at the end", dir, dir.toUtf8() + "\n", "bad_bookmark"},
      {"escape", dir, dir.toUtf8() + "\x1b[0m", "bad_bookmark"},
      {"delete", dir, dir.toUtf8() + "\x7f", "bad_bookmark"},
      {"not UTF-8", dir, dir.toUtf8() + "/\xff\xfe", "bad_bookmark"},
      {"empty", dir, "", "bad_bookmark"},
  };
  EXPECT_FALSE(makeFolderBookmark(tabbed)) << "no bookmark that would not resolve";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const HostReply r = begin(rawBookmark(c.identity, c.path));
    if (*c.code == 0) {
      EXPECT_EQ(r.kind, HostReply::Kind::Value);
      EXPECT_EQ(r.value.value(QStringLiteral("path")), ChannelValue(QString::fromUtf8(c.path)));
    } else {
      EXPECT_EQ(r.code, QLatin1String(c.code));
      EXPECT_TRUE(r.message.isEmpty());
      EXPECT_EQ(folder.accessed(), fancy) << "an open access stays open";
    }
  }
  QDir::setCurrent(cwd);
}

TEST_F(SaveFolderTest, FolderThatIsGoneIsUnresolvedWithTheSystemText) {
  const QString dir = makeDir(QStringLiteral("Gone"));
  // Made while the folder still exists, as there is no bookmark to be had afterwards.
  const std::optional<QString> bookmark = makeFolderBookmark(dir);
  ASSERT_TRUE(bookmark);
  ASSERT_TRUE(QDir(dir).removeRecursively());
  const HostReply r = begin(bookmark);
  EXPECT_EQ(r.code, QStringLiteral("unresolved"));
  EXPECT_EQ(r.message, qt_error_string(ENOENT));
  EXPECT_FALSE(folder.accessed());
  EXPECT_FALSE(makeFolderBookmark(dir)) << "no bookmark for a folder that is not there";
}

TEST_F(SaveFolderTest, FolderReplacedUnderTheSameNameIsStaleWithAFreshBookmark) {
  const QString dir = makeDir(QStringLiteral("Moved"));
  const std::optional<QString> old = makeFolderBookmark(dir);
  // Renaming instead of deleting keeps the old inode in use, so the new folder of the same name
  // cannot be given the same number and pass for the old one.
  ASSERT_TRUE(QDir().rename(dir, dir + QStringLiteral(".old")));
  makeDir(QStringLiteral("Moved"));
  const HostReply r = begin(old);
  EXPECT_EQ(r.value.value(QStringLiteral("stale")), ChannelValue(true));
  EXPECT_EQ(r.value.value(QStringLiteral("path")), ChannelValue(dir));
  const std::optional<QString> fresh = r.value.value(QStringLiteral("bookmark")).asString();
  ASSERT_TRUE(fresh);
  // Resolving the fresh bookmark at once shows that it carries the new folder's identity; a copy
  // of the old one would be stale again.
  EXPECT_EQ(begin(fresh).value.value(QStringLiteral("stale")), ChannelValue(false));
  EXPECT_EQ(folder.accessed(), dir);
}

TEST_F(SaveFolderTest, EveryStartIsMatchedByOneStop) {
  const QString a = makeDir(QStringLiteral("A"));
  const QString b = makeDir(QStringLiteral("B b \u00fc"));
  folder.endAccess();  // nothing open: nothing happens
  EXPECT_TRUE(hooks.events.isEmpty());
  begin(makeFolderBookmark(a));
  // Opening b while a is open has to end a first: the list below has "stop a" before "start b".
  begin(makeFolderBookmark(b));
  EXPECT_EQ(folder.accessed(), b);
  folder.endAccess();
  // The second call finds nothing open and must not add another stop.
  folder.endAccess();
  EXPECT_FALSE(folder.accessed());
  EXPECT_EQ(hooks.events, (QStringList{QStringLiteral("start ") + a, QStringLiteral("stop ") + a,
                                       QStringLiteral("start ") + b, QStringLiteral("stop ") + b}));
}

}  // namespace
}  // namespace frambo

namespace frambo {
namespace {

// Finds the dialog through Qt's list of top-level widgets, without reaching into the picker.
// Hidden dialogs are skipped, so one that is closed but not yet deleted does not count as open.
QFileDialog *openDialog() {
  for (QWidget *w : QApplication::topLevelWidgets()) {
    if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible()) return d;
  }
  return nullptr;
}

TEST(QtFolderPicker, OpensWithoutBlockingAndAnswersOnceWhenClosed) {
  const QString dir = testing::currentTestRoot + QStringLiteral("/Shots");
  ASSERT_TRUE(QDir().mkpath(dir));
  QtFolderPicker picker;
  QList<std::optional<QString>> answers;
  picker.open(dir, [&](const std::optional<QString> &path) { answers.append(path); });
  QFileDialog *dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->isModal());
  EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
  EXPECT_TRUE(answers.isEmpty());
  // accept() is virtual, so the call through the base class still runs the file dialog's own
  // version.
  static_cast<QDialog *>(dialog)->accept();  // public there
  // Deferred deletions are posted events; sending them here, with no event loop running, carries
  // out those that closing the dialog has queued before the answers are counted.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(answers.size(), 1);
  EXPECT_EQ(answers.first(), dir);
  EXPECT_EQ(openDialog(), nullptr);

  // A folder that does not exist still opens the panel; cancelling answers none.
  picker.open(QStringLiteral("/no/such/folder"), [&](const std::optional<QString> &path) { answers.append(path); });
  dialog = openDialog();
  ASSERT_NE(dialog, nullptr);
  dialog->reject();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(answers.size(), 2);
  EXPECT_EQ(answers.last(), std::nullopt);
}

}  // namespace
}  // namespace frambo
