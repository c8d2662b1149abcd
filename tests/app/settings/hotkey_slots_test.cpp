/*
 * Checks how the four hotkey slots (capture, share, window, screen) are read from stored JSON,
 * fall back to defaults and are written again. A slot is a list of records under one key. Both
 * loading and setting give the records identifiers from the slot's prefix and their position, and
 * the system scope. Text that cannot be read costs the whole slot its stored value and prints one
 * line, but the stored text itself is left alone.
 */
#include "app/settings/hotkey_json.h"
#include "tests/app/settings/settings_fixture.h"

namespace frambo {
namespace {

using testing::FakePreferences;

const QList<HotkeyModifier> kControlShift{HotkeyModifier::control, HotkeyModifier::shift};

// Builds the expected form of a record as a slot holds it, which is why the scope is fixed to
// system.
Hotkey physical(const char *id, quint32 usage, std::optional<QList<HotkeyModifier>> modifiers) {
  return Hotkey{QString::fromLatin1(id), PhysicalKey{usage}, std::move(modifiers),
                HotkeyScope::system};
}

class HotkeySlots : public testing::SettingsTest {};

// Stored usage codes are decimal: 458756 is 0x70004. Identifiers and scopes in the text do not
// survive, so "y" with "inapp" in second place becomes "capture#2" with the system scope. Missing
// or null modifiers read as nullopt, while [] stays an empty list, and the comparison tells these
// apart.
TEST_F(HotkeySlots, StoredTextIsReadIntoSlotRecords) {
  const struct {
    const char *name;
    const char *stored;
    Hotkeys read;
  } cases[] = {
      {"single object instead of an array",
       R"({"identifier":"z","key":{"usageCode":458756},"modifiers":["meta"],"scope":"system"})",
       {physical("capture", 0x70004, QList{HotkeyModifier::meta})}},
      {"identifiers follow the position",
       R"([{"identifier":"x","key":{"usageCode":458756},"modifiers":null,"scope":"system"},)"
       R"({"identifier":"y","key":{"usageCode":458757},"modifiers":null,"scope":"inapp"},)"
       R"({"key":{"usageCode":458758}}])",
       {physical("capture", 0x70004, std::nullopt), physical("capture#2", 0x70005, std::nullopt),
        physical("capture#3", 0x70006, std::nullopt)}},
      {"legacy digit4",
       R"([{"identifier":"capture","keyCode":"digit4","modifiers":["control","shift"],)"
       R"("scope":"system"}])",
       {physical("capture", 0x70021, kControlShift)}},
      {"legacy and current mixed",
       R"([{"identifier":"a","keyCode":"printScreen","modifiers":null,"scope":"hotkey"},)"
       R"({"identifier":"b","key":{"keyId":122},"modifiers":[],"scope":"system"}])",
       {physical("capture", 0x70046, std::nullopt),
        Hotkey{QStringLiteral("capture#2"), LogicalKey{0x7a}, QList<HotkeyModifier>{},
               HotkeyScope::system}}},
      {"elements that are not objects are skipped",
       R"([1,"x",null,[],{"key":{"usageCode":458756},"modifiers":["alt"]}])",
       {physical("capture", 0x70004, QList{HotkeyModifier::alt})}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The settings are a singleton and printed collects lines, so both are reset for each case;
    // otherwise a slot or message from the case before could decide this one.
    AppSettings::resetForTests();
    printed.clear();
    loadFrom({{"capture_hotkey", QString::fromUtf8(c.stored)}});
    EXPECT_EQ(settings().hotkeys().value(), c.read);
    EXPECT_TRUE(printed.isEmpty()) << printed.join('\n').toStdString();
  }
}

// There are two kinds of fallback. Valid JSON that holds no record, such as [] or 5, gives the
// default silently. Text that does not parse, or one record that cannot be read, is reported, and
// then even a good first record is dropped with the rest.
TEST_F(HotkeySlots, UnreadableTextKeepsTheWholeSlotDefault) {
  // Nested past any stack: the modifier's error text would dump it.
  const std::string deep = R"([{"key":{"usageCode":458756},"modifiers":[)" + std::string(100'000, '[') +
                           std::string(100'000, ']') + "]}]";
  const struct {
    const char *stored;
    bool reported;
  } cases[] = {
      {"[]", false},
      {"5", false},
      {"null", false},
      {"", true},
      {"[{", true},
      {R"([{"key":{"usageCode":458756}},{"key":{"usageCode":3}}])", true},
      {R"([{"key":{"usageCode":458756}},{"identifier":"b","keyCode":"hyperKey","scope":"system"}])",
       true},
      {R"([{"key":{"usageCode":458756},"modifiers":["control","super"]}])", true},
      {R"([{"key":{"usageCode":458756},"scope":"everywhere"}])", true},
      {R"([{"identifier":"a","keyCode":"keyA","modifiers":null}])", true},
      {R"([{"key":{"usageCode":1e400}}])", true},
      {deep.c_str(), true},
  };
  for (const auto &c : cases) {
    // Cut to 80 characters because the deeply nested case is over 200,000 characters long and
    // would flood a failure message.
    SCOPED_TRACE(std::string(c.stored).substr(0, 80));
    AppSettings::resetForTests();
    printed.clear();
    const auto store = loadFrom({{"window_hotkey", QString::fromUtf8(c.stored)}});
    EXPECT_EQ(settings().windowHotkeys().value(), Hotkeys{AppSettings::defaultWindowHotkey()});
    if (c.reported) {
      // Must be an ASSERT, since the next lines index the first entry.
      ASSERT_EQ(printed.size(), 1);
      EXPECT_TRUE(printed[0].startsWith(
          QStringLiteral("[settings] bad hotkey json (window_hotkey), using default: ")))
          << printed[0].toStdString();
      // The fixed prefix is 59 characters long, so a longer line than 60 has to contain some of
      // the error itself.
      EXPECT_GT(printed[0].size(), 60);  // carries the error text
    } else {
      EXPECT_TRUE(printed.isEmpty());
    }
    // Nothing is written back: the text stays until the slot is next set.
    EXPECT_TRUE(store->log().isEmpty());
    // Keeping the text means that falling back to the default does not destroy what the user had
    // stored.
    EXPECT_EQ(store->getString(QStringLiteral("window_hotkey")), QString::fromUtf8(c.stored));
  }
}

TEST_F(HotkeySlots, EachSlotReadsItsOwnKeyWithItsOwnPrefix) {
  // The same text, with an identifier that belongs to no slot, goes under all four keys. Any
  // difference in the results can then come only from the slot that reads it.
  const QString text = encodeHotkeys({physical("any", 0x70004, std::nullopt),
                                      physical("any", 0x70005, std::nullopt)});
  loadFrom({{"capture_hotkey", text},
            {"share_hotkey", text},
            {"window_hotkey", text},
            {"screen_hotkey", text}});
  const struct {
    ValueNotifier<Hotkeys> &slot;
    const char *prefix;
  } slots[] = {{settings().hotkeys(), "capture"},
               {settings().shareHotkeys(), "share"},
               {settings().windowHotkeys(), "window"},
               {settings().screenHotkeys(), "screen"}};
  for (const auto &s : slots) {
    SCOPED_TRACE(s.prefix);
    // Stops here on a wrong size, because both records are indexed next.
    ASSERT_EQ(s.slot.value().size(), 2);
    EXPECT_EQ(s.slot.value()[0].identifier, QString::fromLatin1(s.prefix));
    EXPECT_EQ(s.slot.value()[1].identifier, QString::fromLatin1(s.prefix) + "#2");
  }
}

TEST_F(HotkeySlots, SettingASlotRenamesAndStoresTheInstalledRecords) {
  const auto store = loadFrom();
  int notified = 0;
  QObject context;
  settings().screenHotkeys().addListener(&context, [&] { ++notified; });

  // The records carry another slot's identifier, and the first also has the inapp scope. The
  // setter must correct both before it installs and stores the list, so memory and the stored text
  // agree.
  const Hotkeys given{
      Hotkey{QStringLiteral("capture"), PhysicalKey{0x70046}, std::nullopt, HotkeyScope::inapp},
      physical("capture", 0x70068, QList{HotkeyModifier::shift})};
  ASSERT_EQ(testing::runTask(settings().setScreenHotkeys(given)), QString());

  const Hotkeys expected{physical("screen", 0x70046, std::nullopt),
                         physical("screen#2", 0x70068, QList{HotkeyModifier::shift})};
  EXPECT_EQ(settings().screenHotkeys().value(), expected);
  // The singular accessor gives the first record of the list.
  EXPECT_EQ(settings().screenHotkey(), expected[0]);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(store->getString(QStringLiteral("screen_hotkey")),
            QStringLiteral(
                R"([{"identifier":"screen","key":{"usageCode":458822},"modifiers":null,"scope":"system"},)"
                R"({"identifier":"screen#2","key":{"usageCode":458856},"modifiers":["shift"],"scope":"system"}])"));

  // Equal lists still notify: every set installs a new list.
  ASSERT_EQ(testing::runTask(settings().setScreenHotkeys(expected)), QString());
  EXPECT_EQ(notified, 2);
}

TEST_F(HotkeySlots, AnEmptySlotShowsAndReadsBackAsItsDefault) {
  const auto store = loadFrom();
  // An empty list is kept as it is in memory, and only the singular accessor answers with the
  // default. After the reopen the list itself holds the default, so the two states differ until
  // the next load.
  ASSERT_EQ(testing::runTask(settings().setHotkeys({})), QString());
  EXPECT_TRUE(settings().hotkeys().value().isEmpty());
  EXPECT_EQ(settings().hotkey(), AppSettings::defaultHotkey());
  reopen(*store);
  EXPECT_EQ(settings().hotkeys().value(), Hotkeys{AppSettings::defaultHotkey()});
}

TEST(HotkeyWithIds, IdentifiersFollowPrefixAndPosition) {
  Hotkeys list;
  // Eleven records take the numbering past one digit. Index 0 gets the bare prefix and index i
  // gets the number i + 1, so index 10 becomes "share#11".
  for (int i = 0; i < 11; ++i) {
    list.append(Hotkey{QStringLiteral("old"), PhysicalKey{quint32(0x70004 + i)},
                       QList{HotkeyModifier::fn}, HotkeyScope::inapp});
  }
  const Hotkeys renamed = AppSettings::withIds(list, QStringLiteral("share"));
  ASSERT_EQ(renamed.size(), 11);
  EXPECT_EQ(renamed[0].identifier, QStringLiteral("share"));
  EXPECT_EQ(renamed[1].identifier, QStringLiteral("share#2"));
  EXPECT_EQ(renamed[10].identifier, QStringLiteral("share#11"));
  // Key and modifiers must pass through unchanged. The scope goes in as inapp and comes out as
  // system.
  for (qsizetype i = 0; i < renamed.size(); ++i) {
    EXPECT_EQ(renamed[i].key, list[i].key);
    EXPECT_EQ(renamed[i].modifiers, list[i].modifiers);
    EXPECT_EQ(renamed[i].scope, HotkeyScope::system);
  }
  // Renaming adds no default to an empty list; the fallback belongs to loading and to the singular
  // accessor.
  EXPECT_TRUE(AppSettings::withIds({}, QStringLiteral("x")).isEmpty());
}

}  // namespace
}  // namespace frambo
