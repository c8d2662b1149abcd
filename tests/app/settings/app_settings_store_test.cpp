// AppSettings over the toolkit's own stores: the settings file of one run
// read back by the next, and wrongly typed values as the real stores answer
// them.
#include "tests/app/settings/settings_fixture.h"
#include "toolkit/prefs/json_file_preferences.h"
#include "toolkit/prefs/memory_preferences.h"

#include <QFile>

namespace frambo {
namespace {

using testing::runTask;
using Json = nlohmann::ordered_json;

// Runs the settings on the real stores in place of the fake one, and removes the process-wide
// store that a test may have installed.
class AppSettingsStore : public testing::SettingsTest {
 protected:
  void TearDown() override {
    // The installed store is global, so it would outlive this test and be picked up by later ones.
    // It is dropped before the base fixture tears down.
    Preferences::setInstance(nullptr);
    testing::SettingsTest::TearDown();
  }
};

// Gives an empty array when the file cannot be opened. The caller must rule that out first, or two
// failed reads would compare as equal files.
QByteArray readFile(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(AppSettingsStore, ASettingsFileIsReadBackIdenticallyByTheNextRun) {
  auto firstStore = std::make_shared<JsonFilePreferences>();
  const QString path = firstStore->path();
  Preferences::setInstance(firstStore);
  // No store is passed here, so this load depends on the instance installed just above. The second
  // run passes its store directly.
  ASSERT_EQ(runTask(settings().load()), QString());

  AppSettings &s = settings();
  // Uses EXPECT because an ASSERT inside a lambda would leave only the lambda, not the test.
  const auto ok = [](QCoro::Task<> task) { EXPECT_EQ(runTask(std::move(task)), QString()); };
  ok(s.setHotkeys({AppSettings::defaultHotkey(),
                   Hotkey{QString(), PhysicalKey{0x70068}, std::nullopt, HotkeyScope::system}}));
  ok(s.setWindowHotkeys({Hotkey{QString(), LogicalKey{0x7a},
                                QList{HotkeyModifier::meta, HotkeyModifier::alt},
                                HotkeyScope::system}}));
  ok(s.setLaunchAtStartup(false));
  ok(s.setLocaleCode(QStringLiteral("ar")));
  ok(s.setEscAction(EscAction::discard));
  ok(s.setSaveFolder(QStringLiteral("/home/ü/Bilder"), QStringLiteral("dG9rZW4=")));
  ok(s.setToolOrder({"pen", "rect", "arrow"}));
  ok(s.setToolVisibleCount(5));
  // The style has a number that must stay 4.0 and a colour above the signed 32-bit range, two
  // forms that a careless round trip through the file would change.
  ok(s.setToolStyle(QStringLiteral("rect"), Json::parse(R"({"width":4.0,"color":4278190335})")));
  ok(s.setCustomColor(0xFFAB23D8));
  ok(s.setNotifiedUpdateBuild(77));
  ok(s.markOnboardingShown());
  // The file is read below, so the store must first have finished putting its changes on disk.
  firstStore->waitForWrites();
  // The expected lists are taken from the settings and not from the arguments, because setting a
  // slot gives its records new identifiers. They are copied now, since the reset below ends the
  // use of s.
  const Hotkeys hotkeys = s.hotkeys().value();
  const Hotkeys window = s.windowHotkeys().value();
  const std::string styles = s.toolStyles()->dump();
  const QByteArray fileAfterFirstRun = readFile(path);
  ASSERT_FALSE(fileAfterFirstRun.isEmpty());

  // Drops the values of the first run, so whatever r reports below was read from the file.
  AppSettings::resetForTests();
  auto secondStore = std::make_shared<JsonFilePreferences>(path);
  ASSERT_EQ(runTask(settings().load(secondStore)), QString());
  AppSettings &r = settings();
  EXPECT_EQ(r.hotkeys().value(), hotkeys);
  EXPECT_EQ(r.windowHotkeys().value(), window);
  // This slot was not set in the first run, so it has to come back as its default.
  EXPECT_EQ(r.shareHotkeys().value(), Hotkeys{AppSettings::defaultShareHotkey()});
  EXPECT_FALSE(r.launchAtStartup().value());
  EXPECT_EQ(r.localeCode().value(), QStringLiteral("ar"));
  EXPECT_EQ(r.escAction().value(), EscAction::discard);
  EXPECT_EQ(r.saveFolder().value(), QStringLiteral("/home/ü/Bilder"));
  EXPECT_EQ(r.saveFolderBookmark(), QStringLiteral("dG9rZW4="));
  EXPECT_EQ(r.toolOrder().value(), (QStringList{"pen", "rect", "arrow"}));
  EXPECT_EQ(r.toolVisibleCount().value(), 5);
  EXPECT_EQ(r.toolStyles()->dump(), styles);
  EXPECT_EQ(r.customColor(), 0xFFAB23D8u);
  EXPECT_EQ(r.notifiedUpdateBuild().value(), 77);
  EXPECT_TRUE(r.onboardingShown());
  // No printed line means that no stored value was rejected and quietly replaced by a default that
  // happens to match.
  EXPECT_TRUE(printed.isEmpty()) << printed.join('\n').toStdString();

  // Setting what was read writes the same file again.
  ASSERT_EQ(runTask(r.setHotkeys(r.hotkeys().value())), QString());
  secondStore->waitForWrites();
  EXPECT_EQ(readFile(path), fileAfterFirstRun);
}

TEST_F(AppSettingsStore, WronglyTypedValuesReadAsDefaults) {
  // Each key holds a type that its setting does not use. Several values look convertible on
  // purpose: "5" for a count, 0.0 and 1 for switches, 1.5 for a colour. None of them may be
  // converted.
  auto store = std::make_shared<MemoryPreferences>(PreferenceValues{
      {"capture_hotkey", qint64(1)},
      {"launch_at_startup", QStringLiteral("no")},
      {"two_click_drawing", 0.0},
      {"ui_locale", QStringList{"de"}},
      {"theme_mode", true},
      {"esc_action", qint64(2)},
      {"tool_order", QStringLiteral("pen")},
      {"tool_visible_count", QStringLiteral("5")},
      {"tool_styles", qint64(3)},
      {"custom_color", 1.5},
      {"save_mode", QStringList{"folder"}},
      {"save_folder", false},
      {"copy_path_after_save", qint64(1)},
  });
  ASSERT_EQ(runTask(settings().load(store)), QString());
  AppSettings &s = settings();
  EXPECT_EQ(s.hotkeys().value(), Hotkeys{AppSettings::defaultHotkey()});
  EXPECT_TRUE(s.launchAtStartup().value());
  EXPECT_TRUE(s.launchAtStartupStored());  // present, even if unreadable
  // The default is true, so a store or a setting that turned 0.0 into false would fail here.
  EXPECT_TRUE(s.twoClickDrawing().value());
  EXPECT_EQ(s.localeCode().value(), std::nullopt);
  EXPECT_EQ(s.themeModeKey().value(), QStringLiteral("system"));
  EXPECT_EQ(s.escAction().value(), EscAction::ask);
  EXPECT_TRUE(s.toolOrder().value().isEmpty());
  // The default 7 and not 5: the text "5" is not parsed as a number.
  EXPECT_EQ(s.toolVisibleCount().value(), 7);
  EXPECT_EQ(*s.toolStyles(), Json::object());
  EXPECT_EQ(s.customColor(), std::nullopt);
  EXPECT_EQ(s.saveMode().value(), SaveMode::ask);
  EXPECT_EQ(s.saveFolder().value(), std::nullopt);
  EXPECT_FALSE(s.copyPathAfterSave().value());
}

}  // namespace
}  // namespace frambo
