/*
 * Checks what the AppSettings setters do to three things: the value held in memory, the
 * notifications of the observables, and the writes that reach a FakePreferences store. A test
 * usually loads settings from a fake store, runs a setter through runTask, which gives an empty
 * string on success or the error text, and then compares the settings with the store's log and
 * written copy. A setter changes memory before its write finishes, so the tests can hold writes
 * back or make them fail and see the two sides apart. Without a load, the setters change memory
 * alone.
 */
#include "tests/app/settings/settings_fixture.h"

#include <QCoro/QCoroTimer>

namespace frambo {
namespace {

using testing::FakePreferences;
using testing::runTask;
using Json = nlohmann::ordered_json;

// Adds notification counters to the settings fixture. The listeners hang on context_ and the
// numbers live in counters_, so both last as long as the test body that reads them.
class AppSettingsSetters : public testing::SettingsTest {
 protected:
  // Counts notifications of one observable.
  template <typename T>
  int &count(ValueNotifier<T> &notifier) {
    // Each counter gets its own heap allocation because callers keep the returned reference while
    // later calls grow the vector. Plain ints in the vector would move on reallocation and leave
    // those references and the listener's pointer dangling.
    counters_.push_back(std::make_unique<int>(0));
    int *counter = counters_.back().get();
    notifier.addListener(&context_, [counter] { ++*counter; });
    return *counter;
  }

 private:
  QObject context_;
  std::vector<std::unique_ptr<int>> counters_;
};

TEST_F(AppSettingsSetters, BeforeLoadValuesLiveOnlyInMemory) {
  // The notifier is taken before the load and still counts afterwards, so loading changes the
  // value inside the same notifier and does not replace the object that listeners are attached to.
  int &notified = count(settings().escAction());
  ASSERT_EQ(runTask(settings().setEscAction(EscAction::discard)), QString());
  ASSERT_EQ(runTask(settings().setLastTool(QStringLiteral("arrow"))), QString());
  EXPECT_EQ(settings().escAction().value(), EscAction::discard);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(settings().lastTool(), QStringLiteral("arrow"));

  // An empty key list shows that the two values set earlier were neither queued nor carried over
  // into the store once it arrived.
  const auto store = loadFrom();
  EXPECT_TRUE(store->keys().isEmpty());
  // Loading installs the stored (here absent) value over the unsaved one.
  EXPECT_EQ(settings().escAction().value(), EscAction::ask);
  EXPECT_EQ(notified, 2);
}

TEST_F(AppSettingsSetters, ObservablesNotifyOnlyOnChangeButEverySetWrites) {
  const auto store = loadFrom();
  AppSettings &s = settings();
  int &esc = count(s.escAction());
  int &locale = count(s.localeCode());
  int &folder = count(s.saveFolder());
  int &order = count(s.toolOrder());
  int &visible = count(s.toolVisibleCount());
  int &theme = count(s.themeModeKey());

  // With an empty store the action is already ask, so this set changes nothing and stays silent,
  // yet it still produces the first "set esc_action" in the log.
  ASSERT_EQ(runTask(s.setEscAction(EscAction::ask)), QString());
  EXPECT_EQ(esc, 0);
  ASSERT_EQ(runTask(s.setEscAction(EscAction::shelve)), QString());
  EXPECT_EQ(esc, 1);
  // Nullopt is stored by removing the key, even when the key was absent. The locale is already
  // none, so only the first "fr" notifies: one notification against three log entries.
  ASSERT_EQ(runTask(s.setLocaleCode(std::nullopt)), QString());
  ASSERT_EQ(runTask(s.setLocaleCode(QStringLiteral("fr"))), QString());
  ASSERT_EQ(runTask(s.setLocaleCode(QStringLiteral("fr"))), QString());
  EXPECT_EQ(locale, 1);
  // The observable covers the folder path alone. The second call changes just the bookmark, so the
  // count stays at 1 although both keys are written again.
  ASSERT_EQ(runTask(s.setSaveFolder(QStringLiteral("/a"), std::nullopt)), QString());
  ASSERT_EQ(runTask(s.setSaveFolder(QStringLiteral("/a"), QStringLiteral("b"))), QString());
  EXPECT_EQ(folder, 1);
  // An empty store gives 7 visible tools and the "system" theme, so these two sets repeat the
  // current values and are seen only in the log.
  ASSERT_EQ(runTask(s.setToolVisibleCount(7)), QString());
  EXPECT_EQ(visible, 0);
  ASSERT_EQ(runTask(s.setThemeModeKey(QStringLiteral("system"))), QString());
  EXPECT_EQ(theme, 0);
  // A list is a new value every time.
  ASSERT_EQ(runTask(s.setToolOrder({})), QString());
  ASSERT_EQ(runTask(s.setToolOrder({})), QString());
  EXPECT_EQ(order, 2);

  // Eleven setter calls give thirteen entries, because each of the two setSaveFolder calls touches
  // both the folder key and the bookmark key.
  EXPECT_EQ(store->log(),
            (QStringList{"set esc_action", "set esc_action", "remove ui_locale", "set ui_locale",
                         "set ui_locale", "set save_folder", "remove save_folder_bookmark",
                         "set save_folder", "set save_folder_bookmark", "set tool_visible_count",
                         "set theme_mode", "set tool_order", "set tool_order"}));
  EXPECT_EQ(store->getString(QStringLiteral("esc_action")), QStringLiteral("shelve"));
}

TEST_F(AppSettingsSetters, ValueChangesAtOnceAndWritesFollowInCallOrder) {
  const auto store = loadFrom();
  AppSettings &s = settings();
  // From here writes start but cannot finish, which keeps the five setters below in flight
  // together.
  store->holdWrites();

  QStringList seenByListener;
  QObject context;
  // The listener reads the value back from the notifier, so the list also proves that the new
  // value is in place by the time listeners run.
  s.escAction().addListener(&context, [&] { seenByListener.append(valueName(s.escAction().value())); });

  // The tasks are kept and not awaited. A QCoro task runs at once up to its first suspension,
  // which is why the memory checks below can pass before anything is awaited.
  auto first = s.setEscAction(EscAction::shelve);
  auto folder = s.setSaveFolder(QStringLiteral("/one"), QStringLiteral("bm"));
  auto second = s.setEscAction(EscAction::discard);
  auto clearBookmark = s.setSaveFolder(QStringLiteral("/two"), std::nullopt);
  auto style = s.setToolStyle(QStringLiteral("rect"), Json{{"width", 2}});

  // Memory holds the later values before anything is written.
  EXPECT_EQ(s.escAction().value(), EscAction::discard);
  EXPECT_EQ(seenByListener, (QStringList{"shelve", "discard"}));
  EXPECT_EQ(s.saveFolder().value(), QStringLiteral("/two"));
  EXPECT_EQ(s.saveFolderBookmark(), std::nullopt);
  EXPECT_EQ((*s.toolStyles())["rect"]["width"], 2);
  // The fake store logs a write when it finishes, not when it starts, so both the log and the
  // written copy are still empty here.
  EXPECT_TRUE(store->log().isEmpty());
  EXPECT_TRUE(store->written().empty());

  // The five first writes hold tickets 0 to 4 in call order. A bookmark write starts only when its
  // folder write is done, so "bm" gets ticket 5 and its removal ticket 6, behind tool_styles. The
  // order of the awaits below does not decide this.
  store->releaseWrites();
  EXPECT_EQ(runTask(std::move(first)), QString());
  EXPECT_EQ(runTask(std::move(folder)), QString());
  EXPECT_EQ(runTask(std::move(second)), QString());
  EXPECT_EQ(runTask(std::move(clearBookmark)), QString());
  EXPECT_EQ(runTask(std::move(style)), QString());
  EXPECT_EQ(store->pendingWrites(), 0);

  // Each setSaveFolder writes its bookmark after its folder.
  EXPECT_EQ(store->log(), (QStringList{"set esc_action", "set save_folder", "set esc_action",
                                       "set save_folder", "set tool_styles",
                                       "set save_folder_bookmark", "remove save_folder_bookmark"}));
  // With two writes to one key the later call must win, so the written copy ends with "discard",
  // "/two" and no bookmark, the same state that memory reached at once.
  EXPECT_EQ(std::get<QString>(store->written().at("esc_action")), QStringLiteral("discard"));
  EXPECT_EQ(std::get<QString>(store->written().at("save_folder")), QStringLiteral("/two"));
  EXPECT_EQ(store->written().count("save_folder_bookmark"), 0u);
}

TEST_F(AppSettingsSetters, RemovalsReadBackAsNone) {
  const auto store = loadFrom({{"ui_locale", QStringLiteral("ja")},
                               {"save_folder", QStringLiteral("/old")},
                               {"save_folder_bookmark", QStringLiteral("b2xk")}});
  // Clearing has to take the key out of the store. The contains checks tell a removal from a
  // stored empty text.
  ASSERT_EQ(runTask(settings().setLocaleCode(std::nullopt)), QString());
  ASSERT_EQ(runTask(settings().setSaveFolder(QStringLiteral("/new"), std::nullopt)), QString());
  EXPECT_FALSE(store->contains(QStringLiteral("ui_locale")));
  EXPECT_FALSE(store->contains(QStringLiteral("save_folder_bookmark")));

  // Reopening makes the values come from the store again, so the checks below do not merely see
  // what the setters left in memory.
  reopen(*store);
  EXPECT_EQ(settings().localeCode().value(), std::nullopt);
  EXPECT_EQ(settings().saveFolder().value(), QStringLiteral("/new"));
  EXPECT_EQ(settings().saveFolderBookmark(), std::nullopt);
}

TEST_F(AppSettingsSetters, ToolStyleReplacesOneEntryInANewMap) {
  const auto store =
      loadFrom({{"tool_styles", QStringLiteral(R"({"arrow":{"width":3.0},"rect":{"width":1}})")}});
  // Keeps hold of the map from before the sets. If setToolStyle edited that map in place, the dump
  // below would show 8.5 here too.
  const ToolStyles before = settings().toolStyles();
  ASSERT_EQ(runTask(settings().setToolStyle(QStringLiteral("rect"), Json{{"width", 8.5}})),
            QString());
  // An empty style is an entry of its own and is stored as {}, not treated as a removal.
  ASSERT_EQ(runTask(settings().setToolStyle(QStringLiteral("text"), Json::object())), QString());

  EXPECT_EQ(before->dump(), R"({"arrow":{"width":3.0},"rect":{"width":1}})");  // untouched
  // Ordered JSON keeps insertion order: rect stays second when its value is replaced and text is
  // appended. The untouched arrow width must also stay 3.0 and not turn into 3.
  const QString expected = QStringLiteral(R"({"arrow":{"width":3.0},"rect":{"width":8.5},"text":{}})");
  EXPECT_EQ(QString::fromStdString(settings().toolStyles()->dump()), expected);
  EXPECT_EQ(store->getString(QStringLiteral("tool_styles")), expected);
}

TEST_F(AppSettingsSetters, PlainFieldsAndTheirStoredForms) {
  const auto store = loadFrom();
  // This colour is 4292754235 as a number, above the signed 32-bit limit of 2147483647, so it has
  // to be stored and read as a 64-bit integer to stay positive.
  ASSERT_EQ(runTask(settings().setCustomColor(0xFFDE3B3B)), QString());
  ASSERT_EQ(runTask(settings().setLastTool(QStringLiteral("mosaic"))), QString());
  ASSERT_EQ(runTask(settings().markOnboardingShown()), QString());
  ASSERT_EQ(runTask(settings().setSaveMode(SaveMode::folder)), QString());
  ASSERT_EQ(runTask(settings().setLaunchAtStartup(true)), QString());
  EXPECT_EQ(store->getInt(QStringLiteral("custom_color")), qint64(0xFFDE3B3B));
  EXPECT_EQ(store->getString(QStringLiteral("last_tool")), QStringLiteral("mosaic"));
  EXPECT_EQ(store->getBool(QStringLiteral("onboarding_shown")), true);
  EXPECT_EQ(store->getString(QStringLiteral("save_mode")), QStringLiteral("folder"));
  // Setting the default still stores it, so the first-run rule ends.
  EXPECT_TRUE(settings().launchAtStartupStored());
}

TEST_F(AppSettingsSetters, AFailedWriteReachesTheCallerAndKeepsTheNewValue) {
  const auto store = loadFrom();
  // The fake store marks a write as failing when it starts, so the count must be set before the
  // setter is called.
  store->failNextWrites(1);
  EXPECT_EQ(runTask(settings().setTwoClickDrawing(false)), QStringLiteral("disk full"));
  // The value without a stored entry is true, so reading false shows that the failed write did not
  // roll memory back.
  EXPECT_FALSE(settings().twoClickDrawing().value());
  EXPECT_EQ(store->written().count("two_click_drawing"), 0u);

  // The bookmark is not written when the folder write failed.
  store->failNextWrites(1);
  EXPECT_EQ(runTask(settings().setSaveFolder(QStringLiteral("/x"), QStringLiteral("eA=="))),
            QStringLiteral("disk full"));
  // The bookmark changes in memory together with the folder, before the folder write is tried.
  // After the failure memory therefore holds a bookmark that the store lacks.
  EXPECT_EQ(settings().saveFolderBookmark(), QStringLiteral("eA=="));
  EXPECT_EQ(store->written().count("save_folder_bookmark"), 0u);

  // Later writes go through.
  EXPECT_EQ(runTask(settings().setTwoClickDrawing(true)), QString());
  EXPECT_EQ(std::get<bool>(store->written().at("two_click_drawing")), true);
}

}  // namespace
}  // namespace frambo
