// What a crash, a race, a link or an open umask must not do to the shelf.
#include "app/services/shelf_store.h"

#include "tests/support/await.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/core/directories.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace frambo {
namespace {

using testing::await;

// Uses lstat, so a link reports its own mode and not its target's. A path that cannot be read
// gives 0, which matches none of the modes expected below.
unsigned modeOf(const QString &path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0u;
}

// A file that cannot be opened reads as empty, so only a comparison with non-empty content proves
// that the file exists.
QByteArray readFile(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces what the file held. A failed ASSERT leaves only this helper; the calling test goes on
// with the failure recorded.
void writeFile(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Arguments go in symlink's order: the target first, then the place of the new link.
void link(const QString &target, const QString &at) {
  ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0);
}

// Resets the store around each test and collects its log lines. Within a test, resetForTests
// followed by load plays a restart: what memory held is dropped and the shelf is read from disk
// again.
class ShelfSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    ShelfStore::resetForTests();
    previous_ = setDebugPrintHook([this](const QString &line) { lines_ << line; });
  }
  void TearDown() override {
    setDebugPrintHook(previous_);
    ShelfStore::resetForTests();
  }

  ShelfStore &store() { return ShelfStore::instance(); }
  QString shelf() const { return QDir(Directories::applicationSupport()).filePath(QStringLiteral("shelf")); }
  // name may hold a subpath, such as 200/crop.png.
  QString at(const QString &name) const { return QDir(shelf()).filePath(name); }

  // Waits for the add to finish, so the files are on disk on return. The width can be chosen so
  // that a test can tie an item.json to its crop.
  ShelfItem add(std::optional<QString> id, QByteArray png, double width = 10) {
    return await(store().add({}, std::move(id), std::move(png), Size{width, 5}, 1.0));
  }

  // A folder outside the shelf that nothing may touch.
  QString outside() {
    // The folder holds a complete item. If the store followed a link to it, the item would be
    // listed, so its absence after a load cannot be put down to broken content.
    const QString dir = QDir(Directories::temporary()).filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(dir);
    writeFile(dir + QStringLiteral("/crop.png"), "not yours");
    writeFile(dir + QStringLiteral("/item.json"),
              R"({"created":"2026-01-02T03:04:05.006","scale":1,"width":10,"height":5})");
    return dir;
  }

  QStringList ids() {
    QStringList out;
    for (const auto &item : store().items().value()) out << item.shelfId;
    return out;
  }

  QStringList lines_;
  DebugPrintHook previous_;
};

// The child rewrites one item over and over with one of two contents whose
// crop and item.json belong together; the parent kills it at a random
// moment and reopens the shelf.
TEST_F(ShelfSafety, AKillDuringAWriteLeavesTheOldItemOrTheNewNeverAMix) {
  const QString id = QStringLiteral("1700000000000");
  // Length and letter tell the crops apart, and each goes with one width: small with 10, large
  // with 20. A crop and a width from different writes can thus be recognised.
  const QByteArray small(40'000, 'a'), large(90'000, 'b');
  add(id, small, 10);
  int mixes = 0, missing = 0;
  // The fixed seed repeats the same delays on each run; where in a write the kill lands still
  // depends on scheduling.
  QRandomGenerator random(20);
  for (int round = 0; round < 60; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The loop has no end of its own: the child leaves by the parent's kill, or by _exit(3) if a
      // write throws. _exit skips the exit handlers, which the forked copy of the test program
      // must not run.
      for (int n = 0;; ++n) {
        const bool big = n % 2 == 0;
        try {
          await(ShelfStore::instance().add({}, id, big ? large : small, Size{big ? 20.0 : 10.0, 5}, 1.0));
        } catch (...) {
          ::_exit(3);
        }
      }
    }
    ::usleep(useconds_t(random.bounded(1000, 25'000)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // True only for a child ended by a signal. Without this check a writer that failed early and
    // exited with 3 could let the rounds pass with no write interrupted.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;

    // The parent's store still holds what it knew before this round, so it has to be emptied for
    // load to show what is on disk.
    ShelfStore::resetForTests();
    await(store().load());
    const auto item = store().byId(id);
    // The first add finished before the loop, so after each kill one of the two versions must be
    // there; an absent item is counted as a loss.
    if (!item) {
      ++missing;
      continue;
    }
    const QByteArray crop = readFile(item->imagePath);
    const bool pairs = (item->size.width == 10 && crop == small) || (item->size.width == 20 && crop == large);
    if (!pairs) ++mixes;
  }
  EXPECT_EQ(mixes, 0);
  EXPECT_EQ(missing, 0);
  // Nothing of the interrupted writes stays behind.
  EXPECT_EQ(QDir(shelf()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{id});
  EXPECT_EQ(QDir(at(id)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{QStringLiteral("crop.png"), QStringLiteral("item.json")}));
}

TEST_F(ShelfSafety, ItemsSetAsideInOneMillisecondKeepTheirOwnIds) {
  const QDateTime moment = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
  // A stopped clock gives the twenty adds the same millisecond to derive their ids from.
  store().clock = [moment] { return moment; };
  std::vector<QCoro::Task<ShelfItem>> started;
  // All adds are started before the first is awaited, so they can overlap while choosing their
  // ids.
  for (int i = 0; i < 20; ++i) started.push_back(store().add({}, std::nullopt, QByteArray::number(i), Size{1, 1}, 1.0));
  QSet<QString> seen;
  for (int i = 0; i < 20; ++i) {
    const ShelfItem item = await(std::move(started[std::size_t(i)]));
    EXPECT_TRUE(ShelfStore::isValidId(item.shelfId));
    // Each image holds its own number, which shows that no add wrote over another's folder.
    EXPECT_EQ(readFile(item.imagePath), QByteArray::number(i));
    seen.insert(item.shelfId);
  }
  EXPECT_EQ(seen.size(), 20);
  // Twenty is under the thirty that load keeps, so none may be lost when the shelf is read back
  // from disk.
  ShelfStore::resetForTests();
  await(store().load());
  EXPECT_EQ(store().items().value().size(), 20);
}

TEST_F(ShelfSafety, AnIdTakenOnDiskIsSkippedForANewItem) {
  // A folder that is no item (and so not listed) still owns its name.
  const qint64 now = 1'700'000'000'000;
  store().clock = [] { return QDateTime::fromMSecsSinceEpoch(now); };
  // The clock's own millisecond and the next are both taken, so the search has to step twice:
  // 1700000000000 and 1700000000001 are passed over and 1700000000002 is used.
  for (const qint64 n : {now, now + 1}) QDir().mkpath(at(QString::number(n)));
  const ShelfItem item = add(std::nullopt, "png");
  EXPECT_EQ(item.shelfId, QString::number(now + 2));
  EXPECT_TRUE(QDir(at(QString::number(now))).entryList(QDir::Files).isEmpty());
}

TEST_F(ShelfSafety, LoadKeepsTheNewestThirtyAndDeletesTheRest) {
  // Item i is named 1000 + i and created at second i, padded to two digits, so 1000 is the oldest
  // and 1031 the newest. Of the 32, thirty stay: 1031 down to 1002.
  for (int i = 0; i < 32; ++i) {
    const QString name = QString::number(1000 + i);
    QDir().mkpath(at(name));
    writeFile(at(name + QStringLiteral("/crop.png")), "png");
    writeFile(at(name + QStringLiteral("/item.json")),
              QStringLiteral(R"({"created":"2026-01-02T03:04:%1.000","scale":1,"width":10,"height":5})")
                  .arg(i, 2, 10, QLatin1Char('0'))
                  .toUtf8());
  }
  await(store().load());
  EXPECT_EQ(store().items().value().size(), 30);
  EXPECT_EQ(ids().first(), QStringLiteral("1031"));
  EXPECT_EQ(ids().last(), QStringLiteral("1002"));
  // Being left out of the list is not enough: the folders of the two oldest must be gone from disk
  // as well.
  EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("1000"))));
  EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("1001"))));
}

TEST_F(ShelfSafety, FoldersAndFilesAreTheUsersAloneWhateverTheUmask) {
  // Under 022, folders and files made with the usual modes would come out as 0755 and 0644, so the
  // store has to narrow them itself. 077 checks that a strict mask gives the same result.
  for (const mode_t mask : {mode_t(022), mode_t(077)}) {
    SCOPED_TRACE(mask);
    // The umask belongs to the whole process, so it is changed only around the add, which has
    // finished writing when it returns.
    const mode_t previous = ::umask(mask);
    const ShelfItem item = add(std::nullopt, "png");
    ::umask(previous);
    const QString folder = at(item.shelfId);
    EXPECT_EQ(modeOf(Directories::applicationSupport()), 0700u);
    EXPECT_EQ(modeOf(shelf()), 0700u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder + QStringLiteral("/crop.png")), 0600u);
    EXPECT_EQ(modeOf(folder + QStringLiteral("/item.json")), 0600u);
    await(store().remove(item.shelfId));
  }

  // What an earlier version left open is tightened when the shelf loads.
  const ShelfItem item = add(std::nullopt, "png");
  const QString folder = at(item.shelfId);
  // Opens the shelf, the item's folder and both files, so load has to visit each level to tighten
  // them all.
  for (const auto &[path, mode] : {std::pair{shelf(), 0755}, {folder, 0755}, {folder + QStringLiteral("/crop.png"), 0644},
                                   {folder + QStringLiteral("/item.json"), 0644}}) {
    ::chmod(QFile::encodeName(path).constData(), mode_t(mode));
  }
  ShelfStore::resetForTests();
  await(store().load());
  EXPECT_EQ(modeOf(shelf()), 0700u);
  EXPECT_EQ(modeOf(folder), 0700u);
  EXPECT_EQ(modeOf(folder + QStringLiteral("/crop.png")), 0600u);
  EXPECT_EQ(modeOf(folder + QStringLiteral("/item.json")), 0600u);
}

TEST_F(ShelfSafety, LinksAreSkippedOnLoadAndRefusedOnWriteAndDelete) {
  const QString elsewhere = outside();
  add(QStringLiteral("100"), "png");
  add(QStringLiteral("200"), "png");
  add(QStringLiteral("300"), "png");
  // A listed item's folder replaced by a link, one item's crop by a link, and
  // a link posing as a new item.
  QDir(at(QStringLiteral("100"))).removeRecursively();
  // The store in memory still lists 100, so the add and remove below reach the link through an
  // item it knows.
  link(elsewhere, at(QStringLiteral("100")));
  QFile::remove(at(QStringLiteral("200/crop.png")));
  link(elsewhere + QStringLiteral("/crop.png"), at(QStringLiteral("200/crop.png")));
  link(elsewhere, at(QStringLiteral("400")));

  // Writing and deleting through the listed item's link is refused.
  EXPECT_TRUE(testing::failureOf(store().add({}, QStringLiteral("100"), "overwritten", Size{1, 1}, 1.0)));
  await(store().remove(QStringLiteral("100")));
  // remove does not throw here; the refusal shows only as a log line.
  EXPECT_EQ(lines_.filter(QStringLiteral("[shelf] delete 100 failed: ")).size(), 1);
  EXPECT_EQ(readFile(elsewhere + QStringLiteral("/crop.png")), "not yours");

  ShelfStore::resetForTests();
  await(store().load());
  // 100 and 400 are linked folders and 200 has a linked crop, so 300 is what remains.
  EXPECT_EQ(ids(), QStringList{QStringLiteral("300")});

  // Clearing and re-adding under a linked id leave the outside alone too.
  await(store().clear());
  EXPECT_TRUE(testing::failureOf(store().add({}, QStringLiteral("400"), "overwritten", Size{1, 1}, 1.0)));
  // The names are compared as well as the content, so a file added to or deleted from the outside
  // folder would show.
  EXPECT_EQ(QDir(elsewhere).entryList(QDir::Files, QDir::Name),
            (QStringList{QStringLiteral("crop.png"), QStringLiteral("item.json")}));
  EXPECT_EQ(readFile(elsewhere + QStringLiteral("/crop.png")), "not yours");
}

TEST_F(ShelfSafety, LoadFinishesWhatACrashInterrupted) {
  add(QStringLiteral("100"), "whole");
  add(QStringLiteral("300"), "current");
  // A replacement cut short after the old item stepped aside: it comes back.
  ASSERT_TRUE(QDir().rename(at(QStringLiteral("100")), at(QStringLiteral(".old-100-Ab12Cd"))));
  // A half-written new item, a half-deleted one, an old copy whose new one
  // arrived, and save-file leftovers inside an item.
  QDir().mkpath(at(QStringLiteral(".new-200-Xy34Zw")));
  writeFile(at(QStringLiteral(".new-200-Xy34Zw/crop.png")), "half");
  QDir().mkpath(at(QStringLiteral(".del-250-Qq11Ww")));
  // Item 300 exists, so this old copy is surplus and goes. .old-100 has no 100 beside it and is
  // restored instead.
  QDir().mkpath(at(QStringLiteral(".old-300-Rr22Tt")));
  writeFile(at(QStringLiteral("300/crop.png.Zz9Yy8")), "torn");
  writeFile(at(QStringLiteral("300/item.json.Aa1Bb2")), "torn");

  ShelfStore::resetForTests();
  await(store().load());
  EXPECT_EQ(ids().size(), 2);
  EXPECT_EQ(readFile(at(QStringLiteral("100/crop.png"))), "whole");
  EXPECT_EQ(readFile(at(QStringLiteral("300/crop.png"))), "current");
  // Hidden is needed because the leftovers' names begin with a dot and would not be listed without
  // it.
  EXPECT_EQ(QDir(shelf()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
            (QStringList{QStringLiteral("100"), QStringLiteral("300")}));
  EXPECT_EQ(QDir(at(QStringLiteral("300"))).entryList(QDir::Files | QDir::Hidden, QDir::Name),
            (QStringList{QStringLiteral("crop.png"), QStringLiteral("item.json")}));
}

}  // namespace
}  // namespace frambo
