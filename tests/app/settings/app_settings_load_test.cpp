/*
 * Tests how application settings are read from a preference store and written back. A store is
 * filled with chosen keys through loadFrom, and the values are then read from settings(). A
 * missing value, one of the wrong type and one that names nothing lead to the same default, with
 * nothing printed. One test goes the whole way round: it sets values, reopens on the first run's
 * data and compares the two runs. Tests that load several times reset the settings before each
 * pass, so that no value carries over.
 */
#include "app/settings/hotkey_json.h"
#include "tests/app/settings/settings_fixture.h"

namespace frambo {
namespace {

using testing::FakePreferences;
using Json = nlohmann::ordered_json;

class AppSettingsLoad : public testing::SettingsTest {
 protected:
  // Serves three situations that must look alike: settings not loaded yet, an empty store, and a
  // store full of unreadable values. A changed default has to be changed here too.
  void expectDefaults() {
    AppSettings &s = settings();
    EXPECT_EQ(s.hotkeys().value(), Hotkeys{AppSettings::defaultHotkey()});
    EXPECT_EQ(s.shareHotkeys().value(), Hotkeys{AppSettings::defaultShareHotkey()});
    EXPECT_EQ(s.windowHotkeys().value(), Hotkeys{AppSettings::defaultWindowHotkey()});
    EXPECT_EQ(s.screenHotkeys().value(), Hotkeys{AppSettings::defaultScreenHotkey()});
    EXPECT_TRUE(s.launchAtStartup().value());
    EXPECT_TRUE(s.twoClickDrawing().value());
    EXPECT_EQ(s.localeCode().value(), std::nullopt);
    EXPECT_EQ(s.themeModeKey().value(), QStringLiteral("system"));
    EXPECT_EQ(s.escAction().value(), EscAction::ask);
    EXPECT_EQ(s.notifiedUpdateBuild().value(), 0);
    EXPECT_EQ(s.saveMode().value(), SaveMode::ask);
    EXPECT_EQ(s.saveFolder().value(), std::nullopt);
    EXPECT_EQ(s.saveFolderBookmark(), std::nullopt);
    EXPECT_FALSE(s.copyPathAfterSave().value());
    EXPECT_TRUE(s.toolOrder().value().isEmpty());
    EXPECT_EQ(s.toolVisibleCount().value(), 7);
    // ASSERT rather than EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(s.toolStyles(), nullptr);
    EXPECT_EQ(*s.toolStyles(), Json::object());
    EXPECT_EQ(s.lastTool(), std::nullopt);
    EXPECT_EQ(s.customColor(), std::nullopt);
    EXPECT_FALSE(s.onboardingShown());
  }
};

TEST_F(AppSettingsLoad, EmptyStoreGivesEveryDefault) {
  expectDefaults();  // before load as well
  // launchAtStartup reads true here by default; this flag tells that apart from a true that was
  // stored.
  EXPECT_FALSE(settings().launchAtStartupStored());
  loadFrom();
  expectDefaults();
  EXPECT_FALSE(settings().launchAtStartupStored());
  EXPECT_TRUE(printed.isEmpty());
}

// Each usage has the HID keyboard page 0x07 in its upper 16 bits and the key below: 0x70020 to
// 0x70023 are the digits 3, 4, 5 and 6.
TEST_F(AppSettingsLoad, DefaultShortcutsAreControlShiftDigits) {
  const struct {
    Hotkey record;
    const char *identifier;
    quint32 usage;
  } cases[] = {
      {AppSettings::defaultHotkey(), "capture", 0x70021},
      {AppSettings::defaultShareHotkey(), "share", 0x70023},
      {AppSettings::defaultWindowHotkey(), "window", 0x70022},
      {AppSettings::defaultScreenHotkey(), "screen", 0x70020},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.identifier);
    EXPECT_EQ(c.record, (Hotkey{QString::fromLatin1(c.identifier), PhysicalKey{c.usage},
                                QList{HotkeyModifier::control, HotkeyModifier::shift},
                                HotkeyScope::system}));
  }
  // The stored text holds the usage in decimal: 0x70021 is 458752 + 33 = 458785.
  EXPECT_EQ(encodeHotkeys({AppSettings::defaultHotkey()}),
            QStringLiteral(R"([{"identifier":"capture","key":{"usageCode":458785},)"
                           R"("modifiers":["control","shift"],"scope":"system"}])"));
}

// Each stored value differs from its default, so a key that is not read shows up as a failure.
TEST_F(AppSettingsLoad, StoredValuesAreRead) {
  const auto store = loadFrom({
      {"launch_at_startup", false},
      {"two_click_drawing", false},
      {"ui_locale", QStringLiteral("de")},
      {"theme_mode", QStringLiteral("dark")},
      {"esc_action", QStringLiteral("discard")},
      {"onboarding_shown", true},
      {"tool_order", QStringList{"arrow", "rect"}},
      {"tool_visible_count", qint64(0)},
      {"tool_styles", QStringLiteral(R"({"rect":{"width":4.0},"arrow":7})")},
      {"last_tool", QStringLiteral("arrow")},
      {"custom_color", qint64(0xFF326AFB)},
      {"update_notified_build", qint64(42)},
      {"save_mode", QStringLiteral("folder")},
      {"save_folder", QStringLiteral("/home/u/Shots")},
      {"save_folder_bookmark", QStringLiteral("Ym9vaw==")},
      {"copy_path_after_save", true},
  });
  AppSettings &s = settings();
  EXPECT_FALSE(s.launchAtStartup().value());
  // True although the stored value is false: it reports that a value exists, not what it is.
  EXPECT_TRUE(s.launchAtStartupStored());
  EXPECT_FALSE(s.twoClickDrawing().value());
  EXPECT_EQ(s.localeCode().value(), QStringLiteral("de"));
  EXPECT_EQ(s.themeModeKey().value(), QStringLiteral("dark"));
  EXPECT_EQ(s.escAction().value(), EscAction::discard);
  EXPECT_TRUE(s.onboardingShown());
  EXPECT_EQ(s.toolOrder().value(), (QStringList{"arrow", "rect"}));
  EXPECT_EQ(s.toolVisibleCount().value(), 0);  // no bounds applied here
  // Kept as stored: member order, 4.0 as a double, a non-object entry.
  EXPECT_EQ(s.toolStyles()->dump(), R"({"rect":{"width":4.0},"arrow":7})");
  EXPECT_EQ(s.lastTool(), QStringLiteral("arrow"));
  // 0xFF326AFB does not fit a signed 32-bit number, so the store holds it as a qint64 and it comes
  // back unsigned.
  EXPECT_EQ(s.customColor(), 0xFF326AFBu);
  EXPECT_EQ(s.notifiedUpdateBuild().value(), 42);
  EXPECT_EQ(s.saveMode().value(), SaveMode::folder);
  EXPECT_EQ(s.saveFolder().value(), QStringLiteral("/home/u/Shots"));
  EXPECT_EQ(s.saveFolderBookmark(), QStringLiteral("Ym9vaw=="));
  EXPECT_TRUE(s.copyPathAfterSave().value());
  EXPECT_TRUE(store->log().isEmpty());  // loading writes nothing back
}

// Several of these would convert to a plausible value: the number 0 to false, 5.0 to 5, the text
// 42 to 42. The defaults there are true, 7 and 0, so a conversion would be noticed. The text close
// names no EscAction, and Folder fails by its capital letter alone.
TEST_F(AppSettingsLoad, UnreadableValuesReadAsAbsent) {
  // Each key holds a value of the wrong type or one that names nothing.
  loadFrom({
      {"capture_hotkey", qint64(5)},
      {"share_hotkey", true},
      {"launch_at_startup", QStringLiteral("false")},
      {"two_click_drawing", qint64(0)},
      {"ui_locale", qint64(1)},
      {"theme_mode", QStringList{"dark"}},
      {"esc_action", QStringLiteral("close")},
      {"onboarding_shown", QStringLiteral("yes")},
      {"tool_order", QStringLiteral("arrow,rect")},
      {"tool_visible_count", 5.0},
      {"tool_styles", QStringLiteral(R"([{"rect":{}}])")},
      {"last_tool", false},
      {"custom_color", QStringLiteral("#ff0000")},
      {"update_notified_build", QStringLiteral("42")},
      {"save_mode", QStringLiteral("Folder")},
      {"save_folder", QStringList{"/tmp"}},
      {"save_folder_bookmark", qint64(3)},
      {"copy_path_after_save", 1.0},
  });
  expectDefaults();
  EXPECT_TRUE(printed.isEmpty()) << printed.join('\n').toStdString();
}

// The texts are empty, cut off, of another JSON type or out of range: 1e400 is beyond the largest
// double, about 1.8e308. The deep text is well-formed, with 100,000 arrays inside each other, so
// it is its depth that has to be refused.
TEST_F(AppSettingsLoad, ToolStylesThatAreNotAJsonObjectGiveAnEmptyMap) {
  // Nested past any stack: copying or dumping it would overflow.
  const std::string deep = R"({"rect": )" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
  for (const char *text : {"", "{", "null", "[]", "\"rect\"", "12", R"({"rect": {"width": 1e400}})", deep.c_str()}) {
    // Cut to 40 characters, so that a failure with the deep text does not print 200,000 brackets.
    SCOPED_TRACE(std::string(text).substr(0, 40));
    // The expected result is the same for each text, so a value left over from the previous pass
    // would hide a failure.
    AppSettings::resetForTests();
    loadFrom({{"tool_styles", QString::fromUtf8(text)}});
    EXPECT_EQ(*settings().toolStyles(), Json::object());
  }
}

// Tests both ends of the range. Cut down to 32 bits, -1 would read as 0xFFFFFFFF and 0x100000000
// as 0, both valid colours, so they have to read as none instead. A stored 0 is a colour and
// differs from none.
TEST_F(AppSettingsLoad, CustomColorOutsideThirtyTwoBitsIsNone) {
  const struct {
    qint64 stored;
    std::optional<quint32> read;
  } cases[] = {
      {0, 0u}, {0xFFFFFFFFLL, 0xFFFFFFFFu}, {-1, std::nullopt}, {0x100000000LL, std::nullopt}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.stored);
    AppSettings::resetForTests();
    loadFrom({{"custom_color", c.stored}});
    EXPECT_EQ(settings().customColor(), c.read);
  }
}

TEST_F(AppSettingsLoad, EverySettingSurvivesAReopen) {
  const auto first = loadFrom();
  AppSettings &s = settings();
  // This record has no modifier list and the next one an empty list, so both forms make the trip.
  // Its identifier is not kept: as the second entry of setHotkeys it becomes capture#2.
  const Hotkey extra{QStringLiteral("ignored"), PhysicalKey{0x70046}, std::nullopt,
                     HotkeyScope::inapp};
  // A logical key beside the physical ones, so that both kinds are written and read back.
  const Hotkey logical{QString(), LogicalKey{0x7a}, QList<HotkeyModifier>{}, HotkeyScope::system};
  Json rectStyle = Json::parse(R"({"color":4294901760,"width":4.0,"dash":[1,2]})");
  // Runs a setter to its end before the next one starts. runTask gives an error text, and an empty
  // one means success.
  const auto ok = [](QCoro::Task<> task) { EXPECT_EQ(testing::runTask(std::move(task)), QString()); };
  ok(s.setHotkeys({AppSettings::defaultHotkey(), extra}));
  ok(s.setShareHotkeys({logical}));
  ok(s.setWindowHotkeys({extra}));
  ok(s.setScreenHotkeys({AppSettings::defaultScreenHotkey()}));
  ok(s.setLaunchAtStartup(false));
  ok(s.setTwoClickDrawing(false));
  ok(s.setLocaleCode(QStringLiteral("pt-BR")));
  ok(s.setThemeModeKey(QStringLiteral("light")));
  ok(s.setEscAction(EscAction::shelve));
  // Needs more than 32 bits, so a build number narrowed on the way would not come back equal.
  ok(s.setNotifiedUpdateBuild(1234567890123));
  ok(s.setSaveMode(SaveMode::folder));
  // Folder and bookmark are set in one call but read back separately. The space and the ü check
  // that the path survives storage unchanged.
  ok(s.setSaveFolder(QStringLiteral("/srv/shots ü"), QStringLiteral("dG9rZW4=")));
  ok(s.setCopyPathAfterSave(true));
  ok(s.setToolOrder({"text", "arrow"}));
  ok(s.setToolVisibleCount(5));
  ok(s.setToolStyle(QStringLiteral("rect"), rectStyle));
  ok(s.setToolStyle(QStringLiteral("arrow"), Json::object()));
  ok(s.setLastTool(QStringLiteral("rect")));
  ok(s.setCustomColor(0x80FF0000));
  ok(s.markOnboardingShown());
  // Copied out before the reopen, so the second run is compared with what the first one held,
  // including the identifiers the setters assigned.
  const Hotkeys hotkeys = s.hotkeys().value();
  const Hotkeys share = s.shareHotkeys().value();
  const Hotkeys window = s.windowHotkeys().value();
  const Hotkeys screen = s.screenHotkeys().value();
  // The dump keeps member order and the form of numbers, so comparing it is stricter than
  // comparing values: 4.0 turned into 4 would fail.
  const std::string styles = s.toolStyles()->dump();

  const auto second = reopen(*first);
  AppSettings &r = settings();
  EXPECT_EQ(r.hotkeys().value(), hotkeys);
  EXPECT_EQ(r.shareHotkeys().value(), share);
  EXPECT_EQ(r.windowHotkeys().value(), window);
  EXPECT_EQ(r.screenHotkeys().value(), screen);
  EXPECT_EQ(r.hotkey().identifier, QStringLiteral("capture"));
  EXPECT_EQ(r.hotkeys().value()[1].identifier, QStringLiteral("capture#2"));
  EXPECT_EQ(r.shareHotkeys().value()[0].key, HotkeyKey(LogicalKey{0x7a}));
  EXPECT_FALSE(r.launchAtStartup().value());
  EXPECT_TRUE(r.launchAtStartupStored());
  EXPECT_FALSE(r.twoClickDrawing().value());
  EXPECT_EQ(r.localeCode().value(), QStringLiteral("pt-BR"));
  EXPECT_EQ(r.themeModeKey().value(), QStringLiteral("light"));
  EXPECT_EQ(r.escAction().value(), EscAction::shelve);
  EXPECT_EQ(r.notifiedUpdateBuild().value(), 1234567890123);
  EXPECT_EQ(r.saveMode().value(), SaveMode::folder);
  EXPECT_EQ(r.saveFolder().value(), QStringLiteral("/srv/shots ü"));
  EXPECT_EQ(r.saveFolderBookmark(), QStringLiteral("dG9rZW4="));
  EXPECT_TRUE(r.copyPathAfterSave().value());
  EXPECT_EQ(r.toolOrder().value(), (QStringList{"text", "arrow"}));
  EXPECT_EQ(r.toolVisibleCount().value(), 5);
  EXPECT_EQ(r.toolStyles()->dump(), styles);
  EXPECT_EQ((*r.toolStyles())["rect"], rectStyle);
  EXPECT_EQ(r.lastTool(), QStringLiteral("rect"));
  EXPECT_EQ(r.customColor(), 0x80FF0000u);
  EXPECT_TRUE(r.onboardingShown());

  // The second run reads exactly what the first one stored.
  EXPECT_EQ(second->written(), first->written());
  EXPECT_TRUE(printed.isEmpty()) << printed.join('\n').toStdString();
}

// toString puts the type before the name, while valueName gives a name that the FromName functions
// turn back into the same value. Those functions match by exact case, so Ask is not ask.
TEST(SettingsEnums, TextFormsAndNames) {
  EXPECT_EQ(toString(EscAction::shelve), QStringLiteral("EscAction.shelve"));
  EXPECT_EQ(toString(SaveMode::folder), QStringLiteral("SaveMode.folder"));
  EXPECT_EQ(toString(HotkeySlot::share), QStringLiteral("HotkeySlot.share"));
  for (EscAction value : kEscActions) EXPECT_EQ(escActionFromName(valueName(value)), value);
  for (SaveMode value : kSaveModes) EXPECT_EQ(saveModeFromName(valueName(value)), value);
  EXPECT_EQ(escActionFromName(u"Ask"), std::nullopt);
  // Pins the number of this enumerator, so a change to its place in the enum fails here.
  EXPECT_EQ(int(HotkeySlot::screen), 2);
}

}  // namespace
}  // namespace frambo
