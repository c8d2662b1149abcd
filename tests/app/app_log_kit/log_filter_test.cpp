/*
 * Checks which log entries a filter lets through, how a filter is copied with changes, and how it
 * is saved to and read back from preferences. The filter tests run against one constant list and
 * compare the messages that pass. The preference tests work on a fake store: they either save a
 * filter and look at the JSON, or put JSON straight into the fake and load it. Each task is waited
 * for before its result is checked.
 */
#include "app/app_log_kit/core/log_filter.h"
#include "app/app_log_kit/core/log_filter_prefs.h"
#include "tests/app/app_log_kit/fake_preferences.h"
#include "tests/app/app_log_kit/wait_for_task.h"

#include <gtest/gtest.h>

namespace frambo {
namespace {

using namespace frambo::testing;
using Levels = QList<AppLogLevel>;

LogEntry entry(const char *label, AppLogLevel level, const char *message, LogEntryExtras extras = {}) {
  return LogEntry(QString::fromLatin1(label), level, QString::fromLatin1(message), extras);
}

// The messages all differ, so a list of messages is enough to tell which entries passed. Only the
// fourth entry has an error and a stack, which lets a query match text outside the message.
const LogEntries kEntries = {
    entry("capture", AppLogLevel::debug, "grab"),
    entry("share", AppLogLevel::info, "Sent to Mail"),
    entry("update", AppLogLevel::warning, "check failed"),
    entry("update", AppLogLevel::error, "boom", {.error = QStringLiteral("Socket CLOSED"), .stack = QStringLiteral("#0 fetchManifest")}),
    entry("capture", AppLogLevel::error, " leading blank"),
};

QStringList passing(const LogFilter &filter) {
  QStringList out;
  for (const LogEntry &e : filter.apply(kEntries)) out.append(e.message());
  return out;
}

// The filter arguments are labels, presets, levels and query. A missing optional sets no limit,
// while an empty level list lets nothing through. In the last case the label leaves "check failed"
// and "boom", and the error level then drops the first of them.
TEST(LogFilterTest, LevelsLabelsAndQueryEachNarrowTheList) {
  struct Case {
    const char *name;
    LogFilter filter;
    QStringList passes;
  } cases[] = {
      {"default", LogFilter(), {"grab", "Sent to Mail", "check failed", "boom", " leading blank"}},
      {"warnings and errors", LogFilter(std::nullopt, {}, Levels{AppLogLevel::warning, AppLogLevel::error}, {}),
       {"check failed", "boom", " leading blank"}},
      {"labels capture and share", LogFilter(QStringList{"capture", "share"}, {}, std::nullopt, {}),
       {"grab", "Sent to Mail", " leading blank"}},
      {"no level at all", LogFilter(std::nullopt, {}, Levels{}, {}), {}},
      {"query in the error, any case", LogFilter(std::nullopt, {}, std::nullopt, QStringLiteral("socket closed")), {"boom"}},
      {"query in the stack", LogFilter(std::nullopt, {}, std::nullopt, QStringLiteral("FETCHMANIFEST")), {"boom"}},
      {"query keeps its blank", LogFilter(std::nullopt, {}, std::nullopt, QStringLiteral(" lead")), {" leading blank"}},
      {"query with a blank where there is none", LogFilter(std::nullopt, {}, std::nullopt, QStringLiteral(" grab")), {}},
      {"all three", LogFilter(QStringList{"update"}, {}, Levels{AppLogLevel::error}, QStringLiteral("boom")), {"boom"}},
  };
  for (const Case &c : cases) EXPECT_EQ(passing(c.filter), c.passes) << c.name;
}

// A chosen label or an accepting preset is enough to pass: "Sent to Mail" comes in by its label
// share, the two errors by the preset, although their labels are update and capture.
TEST(LogFilterTest, APresetLetsEntriesOfOtherLabelsThrough) {
  const auto errorsAnywhere = std::make_shared<LogFilterPreset>(
      LogFilterPreset{QStringLiteral("errors"), [](const LogEntry &e) { return e.level() == AppLogLevel::error; }});
  const LogFilter filter(QStringList{"share"}, {errorsAnywhere}, std::nullopt, {});
  EXPECT_EQ(passing(filter), QStringList({"Sent to Mail", "boom", " leading blank"}));
  // The level test comes first: a preset does not bring back a hidden level.
  EXPECT_EQ(passing(filter.copyWith({.levels = Levels{AppLogLevel::info}})), QStringList{"Sent to Mail"});
}

TEST(LogFilterTest, CopyWithReplacesOrKeepsEachPart) {
  const LogFilter base(QStringList{"capture"}, {}, Levels{AppLogLevel::error}, QStringLiteral("q"));
  // No member is named here, so each part has to come over from the base.
  const LogFilter kept = base.copyWith({});
  EXPECT_EQ(kept.labels(), base.labels());
  EXPECT_EQ(kept.levels(), base.levels());
  EXPECT_EQ(kept.query(), QStringLiteral("q"));

  // An empty optional given as a value clears the limit, which differs from leaving the member
  // out: the query is not named and stays "q".
  const LogFilter reset = base.copyWith({.labels = std::optional<QStringList>(), .levels = std::optional<Levels>()});
  EXPECT_FALSE(reset.labels());
  EXPECT_FALSE(reset.levels());
  EXPECT_EQ(reset.query(), QStringLiteral("q"));

  const LogFilter changed = base.copyWith({.labels = QStringList{"share", "share", "app"}, .query = QString()});
  EXPECT_EQ(changed.labels(), QStringList({"share", "app"})) << "a set keeps one of each";
  EXPECT_EQ(changed.query(), QString());
}

// GoogleTest builds a new fixture for each test, so nothing stored by one test is seen by the
// next.
class LogFilterPrefsTest : public ::testing::Test {
 protected:
  std::optional<std::pair<LogFilter, bool>> loadStored(const char *json) {
    // The text goes into the fake directly and not through save(), so that malformed JSON can be
    // loaded too.
    prefs->values[LogFilterPrefs::kKey] = QString::fromUtf8(json);
    return waitForTask(store.load());
  }
  // Must be declared before the store, because members are initialised in declaration order and
  // the store is built from this pointer.
  std::shared_ptr<FakePreferences> prefs = std::make_shared<FakePreferences>();
  LogFilterPrefs store{prefs};
};

// The JSON is compared as text, so the order of the members counts. The levels stay in the order
// they were chosen, error before warning, and the query is not written.
TEST_F(LogFilterPrefsTest, WritesTheMembersInTheirOrder) {
  const LogFilter filter(std::nullopt, {}, Levels{AppLogLevel::error, AppLogLevel::warning}, QStringLiteral("not stored"));
  waitForTask(store.save(filter, false));
  // The key is spelled out here instead of using kKey, so a changed key, which would lose saved
  // filters, fails the test.
  EXPECT_EQ(prefs->getString(QStringLiteral("app_log_kit.filter")),
            QStringLiteral(R"({"levels":["error","warning"],"labels":null,"presets":[],"newestFirst":false})"));

  // Letters outside ASCII are expected to be written as they are, not as escapes, and to survive
  // the way back.
  waitForTask(store.save(LogFilter(QStringList{"capture", "Größe"}, {}, std::nullopt, {}), true));
  EXPECT_EQ(prefs->getString(LogFilterPrefs::kKey),
            QStringLiteral(R"({"levels":null,"labels":["capture","Größe"],"presets":[],"newestFirst":true})"));
  const auto back = waitForTask(store.load());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->first.labels(), QStringList({"capture", "Größe"}));
  EXPECT_FALSE(back->first.levels());
  EXPECT_TRUE(back->second);
}

// One bad member does not spoil the others. In the first case "loud" is dropped from the levels,
// while the labels 1 and true become text. If "loud" is the only level, the result is an empty
// list, not a missing one. A member of the wrong type counts as missing, so 0 or "false" for
// newestFirst gives true.
TEST_F(LogFilterPrefsTest, ReadsEachMemberWithItsOwnFallback) {
  struct Case {
    const char *json;
    std::optional<Levels> levels;
    std::optional<QStringList> labels;
    bool newestFirst;
  } cases[] = {
      {R"({"levels":["warning","loud","debug"],"labels":["a",1,true],"newestFirst":false})",
       Levels{AppLogLevel::warning, AppLogLevel::debug}, QStringList{"a", "1", "true"}, false},
      {R"({"levels":["loud"],"labels":null})", Levels{}, std::nullopt, true},
      {R"({"levels":null,"labels":"capture","newestFirst":0})", std::nullopt, std::nullopt, true},
      {R"({"levels":"error","newestFirst":"false"})", std::nullopt, std::nullopt, true},
      {R"({})", std::nullopt, std::nullopt, true},
  };
  for (const Case &c : cases) {
    const auto loaded = loadStored(c.json);
    ASSERT_TRUE(loaded) << c.json;
    EXPECT_EQ(loaded->first.levels(), c.levels) << c.json;
    EXPECT_EQ(loaded->first.labels(), c.labels) << c.json;
    EXPECT_EQ(loaded->second, c.newestFirst) << c.json;
    EXPECT_TRUE(loaded->first.presets().isEmpty());
    EXPECT_EQ(loaded->first.query(), QString());
  }
}

TEST_F(LogFilterPrefsTest, AnythingButAnObjectIsNothingStored) {
  EXPECT_FALSE(waitForTask(store.load()));
  // Nested past any stack: a label that deep would overflow when turned
  // into text.
  const std::string deep = "{\"labels\": [" + std::string(100'000, '[') + std::string(100'000, ']') + "]}";
  // 1e400 is beyond the range of a double, and the whole text is refused, not just that label.
  for (const char *json : {"[1,2]", "not json", "", "\"text\"", "{\"levels\":", "null", "{\"labels\": [1e400]}",
                           deep.c_str()}) {
    // Cut to 40 characters, or a failure of the deeply nested case would print some 200,000
    // brackets.
    EXPECT_FALSE(loadStored(json)) << std::string(json).substr(0, 40);
  }
  // Set after the other cases, since those need reads that work.
  prefs->failReads = true;
  EXPECT_ANY_THROW(waitForTask(store.load())) << "a failing store is not caught";
}

// Only the ids of presets are stored, as their functions cannot be put into JSON. Loading
// therefore needs the presets on offer and picks those whose id was saved; the order of the offer
// must not matter, so the wanted one comes second.
TEST_F(LogFilterPrefsTest, StoredPresetIdsPickFromThoseOffered) {
  const auto mine = std::make_shared<LogFilterPreset>(LogFilterPreset{QStringLiteral("mine"), {}});
  const auto other = std::make_shared<LogFilterPreset>(LogFilterPreset{QStringLiteral("other"), {}});
  waitForTask(store.save(LogFilter(std::nullopt, {mine}, std::nullopt, {}), true));
  EXPECT_TRUE(prefs->getString(LogFilterPrefs::kKey)->contains(QStringLiteral(R"("presets":["mine"])")));
  const auto loaded = waitForTask(store.load({other, mine}));
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->first.presets().size(), 1);
  // Compares pointers: the loaded filter holds the offered preset itself, not a new one with the
  // same id.
  EXPECT_EQ(loaded->first.presets()[0], mine);
  EXPECT_TRUE(waitForTask(store.load())->first.presets().isEmpty()) << "nothing offered, nothing chosen";
}

}  // namespace
}  // namespace frambo
