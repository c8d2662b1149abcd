/*
 * Tests the shelf store against real files: items are added, loaded, evicted, removed and cleared,
 * and both the list in memory and the folders under the application support directory are checked.
 * The store is a singleton, so the fixture resets it around each test. Resetting forgets the list
 * but keeps the folders, which lets a test add an item, reset, load and see what came back from
 * disk. Debug lines are caught by a hook, so that a reported skip can be told from a silent one.
 */
#include "app/services/shelf_store.h"

#include "app/annotations/box_annotations.h"
#include "tests/support/await.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/core/directories.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <thread>

namespace frambo {
namespace {

using testing::await;

class ShelfStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ShelfStore::resetForTests();
    // The hook captures this, so TearDown has to put the previous one back before the fixture is
    // destroyed; a later print would otherwise write to a dead lines_.
    previous_ = setDebugPrintHook([this](const QString &line) { lines_ << line; });
  }
  void TearDown() override {
    setDebugPrintHook(previous_);
    ShelfStore::resetForTests();
  }

  ShelfStore &store() { return ShelfStore::instance(); }
  QString shelf() const { return QDir(Directories::applicationSupport()).filePath(QStringLiteral("shelf")); }

  // Waits for the add to finish, so the item is listed and on disk on return. Without an id the
  // store picks one itself.
  ShelfItem add(std::optional<QString> id = std::nullopt, QByteArray png = "png") {
    return await(store().add({rect()}, std::move(id), std::move(png), Size{120, 80}, 2.0));
  }

  static AnnotationPtr rect() {
    return std::make_shared<RectAnnotation>(Rect{1, 2, 30, 40}, ToolStyle::defaultFor(Tool::rect));
  }

  // Puts a folder on disk without telling the store, so it is not listed until a load. The ASSERT
  // macros return from this helper alone; the calling test goes on after such a failure.
  void writeFolder(const QString &name, const QByteArray &json, bool withCrop = true) {
    QDir().mkpath(QDir(shelf()).filePath(name));
    QFile j(QDir(shelf()).filePath(name + QStringLiteral("/item.json")));
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    j.write(json);
    if (withCrop) {
      QFile c(QDir(shelf()).filePath(name + QStringLiteral("/crop.png")));
      ASSERT_TRUE(c.open(QIODevice::WriteOnly));
      c.write("png");
    }
  }

  QStringList ids() {
    QStringList out;
    for (const auto &item : store().items().value()) out << item.shelfId;
    return out;
  }

  QStringList lines_;
  DebugPrintHook previous_;
};

TEST_F(ShelfStoreTest, AddWritesTheStoredFormAndLoadReadsItBack) {
  const ShelfItem item = add();
  EXPECT_TRUE(ShelfStore::isValidId(item.shelfId));
  EXPECT_EQ(item.imagePath, QDir(shelf()).filePath(item.shelfId + QStringLiteral("/crop.png")));
  QFile json(QDir(shelf()).filePath(item.shelfId + QStringLiteral("/item.json")));
  ASSERT_TRUE(json.open(QIODevice::ReadOnly));
  const auto stored = nlohmann::ordered_json::parse(json.readAll().toStdString());
  // ordered_json keeps the order of the file, so this also pins the order in which members are
  // written; the plain json type would sort them.
  std::vector<std::string> keys;
  for (const auto &entry : stored.items()) keys.push_back(entry.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"v", "created", "scale", "width", "height", "annotations"}));
  EXPECT_EQ(stored["v"], 1);
  // Looks at the text because 120 and 120.0 compare equal as JSON numbers, and the sizes have to
  // be written as doubles.
  EXPECT_EQ(stored.dump().find("\"width\":120.0") != std::string::npos, true) << stored.dump();
  // A date of 10 characters, the T and a time of 12 with milliseconds, as in
  // 2026-01-02T03:04:05.006, make 23.
  EXPECT_EQ(QString::fromStdString(stored["created"].get<std::string>()).size(), 23);

  ShelfStore::resetForTests();
  await(store().load());
  ASSERT_EQ(store().items().value().size(), 1);
  const ShelfItem back = store().items().value().first();
  EXPECT_EQ(back.shelfId, item.shelfId);
  EXPECT_EQ(back.created, item.created);
  EXPECT_EQ(back.size, (Size{120, 80}));
  EXPECT_EQ(back.scale, 2.0);
  ASSERT_EQ(back.annotations.size(), 1u);
  EXPECT_EQ(std::static_pointer_cast<const RectAnnotation>(back.annotations[0])->rect(), (Rect{1, 2, 30, 40}));
  // No temporary file is left next to the two files.
  EXPECT_EQ(QDir(QDir(shelf()).filePath(item.shelfId)).entryList(QDir::Files).size(), 2);
}

// Ids 1001 to 1031 go onto a shelf that holds 30. The last add pushes 1001 out of the list and off
// the disk, while 1002 stays as the oldest.
TEST_F(ShelfStoreTest, TheThirtyFirstItemEvictsTheOldest) {
  for (int i = 1; i <= 31; ++i) add(QString::number(1000 + i));
  EXPECT_EQ(store().items().value().size(), 30);
  EXPECT_EQ(ids().first(), QStringLiteral("1031"));
  EXPECT_FALSE(ids().contains(QStringLiteral("1001")));
  EXPECT_FALSE(QDir(QDir(shelf()).filePath(QStringLiteral("1001"))).exists());
  EXPECT_TRUE(QDir(QDir(shelf()).filePath(QStringLiteral("1002"))).exists());
}

TEST_F(ShelfStoreTest, ReAddingAnItemReplacesItAndMovesItToTheFront) {
  const ShelfItem first = add(QStringLiteral("111"), "old");
  add(QStringLiteral("222"));
  // Creation times have millisecond resolution; without the pause both adds could fall in the same
  // millisecond and the strict comparison below would fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const ShelfItem again = add(QStringLiteral("111"), "new");
  EXPECT_EQ(ids(), (QStringList{QStringLiteral("111"), QStringLiteral("222")}));
  EXPECT_GT(again.created, first.created);
  QFile crop(again.imagePath);
  ASSERT_TRUE(crop.open(QIODevice::ReadOnly));
  EXPECT_EQ(crop.readAll(), QByteArray("new"));
}

// Folders 100 and 400 are usable, though 400 carries microseconds and neither has annotations,
// which read as an empty list. 300 is not an object and 500 has zero width, and both are reported.
// The folder ..x has a good item.json and a crop, so its name alone keeps it out, without a
// message.
TEST_F(ShelfStoreTest, LoadSkipsUnusableFolders) {
  writeFolder(QStringLiteral("100"), R"({"created":"2026-01-02T03:04:05.006","scale":1,"width":10,"height":5})");
  writeFolder(QStringLiteral("200"), R"({"created":"2026-01-03T03:04:05.006","scale":1,"width":10,"height":5})",
              false);
  writeFolder(QStringLiteral("300"), "[]");
  writeFolder(QStringLiteral("400"), R"({"created":"2026-01-04T03:04:05.006123","scale":2,"width":1,"height":1})");
  writeFolder(QStringLiteral("500"), R"({"created":"2026-01-05T03:04:05.006","scale":1,"width":0,"height":5})");
  writeFolder(QStringLiteral("600"), R"({"created":"2026-01-05T03:04:05.006","scale":1,"width":"10","height":5})");
  writeFolder(QStringLiteral("..x"), R"({"created":"2026-01-05T03:04:05.006","scale":1,"width":1,"height":1})");
  await(store().load());
  // Newest first; "200" has no crop, "600" has a mistyped width, both silently.
  EXPECT_EQ(ids(), (QStringList{QStringLiteral("400"), QStringLiteral("100")}));
  EXPECT_TRUE(store().byId(QStringLiteral("100"))->annotations.empty());
  QStringList skips = lines_.filter(QStringLiteral("[shelf] skip "));
  ASSERT_EQ(skips.size(), 2) << lines_.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(skips[0].contains(QStringLiteral("/300: ")));
  EXPECT_TRUE(skips[1].contains(QStringLiteral("/500: ")));
}

// Holds only where no shelf folder exists beforehand. A load has to take that as an empty shelf
// and leave the disk alone.
TEST_F(ShelfStoreTest, LoadWithoutAFolderCreatesNothing) {
  await(store().load());
  EXPECT_TRUE(store().items().value().isEmpty());
  EXPECT_FALSE(QDir(shelf()).exists());
}

// 999 is on disk but was never loaded, so the store does not list it and must not delete its
// folder.
TEST_F(ShelfStoreTest, RemoveTouchesOnlyListedItems) {
  add(QStringLiteral("111"));
  writeFolder(QStringLiteral("999"), "{}");
  await(store().remove(QStringLiteral("999")));
  EXPECT_TRUE(QDir(QDir(shelf()).filePath(QStringLiteral("999"))).exists());
  await(store().remove(QStringLiteral("111")));
  EXPECT_TRUE(ids().isEmpty());
  EXPECT_FALSE(QDir(QDir(shelf()).filePath(QStringLiteral("111"))).exists());
}

TEST_F(ShelfStoreTest, ClearDeletesListedItemsOnly) {
  add(QStringLiteral("111"));
  add(QStringLiteral("222"));
  writeFolder(QStringLiteral("999"), "[]");
  await(store().clear());
  EXPECT_TRUE(ids().isEmpty());
  EXPECT_EQ(QDir(shelf()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{QStringLiteral("999")});
}

// An id becomes a folder name, so a bad one has to fail before anything is created: not even the
// shelf folder appears. 12a shows that leading digits are not enough.
TEST_F(ShelfStoreTest, AnIdThatIsNotDigitsNamesNoFolder) {
  for (const QString &id : {QStringLiteral("../../evil"), QStringLiteral(""), QStringLiteral("12a")}) {
    EXPECT_TRUE(testing::failureOf(store().add({}, id, "png", Size{1, 1}, 1.0))) << id.toStdString();
  }
  EXPECT_FALSE(QDir(shelf()).exists());
  EXPECT_TRUE(ids().isEmpty());
}

TEST_F(ShelfStoreTest, AFailedWriteLeavesTheListUnchanged) {
  add(QStringLiteral("111"));
  // No folder can be made under /proc, so the next write fails. 111 was stored with the normal
  // provider and has to stay the only entry.
  store().directoryProvider = []() -> QCoro::Task<QString> { co_return QStringLiteral("/proc/no-shelf-here"); };
  EXPECT_TRUE(testing::failureOf(store().add({}, std::nullopt, "png", Size{1, 1}, 1.0)));
  EXPECT_EQ(ids(), QStringList{QStringLiteral("111")});
}

TEST_F(ShelfStoreTest, OperationsStartedTogetherRunInTurn) {
  add(QStringLiteral("111"));
  // Empties the list but leaves 111 on disk for the load below to find.
  ShelfStore::resetForTests();
  const QString folder = shelf();
  // Each folder lookup is quicker than the one before, so without taking
  // turns a later operation would overtake an earlier one.
  auto delay = std::make_shared<int>(80);
  store().directoryProvider = [folder, delay]() -> QCoro::Task<QString> {
    // The waits run 80, 50, 20 and then 5 ms, since 20 - 30 is raised to 5. The next value is set
    // before the suspension, so a lookup that starts meanwhile already gets the shorter wait.
    const auto wait = std::chrono::milliseconds(*delay);
    *delay = std::max(5, *delay - 30);
    co_await QCoro::sleepFor(wait);
    // A coroutine lambda reads its captures from the closure, not from the coroutine frame, so the
    // closure held by directoryProvider must live until this line has run.
    co_return folder;
  };
  // Started without waiting: the load must not replace the list after the
  // add has put its item first, nor may clear miss the added item.
  auto load = store().load();
  auto added = store().add({}, QStringLiteral("222"), "png", Size{1, 1}, 1.0);
  await(std::move(load));
  await(std::move(added));
  EXPECT_EQ(ids(), (QStringList{QStringLiteral("222"), QStringLiteral("111")}));

  auto more = store().add({}, QStringLiteral("333"), "png", Size{1, 1}, 1.0);
  auto cleared = store().clear();
  await(std::move(more));
  await(std::move(cleared));
  EXPECT_TRUE(ids().isEmpty());
  EXPECT_FALSE(QDir(QDir(shelf()).filePath(QStringLiteral("333"))).exists());
}

}  // namespace
}  // namespace frambo
