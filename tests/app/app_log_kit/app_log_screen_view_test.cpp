// The log viewer as it sits in a themed window: its bar across refreshes,
// the level pill's icon, the empty state, where its menus open, the entry
// sheet's copy button and saving over an existing file.
#include "app/app_log_kit/ui/app_log_screen.h"
#include "app/app_log_kit/ui/log_list_model.h"
#include "app/app_ui_kit/card_header_bar.h"
#include "app/app_ui_kit/fab.h"
#include "app/app_ui_kit/ink.h"
#include "app/app_ui_kit/popup_menu.h"
#include "app/app_ui_kit/selected_pill.h"
#include "app/app_ui_kit/sheet_blocks.h"
#include "app/app_ui_kit/toast.h"
#include "app/app_ui_kit/tokens.h"
#include "plugins/clipboard/text_clipboard.h"
#include "plugins/file_selector/file_selector.h"
#include "tests/app/app_log_kit/fake_preferences.h"
#include "tests/app/app_log_kit/log_test_files.h"
#include "tests/app/app_log_kit/wait_for_task.h"
#include "tests/app/app_ui_kit/render_support.h"
#include "toolkit/nav/navigator.h"

#include <QLabel>
#include <QTest>
#include <deque>
#include <gtest/gtest.h>

namespace frambo {
namespace {

using namespace frambo::testing;

// Records copies in order, so comparing the whole list also shows that nothing was copied twice.
class Clipboard : public TextClipboard {
 public:
  QStringList texts;
  QCoro::Task<> setText(QString text) override {
    texts.append(text);
    co_return;
  }
};

// Answers the dialog's calls in turn; none once the answers run out.
class ScriptedSaveDialog : public FileSelector {
 public:
  // An entry without a value is a cancelled dialog, as opposed to a chosen path.
  std::deque<std::optional<QString>> answers;
  QStringList suggested;
  // The folder each call was asked to start in, at the same index as suggested.
  QList<std::optional<QString>> directories;
  QCoro::Task<std::optional<QString>> getSaveLocation(QString suggestedName, std::optional<QString> directory,
                                                      QList<FileTypeGroup>) override {
    suggested.append(suggestedName);
    directories.append(directory);
    std::optional<QString> answer;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    co_return answer;
  }
};

AppLogTexts texts() {
  AppLogTexts t;
  t.title = "App log";
  t.allLabels = t.allLevels = "All";
  t.levelDebug = "Debug";
  t.levelInfo = "Info";
  t.levelWarnings = "Warnings";
  t.levelErrors = "Errors";
  t.levelsTitle = "Levels";
  t.saved = "Saved";
  t.copied = "Copied";
  t.cleared = "Log cleared";
  t.empty = "No entries";
  t.newestFirst = "Newest first";
  t.oldestFirst = "Oldest first";
  t.nothingToShare = "Nothing to share";
  t.entriesTitle = "Entries";
  t.loggingOff = "Logging off";
  return t;
}

// The day and hour are fixed, so the minute alone places an entry in time.
LogEntry at(const char *label, AppLogLevel level, const char *message, int minute) {
  return LogEntry(label, level, message,
                  {.time = LogTime::fromDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, minute)))});
}

QStringList toasts(QWidget *window) {
  QStringList out;
  for (AppToast *toast : AppToast::shownIn(window)) out.append(toast->pill()->message());
  return out;
}

// Window coordinates let widgets with different parents be compared with each other, with menu
// anchors and with pixels of the rendered window.
QRect windowRect(const QWidget *w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

// Fractions are cut off, so a comparison with a widget's rectangle is exact for whole-pixel
// positions.
QRect toRect(Rect r) { return QRect(int(r.left), int(r.top), int(r.width()), int(r.height())); }

// The screen lives as a child of a themed window here, so that theme changes, routes and rendering
// go through the window as a whole. The logger is ready after SetUp; a test adds its entries and
// then calls open.
class AppLogScreenViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LogFileSink::Options options;
    options.directoryProvider = [d = dir] { return d; };
    options.fileName = QStringLiteral("app_log.log");
    logger = std::make_unique<AppLogger>([](const LogEntry &) {}, std::make_shared<LogFileSink>(options),
                                         QHash<QString, std::shared_ptr<LogFileSink>>{}, [p = prefs] { return p; });
    waitForTask(logger->ensureInit());
  }
  // The window owns the screen, and the screen refers to the logger, so the window goes first. The
  // raw screen pointer is not valid after that.
  void TearDown() override {
    window.reset();
    logger.reset();
  }

  // Built before it is placed in the themed window, as a pushed page is.
  AppLogScreen &open(Brightness brightness = Brightness::dark) {
    window = std::make_unique<ThemedWindow>(brightness, QSize(480, 700));
    AppLogScreenServices services{.fileSelector = [s = dialog] { return s; },
                                  .clipboard = [c = clipboard] { return c; },
                                  .preferences = [p = prefs] { return p; },
                                  .now = [] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7)); }};
    // Held by a raw pointer because setParent below hands it to the window, which deletes it. Its
    // share callback answers false, as a dismissed chooser does.
    screen = new AppLogScreen(*logger,
                              {.shareFile = [](QWidget *, QString) -> QCoro::Task<bool> { co_return false; },
                               .fileStem = "frambo-log"},
                              texts(), QStringList{"app", "capture", "share", "update"}, services);
    screen->setParent(&window->window);
    screen->setGeometry(0, 0, 480, 700);
    // setParent hides a widget, so show has to come after it.
    screen->show();
    waitForTask(screen->restored());
    return *screen;
  }

  // "Screen lost" at 14:59 is the newest entry and so stands in row 0 under the default order.
  void addSample() {
    logger->add(at("capture", AppLogLevel::debug, "grab screen", 5));
    logger->add(at("share", AppLogLevel::info, "Sent to Mail", 30));
    logger->add(at("update", AppLogLevel::error, "Screen lost", 59));
  }

  // The pills shown (a replaced one lingers hidden until deleted).
  QList<SelectedPill *> pills() const {
    QList<SelectedPill *> out;
    for (SelectedPill *p : screen->findChildren<SelectedPill *>()) {
      if (p->isVisible()) out.append(p);
    }
    // findChildren follows the object tree and not the layout, so the pills are sorted by their
    // left edge. That is the reading order while they share one row; once they wrap, the order
    // mixes the rows.
    std::sort(out.begin(), out.end(), [](auto *a, auto *b) { return windowRect(a).x() < windowRect(b).x(); });
    return out;
  }

  // The bar's icon buttons, from the leading to the trailing edge.
  QList<KitIconButton *> barButtons() const {
    QList<KitIconButton *> out;
    for (KitIconButton *b : screen->findChildren<KitIconButton *>()) {
      if (b->isVisible()) out.append(b);
    }
    std::sort(out.begin(), out.end(), [](auto *a, auto *b) { return windowRect(a).x() < windowRect(b).x(); });
    return out;
  }

  // Null while no menu, picker or sheet is open, since the screen itself is placed in the window
  // and not pushed as a route.
  Route *top() const { return Navigator::rootOf(&window->window)->top(); }

  // Waits until the delayed refresh has taken the new rows. The active filter must let "app" info
  // entries through, or the count is never reached. A failed ASSERT leaves just this helper, not
  // the calling test.
  void refreshWith(int more) {
    const int before = screen->model()->rowCount();
    for (int i = 0; i < more; ++i) logger->add(at("app", AppLogLevel::info, "more", 59));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->model()->rowCount() == before + more; }, 5000));
  }

  // Declared before its use in SetUp's provider, which takes a copy of the path.
  QString dir = logDirectory();
  std::shared_ptr<FakePreferences> prefs = std::make_shared<FakePreferences>();
  std::shared_ptr<Clipboard> clipboard = std::make_shared<Clipboard>();
  std::shared_ptr<ScriptedSaveDialog> dialog = std::make_shared<ScriptedSaveDialog>();
  std::unique_ptr<AppLogger> logger;
  std::unique_ptr<ThemedWindow> window;
  AppLogScreen *screen = nullptr;
};

TEST_F(AppLogScreenViewTest, RefreshKeepsThePillsFocusAndPressAndUpdatesTheSubtitle) {
  addSample();
  open();
  const QList<SelectedPill *> before = pills();
  ASSERT_EQ(before.size(), 3);
  // A QPointer turns null when its widget is deleted, so a rebuilt pill fails the check below
  // instead of being used after its end.
  QPointer<SelectedPill> level = before[0];
  QPointer<QWidget> title = screen->findChild<QWidget *>(QStringLiteral("appLogTitle"));
  ASSERT_TRUE(title);
  EXPECT_EQ(title->accessibleDescription(), screen->subtitle());
  level->surface()->setFocus(Qt::TabFocusReason);
  const QPoint centre = level->surface()->rect().center();
  // Pressed without a release: the refresh happens while the button is held down, which is the
  // moment a rebuilt pill would lose the click.
  QTest::mousePress(level->surface(), Qt::LeftButton, {}, centre);

  refreshWith(2);
  ASSERT_TRUE(level) << "the pill under the pointer was rebuilt";
  // Compares pointers, so the very same widgets must remain and not merely pills with equal text.
  EXPECT_EQ(pills(), before);
  EXPECT_TRUE(level->surface()->hasFocus());
  ASSERT_TRUE(title);
  EXPECT_EQ(title->accessibleDescription(), screen->subtitle());
  // Three sample entries plus the two that were added.
  EXPECT_TRUE(screen->subtitle().startsWith("Entries: 5"));

  // Ends the press begun before the refresh. It counts as a click just because the surface that
  // got the press is still there, and the click opens the picker.
  QTest::mouseRelease(level->surface(), Qt::LeftButton, {}, centre);
  EXPECT_TRUE(QTest::qWaitFor([&] { return top() != nullptr; }, 2000)) << "the press opened no level picker";
}

TEST_F(AppLogScreenViewTest, PillTextChangeReplacesOnlyThatPillAndNewRowsGrowTheBar) {
  addSample();
  open();
  const QList<SelectedPill *> before = pills();
  // Changes the text of the third pill from "Newest first" to "Oldest first"; the other two texts
  // stay as they were and so must their widgets.
  screen->toggleOrder();
  const QList<SelectedPill *> after = pills();
  ASSERT_EQ(after.size(), 3);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], before[1]);
  EXPECT_NE(after[2], before[2]);

  const int wide = screen->filtersRowHeight();
  screen->setFixedWidth(150);
  EXPECT_GT(screen->filtersRowHeight(), wide);
  // Whichever pill sorts first after the wrap will do, as all that is needed is the row that holds
  // them.
  auto *filters = pills()[0]->parentWidget();
  EXPECT_EQ(filters->height(), screen->filtersRowHeight());
  // The bar has to grow along with the pills: the toolbar and the wrapped rows must both fit into
  // it.
  EXPECT_GE(filters->parentWidget()->height(), AppScreenBar::kToolbarHeight + screen->filtersRowHeight());
}

// The lightest and the darkest pixel of the level pill's avatar.
std::pair<int, int> avatarLightness(QWidget *window, QWidget *avatar) {
  // Rendered at scale 1.0, so window coordinates can be used directly as pixel positions.
  const QImage image = renderAt(window, 1.0);
  const QRect r = windowRect(avatar);
  // Both start at the opposite end of the range, so the first pixel already replaces them.
  int lightest = 0;
  int darkest = 255;
  // QRect's bottom() and right() name the last pixel inside the rectangle, hence <= in both loops.
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      lightest = std::max(lightest, image.pixelColor(x, y).lightness());
      darkest = std::min(darkest, image.pixelColor(x, y).lightness());
    }
  }
  return {lightest, darkest};
}

TEST_F(AppLogScreenViewTest, LevelPillIconTakesTheItemTextOfTheThemeInForce) {
  addSample();
  open(Brightness::dark);
  QWidget *avatar = pills()[0]->findChild<QWidget *>(QStringLiteral("pillAvatar"));
  ASSERT_NE(avatar, nullptr);
  auto [lightest, darkest] = avatarLightness(&window->window, avatar);
  EXPECT_GT(lightest, 150) << "a light icon on the dark theme";
  const QColor expected = ListItemTextColors::itemText(screen);
  EXPECT_EQ(screen->levelPillColor().rgb(), expected.rgb());
  // The pill's icon has the theme's item text colour at 70 percent of its opacity: an alpha of 1.0
  // becomes 0.7. The RGB part is compared separately above.
  EXPECT_NEAR(screen->levelPillColor().alphaF(), expected.alphaF() * 0.7, 0.01);

  // The theme changes under the open screen, and the avatar pointer from before is used again. The
  // pill must repaint with the new colours in place.
  ThemeScope::find(&window->window)->setTheme(buildAppTheme(Brightness::light));
  std::tie(lightest, darkest) = avatarLightness(&window->window, avatar);
  EXPECT_LT(darkest, 100) << "a dark icon once the theme turned light";
  EXPECT_GT(lightest, 200) << "on the light background";
}

TEST_F(AppLogScreenViewTest, EmptyStateCoversWhatLiesBehindThePage) {
  open(Brightness::dark);
  ASSERT_TRUE(screen->emptyLabel()->isVisible());
  // Red is painted behind the window's content, so a spot the empty state leaves uncovered shows
  // as red instead of the list background.
  const QImage image = renderAt(&window->window, 1.0, Qt::red);
  const QColor background = ListColors::background(screen);
  const QRect body = windowRect(screen->emptyLabel());
  // The probes lie near two corners and 60 below the centre, away from the middle of the label.
  for (QPoint probe : {body.topLeft() + QPoint(4, 4), body.center() + QPoint(0, 60), body.bottomRight() - QPoint(80, 4)}) {
    EXPECT_TRUE(near(pixel(image, probe.x(), probe.y()), background)) << probe.x() << "," << probe.y();
  }
}

TEST_F(AppLogScreenViewTest, BothMenusOpenAtTheButtonThatOpenedThem) {
  addSample();
  open();
  const QList<KitIconButton *> buttons = barButtons();
  // The sort order puts the trailing button last, which is the one that opens the first menu.
  ASSERT_EQ(buttons.size(), 2);
  KitIconButton *more = buttons.last();
  QTest::mouseClick(more, Qt::LeftButton);
  // The cast gives null for no route at all and for a route of another kind, so the next check
  // covers both.
  auto *menu = qobject_cast<PopupMenuRoute *>(top());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(toRect(menu->anchor()), windowRect(more));
  // Under the button (clamped 8 from the window's edge, it cannot line up
  // with the button's right edge).
  EXPECT_GE(menu->contentRect().right(), windowRect(more).left());
  EXPECT_LE(menu->contentRect().left(), windowRect(more).right());
  // bottom() is the last row inside the button, so + 1 is its lower edge and + 2 the gap. A button
  // at top 10 with height 40 has bottom() 49, and its menu starts at 52.
  EXPECT_EQ(menu->contentRect().top(), windowRect(more).bottom() + 1 + 2);
  menu->pop();
  // Gives the first menu time to close, so that top() below finds the second one.
  QTest::qWait(250);

  QTest::mouseClick(screen->shareButton(), Qt::LeftButton, {}, screen->shareButton()->rect().center());
  menu = qobject_cast<PopupMenuRoute *>(top());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(toRect(menu->anchor()), windowRect(screen->shareButton()));
  menu->pop();
}

TEST_F(AppLogScreenViewTest, EntrySheetCopiesTheEntrysLine) {
  addSample();
  open();
  // Kept and not waited for yet, because the task ends with the sheet, which still has to be
  // clicked.
  auto task = screen->showEntry(0);
  auto *bar = window->window.findChild<SheetTitleBar *>();
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(bar->confirmButton(), nullptr) << "the sheet has no copy button";
  // Lets the sheet finish opening before the click, so the button is at its final place.
  QTest::qWait(300);
  QTest::mouseClick(bar->confirmButton(), Qt::LeftButton, {}, bar->confirmButton()->rect().center());
  waitForTask(std::move(task));
  // The store runs oldest first and the list newest first, so row 0 of the list is the store's
  // last entry.
  EXPECT_EQ(clipboard->texts, QStringList{logger->store().entries().last().formatLine()});
  EXPECT_TRUE(toasts(&window->window).contains("Copied"));
  EXPECT_TRUE(QTest::qWaitFor([&] { return top() == nullptr; }, 2000)) << "the sheet stayed open";
}

TEST_F(AppLogScreenViewTest, SavingOverAnExistingFileTakesTheDialogsQuestion) {
  addSample();
  open();
  // Brings the entries to disk before the log file is compared with the saved copies.
  waitForTask(logger->flush());
  const QString root = currentTestRoot;
  writeBytes(root + "/out.log", "keep\n");

  // The dialog gave a bare name whose file with the extension exists: it is
  // asked again about that name, and a cancel keeps the file.
  dialog->answers = {root + "/out", std::nullopt};
  waitForTask(screen->runAction(AppLogScreen::MenuAction::saveToFile));
  // One call for the first choice and one for the question about the existing name.
  ASSERT_EQ(dialog->suggested.size(), 2);
  EXPECT_EQ(dialog->suggested[1], QStringLiteral("out.log"));
  // The second call starts in the folder chosen in the first, so the name it suggests refers to
  // the file that is in the way.
  EXPECT_EQ(dialog->directories[1], std::optional<QString>(root));
  EXPECT_EQ(readBytes(root + "/out.log"), QByteArray("keep\n"));
  EXPECT_FALSE(toasts(&window->window).contains("Saved"));

  // Confirmed in the dialog: replaced.
  dialog->answers = {root + "/out", root + "/out.log"};
  waitForTask(screen->runAction(AppLogScreen::MenuAction::saveToFile));
  EXPECT_EQ(readBytes(root + "/out.log"), readBytes(dir + "/app_log.log"));
  EXPECT_TRUE(toasts(&window->window).contains("Saved"));

  // A bare name with nothing in the way gets the extension at once.
  dialog->suggested.clear();
  dialog->answers = {root + "/fresh"};
  waitForTask(screen->runAction(AppLogScreen::MenuAction::saveToFile));
  // A single call: "fresh.log" does not exist yet, so there is nothing to ask about and the
  // extension is simply added.
  EXPECT_EQ(dialog->suggested.size(), 1);
  EXPECT_EQ(readBytes(root + "/fresh.log"), readBytes(dir + "/app_log.log"));
}

}  // namespace
}  // namespace frambo
