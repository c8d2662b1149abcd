// The interface and saving pages: their value texts, their pickers and what
// the pickers store; section pages and Escape.
#include "app/app_log_kit/ui/app_log_screen.h"
#include "app/app_ui_kit/card_header_bar.h"
#include "app/app_ui_kit/settings.h"
#include "app/app_ui_kit/single_choice_sheet.h"
#include "app/l10n/app_locale.h"
#include "app/l10n/app_localizations.h"
#include "app/services/screen_capture.h"
#include "app/settings/app_settings.h"
#include "app/ui/app_log_screen.h"
#include "app/ui/section_screen.h"
#include "app/ui/settings_pages.h"
#include "tests/app/app_ui_kit/render_support.h"
#include "tests/support/await.h"
#include "tests/support/fake_host_channel.h"
#include "toolkit/channel/capture_channel.h"
#include "toolkit/nav/navigator.h"
#include "toolkit/nav/route.h"
#include "toolkit/prefs/memory_preferences.h"

#include <QTest>
#include <gtest/gtest.h>

namespace frambo {
namespace {

using testing::await;
using testing::FakeHostChannel;
using testing::ThemedWindow;
using Reply = FakeHostChannel::Reply;

// Drives the pickers and section pages the way a user would, over settings kept in memory. A
// picker is a coroutine that opens a choice sheet on the window's root navigator and ends once the
// sheet is gone, so a test starts it, waits for the sheet, taps a row and only then awaits the
// task; awaiting first would wait for a tap that never comes. pushSection works alike, with a task
// that ends when its page closes. AppSettings and the installed language are shared by the whole
// process and are reset around each test.
const AppLocalizations &en() { return AppLocalizations::forLocale(QStringLiteral("en")); }

class SettingsPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset comes before load, so that values left by an earlier test are gone when the empty
    // store is read.
    AppSettings::resetForTests();
    prefs = std::make_shared<MemoryPreferences>();
    await(AppSettings::instance().load(prefs));
    installAppLocalizations(QStringLiteral("en"), {});
  }
  void TearDown() override {
    installAppLocalizations(QStringLiteral("en"), {});
    AppSettings::resetForTests();
  }
  AppSettings &settings() { return AppSettings::instance(); }

  // The open choice sheet, once it has finished opening.
  _SingleChoiceSheet *openSheet(QWidget &window) {
    Route *top = Navigator::rootOf(&window)->top();
    // Null when there is no route or it has not opened within five seconds. The wait also runs the
    // event loop, which the opening needs to make progress.
    if (!top || !QTest::qWaitFor([&] { return top->hasOpened(); }, 5000)) return nullptr;
    return top->findChild<_SingleChoiceSheet *>();
  }
  QStringList titles(_SingleChoiceSheet *sheet) {
    QStringList out;
    for (ChoiceRow *row : sheet->rows()) out << row->text();
    return out;
  }
  // Index of the first checked row, or nothing when no row is checked, as happens when the stored
  // value is not among the choices.
  std::optional<int> checked(_SingleChoiceSheet *sheet) {
    for (int i = 0; i < sheet->rows().size(); ++i)
      if (sheet->rows()[i]->isChecked_()) return i;
    return std::nullopt;
  }
  // Counts only rows that are not hidden, so the index is the position the user sees. isHidden()
  // is about the row itself: a row whose page has not been shown yet still counts. An index past
  // the end gives null.
  SettingsListRow *row(QWidget *page, int index) {
    QList<SettingsListRow *> rows = page->findChildren<SettingsListRow *>();
    rows.erase(std::remove_if(rows.begin(), rows.end(), [](SettingsListRow *r) { return r->isHidden(); }), rows.end());
    return index < rows.size() ? rows[index] : nullptr;
  }

  // The same store that AppSettings loads from, so a test can check the raw key and not just the
  // value held in memory.
  std::shared_ptr<MemoryPreferences> prefs;
};

TEST_F(SettingsPagesTest, ValueTexts) {
  const AppLocalizations &l = en();
  EXPECT_EQ(InterfaceScreen::themeLabel(l, QStringLiteral("light")), l.themeLight());
  EXPECT_EQ(InterfaceScreen::themeLabel(l, QStringLiteral("dark")), l.themeDark());
  // A theme key that is not known reads as the system theme, and below a language code that is not
  // offered reads as the system language.
  EXPECT_EQ(InterfaceScreen::themeLabel(l, QStringLiteral("sepia")), l.themeSystem());
  EXPECT_EQ(InterfaceScreen::localeLabel(l, QStringLiteral("he")), QStringLiteral("עברית"));
  EXPECT_EQ(InterfaceScreen::localeLabel(l, QStringLiteral("de")), l.settingsLanguageSystem());
  EXPECT_EQ(InterfaceScreen::localeLabel(l, std::nullopt), l.settingsLanguageSystem());
  // Zero means no limit and has its own word; other counts go into the sentence.
  EXPECT_EQ(InterfaceScreen::toolCountLabel(l, 0), QStringLiteral("All"));
  EXPECT_EQ(InterfaceScreen::toolCountLabel(l, 5), QStringLiteral("First 5"));
  // The picker has no row for 3, as the "tool count 3" case below shows, but the label must still
  // tell the stored number.
  EXPECT_EQ(InterfaceScreen::toolCountLabel(l, 3), QStringLiteral("First 3"));
  // The number goes where the translated sentence wants it, and stays the digit 5 in Persian too.
  EXPECT_EQ(InterfaceScreen::toolCountLabel(AppLocalizations::forLocale(QStringLiteral("fa")), 5),
            QStringLiteral("5 ابزار اول"));
  EXPECT_EQ(InterfaceScreen::escActionLabel(l, EscAction::shelve), l.actionShelve());
  EXPECT_EQ(InterfaceScreen::escActionLabel(l, EscAction::discard), l.closeDiscard());
  // The row shows the folder's last piece, not the whole path, and a trailing slash does not make
  // it empty.
  EXPECT_EQ(SavingScreen::modeLabel(l, SaveMode::folder, QStringLiteral("/home/u/Shots/")), QStringLiteral("Shots"));
  EXPECT_EQ(SavingScreen::modeLabel(l, SaveMode::ask, QStringLiteral("/home/u/Shots")), l.saveFolderAsk());
  // Folder mode without a folder has nowhere to save, so it reads as "ask"; the target picker
  // marks "ask" in the same state.
  EXPECT_EQ(SavingScreen::modeLabel(l, SaveMode::folder, std::nullopt), l.saveFolderAsk());
}

TEST_F(SettingsPagesTest, FolderNameTakesTheLastPiece) {
  // Both slash and backslash separate pieces, and a trailing separator is skipped:
  // "/home/u/Shots/" and "/home/u/Shots" both give "Shots". A path made of separators alone has no
  // last piece and comes back whole, so "//" stays "//".
  const std::pair<const char *, const char *> cases[] = {
      {"/home/u/Shots/", "Shots"}, {"/home/u/Shots", "Shots"}, {"C:\\Users\\u\\Pics", "Pics"},
      {"/", "/"},                  {"", ""},                   {"//", "//"},
  };
  for (const auto &[path, name] : cases) {
    EXPECT_EQ(SavingScreen::folderName(QString::fromUtf8(path)), QString::fromUtf8(name)) << path;
  }
}

TEST_F(SettingsPagesTest, PickersMarkTheCurrentValueAndStoreTheChoice) {
  ThemedWindow w(Brightness::light, QSize(480, 700));
  // One picker run: prepare stores the starting value, marked is the row expected to be checked
  // (none for a value that is not offered), tap is the row to click and stored tells whether the
  // choice arrived. For "esc action", shelve is stored, row 1 is checked, and a click on row 2
  // must leave discard.
  struct Case {
    const char *what;
    std::function<void()> prepare;
    QCoro::Task<> (*pick)(QWidget *);
    std::optional<int> marked;
    int tap;
    std::function<bool()> stored;
  } cases[] = {
      {"theme system", [&] { await(settings().setThemeModeKey(QStringLiteral("system"))); }, &InterfaceScreen::pickTheme,
       0, 2, [&] { return settings().themeModeKey().value() == QStringLiteral("dark"); }},
      {"unknown theme", [&] { await(settings().setThemeModeKey(QStringLiteral("sepia"))); },
       &InterfaceScreen::pickTheme, std::nullopt, 1,
       [&] { return settings().themeModeKey().value() == QStringLiteral("light"); }},
      {"no language", [&] { await(settings().setLocaleCode(std::nullopt)); }, &InterfaceScreen::pickLocale, 0, 9,
       [&] { return settings().localeCode().value() == QStringLiteral("ar"); }},
      {"unknown language", [&] { await(settings().setLocaleCode(QStringLiteral("de"))); },
       &InterfaceScreen::pickLocale, std::nullopt, 0,
       [&] { return !settings().localeCode().value().has_value() && !prefs->getString(QStringLiteral("ui_locale")); }},
      {"tool count 3", [&] { await(settings().setToolVisibleCount(3)); }, &InterfaceScreen::pickToolCount,
       std::nullopt, 1, [&] { return settings().toolVisibleCount().value() == 5; }},
      {"esc action", [&] { await(settings().setEscAction(EscAction::shelve)); }, &InterfaceScreen::pickEscAction, 1,
       2, [&] { return settings().escAction().value() == EscAction::discard; }},
  };
  // The cases share one window and one set of settings, so each prepares its own starting value,
  // and its sheet must be closed before the next one opens.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    // Kept in a variable because the picker is now waiting for the sheet; it is awaited after the
    // tap.
    auto task = c.pick(&w.window);
    _SingleChoiceSheet *sheet = openSheet(w.window);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(checked(sheet), c.marked);
    QTest::mouseClick(sheet->rows()[c.tap], Qt::LeftButton);
    await(std::move(task));
    // For "unknown language" this also checks that choosing the system entry removes the key from
    // the store, where "de" was before.
    EXPECT_TRUE(c.stored());
  }
  // The language sheet lists the system entry, then the eleven languages.
  auto task = InterfaceScreen::pickLocale(&w.window);
  _SingleChoiceSheet *sheet = openSheet(w.window);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(titles(sheet).size(), 12);
  EXPECT_EQ(titles(sheet)[1], QStringLiteral("English"));
  // Closing the sheet without a choice still ends the picker. The "unknown language" case left no
  // language stored, and that must hold afterwards.
  Navigator::rootOf(&w.window)->top()->pop();
  await(std::move(task));
  EXPECT_FALSE(settings().localeCode().value().has_value());  // dismissed: unchanged
}

TEST_F(SettingsPagesTest, SaveTargetOffersTheStoredFolderAndTheFolderDialog) {
  // Answers the calls that would open the system's folder dialog, so no real dialog appears.
  FakeHostChannel host{ScreenCapture::channelName};
  ThemedWindow w(Brightness::light, QSize(480, 700));
  // Folder mode without a folder: no "current" entry, "ask" marked.
  await(settings().setSaveMode(SaveMode::folder));
  auto task = SavingScreen::pickTarget(&w.window);
  _SingleChoiceSheet *sheet = openSheet(w.window);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(titles(sheet), (QStringList{en().saveFolderAsk(), en().saveFolderChoose()}));
  EXPECT_EQ(checked(sheet), 0);
  // Choosing a folder stores it with its grant, then switches to folder mode.
  host.then(capture_method::pickSaveFolder,
            Reply::of(ChannelValue::Map{{QStringLiteral("path"), QStringLiteral("/home/u/Shots")},
                                        {QStringLiteral("bookmark"), QStringLiteral("b64")}}));
  // With no stored folder, row 1 is "choose". Once a folder is stored its path takes row 1 and
  // "choose" moves to row 2, which the later steps click. The reply has to be set up before this
  // click, since the click leads to the call.
  QTest::mouseClick(sheet->rows()[1], Qt::LeftButton);
  await(std::move(task));
  EXPECT_EQ(settings().saveFolder().value(), QStringLiteral("/home/u/Shots"));
  EXPECT_EQ(settings().saveFolderBookmark(), QStringLiteral("b64"));
  EXPECT_EQ(settings().saveMode().value(), SaveMode::folder);
  // There is no stored folder yet for the dialog to start in.
  EXPECT_TRUE(host.callsOf(capture_method::pickSaveFolder)[0].arguments.value(QStringLiteral("initialDirectory")).isNull());

  // Ask mode with a folder: the path is offered and picking it needs no dialog.
  await(settings().setSaveMode(SaveMode::ask));
  task = SavingScreen::pickTarget(&w.window);
  sheet = openSheet(w.window);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(titles(sheet)[1], QStringLiteral("/home/u/Shots"));
  // The mark follows the mode: a known folder is listed but not checked while the mode is "ask".
  EXPECT_EQ(checked(sheet), 0);
  QTest::mouseClick(sheet->rows()[1], Qt::LeftButton);
  await(std::move(task));
  EXPECT_EQ(settings().saveMode().value(), SaveMode::folder);
  // Still the one call from the first choice.
  EXPECT_EQ(host.callsOf(capture_method::pickSaveFolder).size(), 1);

  // A cancelled dialog changes nothing.
  host.then(capture_method::pickSaveFolder, Reply::of({}));
  task = SavingScreen::pickTarget(&w.window);
  sheet = openSheet(w.window);
  ASSERT_NE(sheet, nullptr);
  // The previous step switched to folder mode, so now the path itself is checked.
  EXPECT_EQ(checked(sheet), 1);
  QTest::mouseClick(sheet->rows()[2], Qt::LeftButton);
  await(std::move(task));
  // The second dialog starts in the folder stored by the first. Its empty reply stands for a
  // cancelled dialog, so folder and mode must both survive.
  EXPECT_EQ(host.callsOf(capture_method::pickSaveFolder)[1].arguments.value(QStringLiteral("initialDirectory")),
            ChannelValue(QStringLiteral("/home/u/Shots")));
  EXPECT_EQ(settings().saveFolder().value(), QStringLiteral("/home/u/Shots"));
  EXPECT_EQ(settings().saveMode().value(), SaveMode::folder);
}

TEST_F(SettingsPagesTest, RowsFollowTheirSettingAndTheLanguage) {
  // Set by hand so that the row starts at "All" whatever the default is. On this page row 0 is the
  // theme, row 1 the language, row 2 the tool count and row 3 the switch for two-click drawing.
  await(settings().setToolVisibleCount(0));
  ThemedWindow w(Brightness::light, QSize(480, 700));
  auto *page = new InterfaceScreen(&w.window);
  page->resize(480, 700);
  page->show();
  EXPECT_EQ(row(page, 2)->options().valueText, QStringLiteral("All"));
  await(settings().setToolVisibleCount(7));
  ASSERT_TRUE(QTest::qWaitFor([&] { return row(page, 2)->options().valueText == QStringLiteral("First 7"); }, 5000));
  // The switch row stores the negated value on a tap.
  const bool before = settings().twoClickDrawing().value();
  // Calls the row's handler directly. Storing is asynchronous, so the new value is waited for and
  // not read at once.
  row(page, 3)->options().onTap();
  ASSERT_TRUE(QTest::qWaitFor([&] { return settings().twoClickDrawing().value() != before; }, 5000));
  // A new language rebuilds the texts in it, mirrored for Arabic.
  await(settings().setLocaleCode(QStringLiteral("ar")));
  // Two separate steps: the stored code decides what the language row shows as its value, while
  // the installed texts supply the titles.
  installAppLocalizations(QStringLiteral("ar"), {});
  const QString arabicTitle = AppLocalizations::forLocale(QStringLiteral("ar")).settingsTheme();
  // row() gives null for an index without a visible row, so it is checked before use while the
  // page rebuilds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return row(page, 0) && row(page, 0)->options().title == arabicTitle; }, 5000));
  EXPECT_EQ(row(page, 0)->layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(row(page, 1)->options().valueText, QStringLiteral("العربية"));
}

TEST_F(SettingsPagesTest, EscapeClosesOnlyTheTopSectionPage) {
  ThemedWindow w(Brightness::light, QSize(480, 700));
  auto first = pushSection(&w.window, [] { return new SavingScreen; });
  Navigator *navigator = Navigator::rootOf(&w.window);
  ASSERT_EQ(navigator->routes().size(), 1);
  auto *saving = navigator->top()->findChild<SavingScreen *>();
  ASSERT_NE(saving, nullptr);
  // Pushed from inside the first page, yet it lands on the same root navigator, giving two routes
  // there.
  auto second = pushSection(saving, [] { return new InterfaceScreen; });
  ASSERT_EQ(navigator->routes().size(), 2);
  auto *interface = navigator->top()->findChild<InterfaceScreen *>();
  // Keys are sent only after the page has finished opening.
  ASSERT_TRUE(QTest::qWaitFor([&] { return navigator->top()->hasOpened(); }, 5000));
  // Shift+Escape is not the close key.
  QTest::keyClick(interface, Qt::Key_Escape, Qt::ShiftModifier);
  EXPECT_EQ(navigator->routes().size(), 2);
  QTest::keyClick(interface, Qt::Key_Escape);
  // Ends because its own page was closed; the task of the first page is still waiting at this
  // point.
  await(std::move(second));
  EXPECT_EQ(navigator->routes().size(), 1);
  QTest::keyClick(saving, Qt::Key_Escape);
  await(std::move(first));
  EXPECT_TRUE(navigator->routes().isEmpty());
}

// Every kind of pushed page shows its back button on the real navigator and
// leaves by it and by Esc pressed through the window, as the X server
// delivers keys (to whatever has the focus inside the page).
TEST_F(SettingsPagesTest, PushedPagesGoBackByTheirBackButtonAndByEscape) {
  const struct {
    const char *name;
    std::function<QWidget *()> build;
  } pages[] = {
      {"interface", [] { return new InterfaceScreen; }},
      {"saving", [] { return new SavingScreen; }},
      {"log", [] { return new LogScreen; }},
  };
  ThemedWindow w(Brightness::light, QSize(480, 700));
  Navigator *navigator = Navigator::rootOf(&w.window);
  // The header bar of the top page once it has opened, or null when nothing opens in time or the
  // page has no such bar. Events still queued at the end of the opening run first, so that the bar
  // is measured after them.
  const auto open = [&]() -> AppScreenBar * {
    if (!QTest::qWaitFor([&] { return navigator->top() && navigator->top()->hasOpened(); }, 5000)) return nullptr;
    QCoreApplication::processEvents();
    return navigator->top()->findChild<AppScreenBar *>();
  };
  for (const auto &page : pages) {
    SCOPED_TRACE(page.name);
    auto byButton = pushSection(&w.window, page.build);
    AppScreenBar *bar = open();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->hasLeading());
    ASSERT_NE(bar->leadingView(), nullptr);
    EXPECT_TRUE(bar->leadingView()->isVisible());
    EXPECT_EQ(bar->titleRect().left(), 40 + 8);
    QTest::mouseClick(qobject_cast<QAbstractButton *>(bar->leadingView()), Qt::LeftButton);
    await(std::move(byButton));
    EXPECT_TRUE(navigator->routes().isEmpty());

    // The back button has closed the first copy, so the page is built and pushed again for the
    // key. Each turn ends with an empty navigator, which open() relies on: a route left over could
    // be taken for the new one.
    auto byEscape = pushSection(&w.window, page.build);
    ASSERT_NE(open(), nullptr);
    QTest::keyClick(w.window.windowHandle(), Qt::Key_Escape);
    await(std::move(byEscape));
    EXPECT_TRUE(navigator->routes().isEmpty());
  }
}

TEST_F(SettingsPagesTest, EscapeOnTheLogPageClosesItsSearchFirst) {
  ThemedWindow w(Brightness::light, QSize(480, 700));
  Navigator *navigator = Navigator::rootOf(&w.window);
  auto task = pushSection(&w.window, [] { return new LogScreen; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return navigator->top()->hasOpened(); }, 5000));
  auto *viewer = navigator->top()->findChild<AppLogScreen *>();
  ASSERT_NE(viewer, nullptr);
  // With the search open, Escape has two things it could close, and the innermost must go first.
  viewer->toggleSearch();
  ASSERT_TRUE(viewer->searchOpen());
  QTest::keyClick(w.window.windowHandle(), Qt::Key_Escape);
  EXPECT_FALSE(viewer->searchOpen());
  // The first Escape went to the search alone; only the second, with the search closed, reaches
  // the page.
  EXPECT_EQ(navigator->routes().size(), 1);
  QTest::keyClick(w.window.windowHandle(), Qt::Key_Escape);
  await(std::move(task));
  EXPECT_TRUE(navigator->routes().isEmpty());
}

TEST_F(SettingsPagesTest, PlainSectionPutsADividerBetweenNeighbours) {
  // Dividers stand between items and never after the last: 0 and 1 items give none, 3 items give
  // 2. The lower bound of 0 keeps the empty section from expecting -1.
  for (int n : {0, 1, 3}) {
    QList<QWidget *> items;
    for (int i = 0; i < n; ++i) items << new QWidget;
    // Built without a parent, so the test has to delete it.
    std::unique_ptr<QWidget> section(plainSection(items));
    EXPECT_EQ(section->findChildren<SettingsSectionDivider *>().size(), std::max(0, n - 1)) << n;
  }
}

}  // namespace
}  // namespace frambo
