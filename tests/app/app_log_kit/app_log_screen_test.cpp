/*
 * Drives the log screen's filters, search, copy, share, save and clear against a real AppLogger
 * and file sink in a test folder, with fakes for the clipboard, the save dialog and the
 * preferences. A test calls makeLogger, usually addSample, then open; the order matters because
 * open builds the screen on *logger. Menu actions are coroutine tasks that waitForTask runs to
 * their end. Their results are then read from the fakes, the toasts in the window and the files on
 * disk. The clock handed to the screen is fixed, which makes the dated file names predictable.
 */
#include "app/app_log_kit/core/log_filter_prefs.h"
#include "app/app_log_kit/ui/app_log_screen.h"
#include "app/app_log_kit/ui/log_list_model.h"
#include "app/app_ui_kit/fab.h"
#include "app/app_ui_kit/selected_pill.h"
#include "app/app_ui_kit/toast.h"
#include "plugins/clipboard/text_clipboard.h"
#include "plugins/file_selector/file_selector.h"
#include "tests/app/app_log_kit/fake_preferences.h"
#include "tests/app/app_log_kit/log_test_files.h"
#include "tests/app/app_log_kit/wait_for_task.h"
#include "toolkit/core/directories.h"
#include "toolkit/core/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace frambo {
namespace {

using namespace frambo::testing;

// The provider holds its own copy of the path, so it does not depend on the caller's string. Tests
// look for the sink's output under this folder as app_log.log.
LogFileSink::Options optionsIn(const QString &dir) {
  LogFileSink::Options options;
  options.directoryProvider = [dir] { return dir; };
  options.fileName = QStringLiteral("app_log.log");
  return options;
}

class FakeClipboard : public TextClipboard {
 public:
  // Kept as a list so that a test can tell one copy from two, or from none.
  QStringList texts;
  QCoro::Task<> setText(QString text) override {
    texts.append(text);
    co_return;
  }
};

class FakeFileSelector : public FileSelector {
 public:
  // No value stands for a cancelled dialog, which is also what a test gets when it sets nothing.
  std::optional<QString> answer;
  QString suggested;
  QList<FileTypeGroup> types;
  // Counts cancelled calls too, so 0 proves that no dialog was asked for.
  int calls = 0;
  QCoro::Task<std::optional<QString>> getSaveLocation(QString suggestedName, std::optional<QString>,
                                                      QList<FileTypeGroup> acceptedTypes) override {
    ++calls;
    suggested = suggestedName;
    types = acceptedTypes;
    co_return answer;
  }
};

// allLabels and allLevels are both "All", so the first two pills read alike while nothing is
// filtered. The tests repeat these strings literally; a change here has to be made there as well.
AppLogTexts englishTexts() {
  AppLogTexts t;
  t.title = "App log";
  t.allLabels = t.allLevels = "All";
  t.levelDebug = "Debug";
  t.levelInfo = "Info";
  t.levelWarnings = "Warnings";
  t.levelErrors = "Errors";
  t.saved = "Saved";
  t.copied = "Copied";
  t.cleared = "Log cleared";
  t.clearFailed = "Log file could not be deleted";
  t.shareFailed = "Couldn't share the log with an app";
  t.empty = "No entries";
  t.newestFirst = "Newest first";
  t.oldestFirst = "Oldest first";
  t.nothingToShare = "Nothing to share";
  t.entriesTitle = "Entries";
  t.loggingOff = "Logging off";
  return t;
}

// Entries share one day and hour and differ by the minute, so the minute alone sets their time
// order: 5 gives 14:05.
LogEntry at(const char *label, AppLogLevel level, const char *message, int minute) {
  return LogEntry(label, level, message, {.time = LogTime::fromDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, minute)))});
}

// Toasts still on display from earlier actions are listed too. Tests that run several actions
// therefore use contains or count, and those with one action compare the full list.
QStringList toasts(QWidget *window) {
  QStringList out;
  for (AppToast *toast : AppToast::shownIn(window)) out.append(toast->pill()->message());
  return out;
}

class AppLogScreenTest : public ::testing::Test {
 protected:
  // The screen was built on a reference to the logger, so it has to go first.
  void TearDown() override {
    screen.reset();
    logger.reset();
  }

  // Each call replaces the logger but keeps the fixture's sink and preferences. A screen still
  // open on the previous logger must be reset before this is called again.
  AppLogger &makeLogger() {
    logger = std::make_unique<AppLogger>([](const LogEntry &) {}, sink, QHash<QString, std::shared_ptr<LogFileSink>>{},
                                         [p = prefs] { return p; });
    waitForTask(logger->ensureInit());
    return *logger;
  }

  // Needs makeLogger to have run. By default it returns once the stored filter has been restored,
  // so a test sees the final list and not the state before the preferences were read.
  AppLogScreen &open(bool waitForStored = true) {
    AppLogScreenDelegate delegate{
        .shareFile = [this](QWidget *, QString file) -> QCoro::Task<bool> {
          // Thrown before anything is recorded, so a failed share leaves shared and sharedContent
          // untouched.
          if (shareFailure) throw StateError(*shareFailure);
          shared.append(file);
          // The content is read during the call because the file may be gone afterwards: a
          // selection's folder is removed when the chooser is dismissed.
          sharedContent.append(QString::fromUtf8(readBytes(file)));
          co_return shareTaken;
        },
        .fileStem = "frambo-log"};
    // The lambdas hold their own shared pointers, so the fakes stay alive for the screen whatever
    // the fixture does with its members. The clock stands at 14:07 on 5 March 2024, hence the
    // "20240305-1407" in expected names.
    AppLogScreenServices services{.fileSelector = [s = selector] { return s; },
                                  .clipboard = [c = clipboard] { return c; },
                                  .preferences = [p = prefs] { return p; },
                                  .now = [] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7)); }};
    screen = std::make_unique<AppLogScreen>(*logger, delegate, englishTexts(),
                                            QStringList{"app", "capture", "share", "update"}, services);
    screen->resize(400, 700);
    screen->show();
    if (waitForStored) waitForTask(screen->restored());
    return *screen;
  }

  // The word "screen" occurs in the oldest and the newest entry, in different case. A search for
  // it thus tests case folding and order at once, and the two entries between them must drop out.
  void addSample() {
    logger->add(at("capture", AppLogLevel::debug, "grab screen", 5));
    logger->add(at("share", AppLogLevel::info, "Sent to Mail", 30));
    logger->add(at("update", AppLogLevel::warning, "check failed", 50));
    logger->add(at("update", AppLogLevel::error, "Screen lost", 59));
  }

  // Read from the model, so the result has the active filter and sort order applied.
  QStringList shownMessages() const {
    QStringList out;
    for (const LogEntry &e : screen->model()->entries()) out.append(e.message());
    return out;
  }

  // Must stay above sink: members are initialised in declaration order, and the sink's options are
  // made from this path.
  QString dir = logDirectory();
  std::shared_ptr<FakePreferences> prefs = std::make_shared<FakePreferences>();
  std::shared_ptr<LogFileSink> sink = std::make_shared<LogFileSink>(optionsIn(dir));
  std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
  std::shared_ptr<FakeFileSelector> selector = std::make_shared<FakeFileSelector>();
  std::unique_ptr<AppLogger> logger;
  std::unique_ptr<AppLogScreen> screen;
  QStringList shared;
  QStringList sharedContent;
  // While set, the share callback throws a StateError with this text instead of taking the file.
  std::optional<QString> shareFailure;
  // An application took the shared file (else the chooser was dismissed).
  bool shareTaken = true;
};

TEST_F(AppLogScreenTest, StoredFilterIsAppliedOnceReadAndBadFormsFallBack) {
  struct Case {
    const char *stored;
    QStringList shown;
  };
  // An array where an object is expected falls back to showing all four entries. An object whose
  // level list holds nothing but an unknown name is different: it counts as a filter with no
  // levels, so the list is empty.
  const Case cases[] = {
      {R"({"levels":["error"],"labels":null,"presets":[],"newestFirst":true})", {"Screen lost"}},
      {"[1,2]", {"Screen lost", "check failed", "Sent to Mail", "grab screen"}},
      {R"({"levels":["nope"]})", {}},
  };
  for (const Case &c : cases) {
    makeLogger();
    addSample();
    // Has to be in place before open, which is when the screen reads it.
    prefs->values[LogFilterPrefs::kKey] = QString::fromLatin1(c.stored);
    open();
    EXPECT_EQ(shownMessages(), c.shown) << c.stored;
    EXPECT_EQ(screen->emptyLabel()->isVisible(), c.shown.isEmpty()) << c.stored;
    // The next round replaces the logger this screen refers to, so the screen goes now and not in
    // TearDown.
    screen.reset();
  }
}

TEST_F(AppLogScreenTest, BurstOfEntriesRefreshesOnceAfterTheDelay) {
  makeLogger();
  addSample();
  open();
  QSignalSpy resets(screen->model(), &QAbstractItemModel::modelReset);
  for (int i = 0; i < 50; ++i) logger->add(at("app", AppLogLevel::info, "burst", 59));
  // The loop above never returned to the event loop, so the refresh has not run and the four
  // sample rows still stand.
  EXPECT_EQ(screen->model()->rowCount(), 4) << "new entries wait for the refresh";
  EXPECT_TRUE(QTest::qWaitFor([&] { return screen->model()->rowCount() == 54; }, 5000));
  // The 54 rows are already there (4 + 50). The extra wait gives a second, unwanted reset time to
  // show up in the count.
  QTest::qWait(300);
  EXPECT_EQ(resets.count(), 1);
}

TEST_F(AppLogScreenTest, SearchNarrowsWithoutStoringAndClosingClearsIt) {
  makeLogger();
  addSample();
  open();
  screen->toggleSearch();
  ASSERT_TRUE(screen->searchOpen());
  screen->searchField()->setText("SCREEN");
  // Newest first: "Screen lost" is from 14:59, "grab screen" from 14:05.
  EXPECT_EQ(shownMessages(), (QStringList{"Screen lost", "grab screen"}));
  // The query is not written to the preferences, so a search does not come back with the next
  // screen.
  EXPECT_FALSE(prefs->values.contains(LogFilterPrefs::kKey));
  QTest::keyClick(screen.get(), Qt::Key_Escape);
  EXPECT_FALSE(screen->searchOpen());
  EXPECT_EQ(screen->filter().query(), QString());
  EXPECT_EQ(shownMessages().size(), 4);
}

// The field a user types into stands in the bar, wide enough to read,
// every time the search opens.
TEST_F(AppLogScreenTest, TheOpenSearchShowsItsFieldInTheBar) {
  makeLogger();
  addSample();
  open();
  // The second round checks that a field which was closed once is shown and sized again.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    screen->toggleSearch();
    // Lets pending layout and focus events run before the geometry is read.
    QCoreApplication::processEvents();
    QLineEdit *field = screen->searchField();
    ASSERT_TRUE(field->isVisibleTo(screen.get()));
    const QRect inScreen(field->mapTo(screen.get(), QPoint()), field->size());
    EXPECT_TRUE(screen->rect().contains(inScreen));
    EXPECT_GT(field->width(), 200);
    EXPECT_GE(field->height(), field->fontMetrics().height());
    // A window that the platform did not activate cannot give its field the focus, so focus is
    // required just when the screen's window is active.
    EXPECT_TRUE(field->hasFocus() || !screen->isActiveWindow());
    screen->toggleSearch();
    QCoreApplication::processEvents();
    EXPECT_FALSE(field->isVisibleTo(screen.get()));
  }
}

TEST_F(AppLogScreenTest, PillsAndChoicesAreStored) {
  makeLogger();
  addSample();
  open();
  EXPECT_EQ(screen->pillTexts(), (QStringList{"All", "All", "Newest first"}));
  screen->setFilter(screen->filter().copyWith({.levels = QList<AppLogLevel>{AppLogLevel::warning, AppLogLevel::error}}));
  EXPECT_EQ(screen->pillTexts()[0], QStringLiteral("Warnings, Errors"));
  EXPECT_EQ(screen->levelPillColor(), QColor(0xDE, 0x3B, 0x3B));
  // The count is of filtered entries, and the time span runs from the earliest to the latest even
  // though the list shows the newest first.
  EXPECT_EQ(screen->subtitle(), QStringLiteral("Entries: 2 · 14:50–14:59"));
  ASSERT_TRUE(prefs->values.contains(LogFilterPrefs::kKey));
  screen->toggleOrder();
  EXPECT_EQ(shownMessages(), (QStringList{"check failed", "Screen lost"}));
  // Decoded instead of compared as text, so the test does not depend on the stored form. The
  // pair's second part is the order, false once the oldest come first.
  EXPECT_EQ(LogFilterPrefs::decode(prefs->values.value(LogFilterPrefs::kKey).toString(), {})->second, false);
}

TEST_F(AppLogScreenTest, NarrowScreenWrapsPillsAndGrowsTheRow) {
  makeLogger();
  open();
  const int wide = screen->filtersRowHeight();
  screen->resize(150, 700);
  const int narrow = screen->filtersRowHeight();
  EXPECT_GT(narrow, wide);
  const int pillHeight = int(std::ceil(SelectedPill::measureHeight(screen.get())));
  // Extra height must be a whole number of rows, each one pill plus a gap of 6. How many rows are
  // added is left open, since that depends on text widths.
  EXPECT_EQ((narrow - wide) % (pillHeight + 6), 0) << "rows grow by pill height and 6";
}

TEST_F(AppLogScreenTest, CopyTakesStoreEntriesOldestFirst) {
  makeLogger();
  addSample();
  open();
  waitForTask(screen->runAction(AppLogScreen::MenuAction::copy));
  ASSERT_EQ(clipboard->texts.size(), 1);
  QStringList expected;
  // The expected text is built from the store, which runs oldest first, while the list on screen
  // runs the other way. The last line ends in a newline too.
  for (const LogEntry &e : logger->store().entries()) expected.append(e.formatLine());
  EXPECT_EQ(clipboard->texts[0], expected.join('\n') + '\n');
  EXPECT_EQ(toasts(screen->window()), QStringList{"Copied"});
}

TEST_F(AppLogScreenTest, WholeLogIsSharedAndSavedWithoutFilter) {
  makeLogger();
  // A line from an earlier run that is not in the store.
  writeBytes(dir + "/app_log.log", at("app", AppLogLevel::info, "earlier run", 1).formatLine().toUtf8() + "\n");
  addSample();
  open();
  waitForTask(screen->runAction(AppLogScreen::MenuAction::shareToApp));
  ASSERT_EQ(shared.size(), 1);
  // With no filter the log file goes out under its own name; a dated name is used for a selection.
  EXPECT_EQ(QFileInfo(shared[0]).fileName(), QStringLiteral("app_log.log"));
  EXPECT_TRUE(sharedContent[0].contains("earlier run"));
  EXPECT_TRUE(sharedContent[0].contains("Screen lost"));

  // The answer has no extension, so the screen has to add ".log" to it.
  const QString out = currentTestRoot + "/out";
  selector->answer = out;
  waitForTask(screen->runAction(AppLogScreen::MenuAction::saveToFile));
  EXPECT_EQ(selector->suggested, QStringLiteral("frambo-log-20240305-1407.log"));
  ASSERT_EQ(selector->types.size(), 1);
  EXPECT_EQ(selector->types[0].label, QStringLiteral("Log"));
  EXPECT_EQ(selector->types[0].extensions, QStringList{"log"});
  EXPECT_EQ(readBytes(out + ".log"), readBytes(dir + "/app_log.log"));
  EXPECT_TRUE(toasts(screen->window()).contains("Saved"));
  EXPECT_FALSE(screen->busy());
}

TEST_F(AppLogScreenTest, SearchAloneSharesASelectionOldestFirst) {
  makeLogger();
  addSample();
  open();
  screen->toggleSearch();
  screen->searchField()->setText("screen");
  waitForTask(screen->runAction(AppLogScreen::MenuAction::shareToApp));
  ASSERT_EQ(shared.size(), 1);
  EXPECT_EQ(QFileInfo(shared[0]).fileName(), QStringLiteral("frambo-log-20240305-1407.txt"));
  const QStringList lines = sharedContent[0].split('\n');
  // Two entries make three parts, because the text ends in a newline and split leaves an empty
  // string after it.
  ASSERT_EQ(lines.size(), 3);
  EXPECT_TRUE(lines[0].endsWith("grab screen"));
  EXPECT_TRUE(lines[1].endsWith("Screen lost"));
  EXPECT_EQ(lines[2], QString());

  selector->answer = currentTestRoot + "/pick.csv";
  waitForTask(screen->runAction(AppLogScreen::MenuAction::saveToFile));
  // A query by itself already makes the export a selection, so a .txt is suggested where the whole
  // log gets .log.
  EXPECT_EQ(selector->suggested, QStringLiteral("frambo-log-20240305-1407.txt"));
  EXPECT_EQ(readBytes(currentTestRoot + "/pick.csv"), sharedContent[0].toUtf8()) << "another extension is kept";
}

// The selection is written to a folder of its own, which goes unless an
// application took the file.
TEST_F(AppLogScreenTest, ASelectionsFileStaysOnlyWithTheApplicationThatTookIt) {
  struct Case {
    const char *what;
    AppLogScreen::MenuAction action;
    bool taken;
    bool fails;
    std::optional<QString> saveTo;
    // How many export folders may remain in the temporary directory after the action.
    int left;
  };
  const QString saved = currentTestRoot + "/saved.txt";
  const Case cases[] = {
      {"taken by an application", AppLogScreen::MenuAction::shareToApp, true, false, std::nullopt, 1},
      {"chooser dismissed", AppLogScreen::MenuAction::shareToApp, false, false, std::nullopt, 0},
      {"share failed", AppLogScreen::MenuAction::shareToApp, true, true, std::nullopt, 0},
      {"saved to a file", AppLogScreen::MenuAction::saveToFile, false, false, saved, 0},
      {"save cancelled", AppLogScreen::MenuAction::saveToFile, false, false, std::nullopt, 0},
  };
  makeLogger();
  addSample();
  open();
  screen->setFilter(screen->filter().copyWith({.query = QString("screen")}));
  const QDir temp(Directories::temporary());
  for (const Case &c : cases) {
    // Clears what earlier cases left, such as the folder of the taken file, so the count below
    // belongs to this case alone.
    for (const QString &name : temp.entryList({"frambo_*"}, QDir::Dirs)) QDir(temp.filePath(name)).removeRecursively();
    shared.clear();
    shareTaken = c.taken;
    shareFailure = c.fails ? std::optional<QString>("no application opens text/plain") : std::nullopt;
    selector->answer = c.saveTo;
    try {
      waitForTask(screen->runAction(c.action));
    } catch (const StateError &) {
      // A failing share passes its error on to the caller. It is caught here so that the check for
      // leftover folders still runs; an error in another case fails the test.
      EXPECT_TRUE(c.fails) << c.what;
    }
    // Guards the shared[0] further down. The failing case is left out because the callback throws
    // before it records the file.
    if (c.action == AppLogScreen::MenuAction::shareToApp && !c.fails) ASSERT_EQ(shared.size(), 1) << c.what;
    const QStringList left = temp.entryList({"frambo_*"}, QDir::Dirs);
    EXPECT_EQ(left.size(), c.left) << c.what;
    if (c.left) EXPECT_TRUE(QFileInfo::exists(shared[0])) << c.what;
    if (c.saveTo) EXPECT_TRUE(readBytes(saved).contains("Screen lost")) << c.what;
  }
}

TEST_F(AppLogScreenTest, FilterMatchingNothingHasNothingToShare) {
  makeLogger();
  addSample();
  open();
  screen->setFilter(screen->filter().copyWith({.query = QString("absent")}));
  for (auto action : {AppLogScreen::MenuAction::shareToApp, AppLogScreen::MenuAction::saveToFile,
                      AppLogScreen::MenuAction::copy}) {
    waitForTask(screen->runAction(action));
  }
  EXPECT_TRUE(shared.isEmpty());
  EXPECT_EQ(selector->calls, 0);
  EXPECT_TRUE(clipboard->texts.isEmpty());
  // Each of the three actions says so by itself, and each stops before the share callback, the
  // dialog or the clipboard is reached.
  EXPECT_EQ(toasts(screen->window()).count("Nothing to share"), 3);
}

TEST_F(AppLogScreenTest, CancelledSaveWritesNothingAndFailedCopyIsReported) {
  makeLogger();
  addSample();
  open();
  // The fake has no answer yet, so the dialog counts as cancelled: asked once, nothing saved and
  // no error.
  waitForTask(screen->runAction(AppLogScreen::MenuAction::saveToFile));
  EXPECT_EQ(selector->calls, 1);
  EXPECT_FALSE(toasts(screen->window()).contains("Saved"));

  // The parent folder does not exist, so the write fails. The error reaches the caller, and the
  // busy state must be cleared on that path as well.
  selector->answer = currentTestRoot + "/missing-dir/out.log";
  EXPECT_THROW(waitForTask(screen->runAction(AppLogScreen::MenuAction::saveToFile)), StateError);
  EXPECT_FALSE(toasts(screen->window()).contains("Saved"));
  EXPECT_FALSE(screen->busy());
}

TEST_F(AppLogScreenTest, ShareThatFailsIsShownAndStillReported) {
  makeLogger();
  addSample();
  open();
  shareFailure = QStringLiteral("no application opens text/plain");
  // The failure goes two ways: a toast for the user and the StateError for whoever started the
  // action.
  EXPECT_THROW(waitForTask(screen->runAction(AppLogScreen::MenuAction::shareToApp)), StateError);
  EXPECT_EQ(toasts(screen->window()), QStringList{"Couldn't share the log with an app"});
  EXPECT_FALSE(screen->busy());
}

TEST_F(AppLogScreenTest, ClearEmptiesTheListAndRemovesTheFile) {
  makeLogger();
  addSample();
  open();
  // Forces the entries to disk first. Without the file in place, the later check that it is gone
  // would prove nothing.
  waitForTask(logger->flush());
  ASSERT_TRUE(QFileInfo::exists(dir + "/app_log.log"));
  waitForTask(screen->runAction(AppLogScreen::MenuAction::clear));
  EXPECT_EQ(screen->model()->rowCount(), 0);
  EXPECT_TRUE(screen->emptyLabel()->isVisible());
  EXPECT_EQ(screen->emptyLabel()->text(), QStringLiteral("No entries"));
  EXPECT_FALSE(QFileInfo::exists(dir + "/app_log.log"));
  EXPECT_EQ(toasts(screen->window()), QStringList{"Log cleared"});
}

TEST_F(AppLogScreenTest, ClearThatLeavesTheFileSaysSo) {
  makeLogger();
  // A folder in the log file's place cannot be removed as a file.
  QDir().mkpath(dir + "/app_log.log/keep");
  addSample();
  open();
  waitForTask(screen->runAction(AppLogScreen::MenuAction::clear));
  // The list is emptied even though the file could not be removed; the toast alone tells the
  // difference.
  EXPECT_EQ(screen->model()->rowCount(), 0);
  EXPECT_EQ(toasts(screen->window()), QStringList{"Log file could not be deleted"});
}

TEST_F(AppLogScreenTest, ClosingWhilePreparingSharesNothing) {
  makeLogger();
  addSample();
  open();
  // Not waited for: the coroutine runs up to its first suspension and returns, which leaves the
  // screen in the middle of its preparation.
  auto task = screen->runAction(AppLogScreen::MenuAction::shareToApp);
  // The flush runs on the writer thread; when it won the race there is no
  // preparation left to interrupt.
  if (task.isReady()) GTEST_SKIP() << "the log file was ready at once";
  EXPECT_TRUE(screen->busy());
  EXPECT_TRUE(screen->shareButton()->busy());
  // Destroys the screen while its action is suspended. The task must still finish when it is
  // waited for, and without handing a file to the share callback.
  screen.reset();
  waitForTask(std::move(task));
  EXPECT_TRUE(shared.isEmpty());
}

}  // namespace
}  // namespace frambo
