/*
 * Drives the logger between its five neighbours: the debug-print hook, the in-memory store, the
 * log files, the onEntry callback and the stored on/off switch. The fixture installs a hook that
 * records the console; a test then calls make() for a logger and, where printed lines should
 * become entries, captureLines(). Entries go in through add(), error() or debugPrint(), and the
 * checks compare what arrives in the store, in told, in console and on disk. File checks go
 * through a flush or filePath() first, because plain info and debug lines wait in the sink's
 * buffer.
 */
#include "app/app_log_kit/core/app_logger.h"
#include "tests/app/app_log_kit/fake_preferences.h"
#include "tests/app/app_log_kit/log_test_files.h"
#include "tests/app/app_log_kit/wait_for_task.h"
#include "toolkit/core/debug_print.h"

#include <QCoro/QCoroTask>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>

namespace frambo {
namespace {

using namespace frambo::testing;

// The provider holds its own copy of dir, so the options do not depend on the caller's string. A
// second name puts another sink into the same directory.
LogFileSink::Options optionsIn(const QString &dir, const QString &name = QStringLiteral("app_log.log")) {
  LogFileSink::Options options;
  options.directoryProvider = [dir] { return dir; };
  options.fileName = name;
  return options;
}

QStringList messages(const LogEntries &entries) {
  QStringList out;
  for (const LogEntry &e : entries) out.append(e.message());
  return out;
}

class AppLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every line reaches this hook first once the logger chains it.
    savedHook_ = setDebugPrintHook([this](const QString &line) { console.append(line); });
  }
  // Taken down in the reverse order of the setup: first the logger that chained itself onto the
  // hook, then the hook itself. The hook from SetUp captures this and must not stay installed once
  // the fixture is gone.
  void TearDown() override {
    logger.reset();
    setDebugPrintHook(savedHook_);
  }

  // May be called repeatedly in one test: sink and prefs are shared, so a later logger finds what
  // an earlier one stored. The new logger is built before the assignment destroys the old one, so
  // for a moment both exist.
  AppLogger &make(QHash<QString, std::shared_ptr<LogFileSink>> labelSinks = {}) {
    logger = std::make_unique<AppLogger>([this](const LogEntry &e) { told.append(e); }, sink, std::move(labelSinks),
                                         [p = prefs] { return p; });
    return *logger;
  }
  // Needs make() first. The label is the leading bracket tag, or "none" without one; the level
  // rule knows only the word oops and leaves the level of other lines open.
  void captureLines() {
    logger->captureDebugPrint([](const QString &line) { return AppLogger::bracketPrefix(line).value_or(QStringLiteral("none")); },
                              [](const QString &line) -> std::optional<AppLogLevel> {
                                if (line.contains(QLatin1String("oops"))) return AppLogLevel::error;
                                return std::nullopt;
                              });
  }
  // Flushes before it reads, or lines still in the buffer would be missing. Use it only where each
  // line of the file parses as an entry.
  QStringList fileMessages() {
    waitForTask(logger->flush());
    QStringList out;
    for (const QString &line : readLines(file())) out.append(LogEntry::tryParseLine(line)->message());
    return out;
  }
  QString file() const { return dir + QStringLiteral("/app_log.log"); }

  // Must stay above sink, whose initialiser reads it; members are initialised in the order of
  // their declaration.
  QString dir = logDirectory();
  std::shared_ptr<FakePreferences> prefs = std::make_shared<FakePreferences>();
  std::shared_ptr<LogFileSink> sink = std::make_shared<LogFileSink>(optionsIn(dir));
  // Null until a test calls make().
  std::unique_ptr<AppLogger> logger;
  QStringList console;
  // Entries passed to the onEntry callback, as opposed to those kept in the store.
  LogEntries told;

 private:
  DebugPrintHook savedHook_;
};

// The fake's getBool gives nullopt for the string "no" just as for a missing key, because the
// stored type is not bool. Both therefore end in the default, on.
TEST_F(AppLoggerTest, RestoresTheSwitchWithOnAsDefault) {
  struct Case {
    std::optional<QVariant> stored;
    bool enabled;
  } cases[] = {{std::nullopt, true}, {QVariant(false), false}, {QVariant(true), true}, {QVariant(QStringLiteral("no")), true}};
  for (const Case &c : cases) {
    prefs->values.clear();
    if (c.stored) prefs->values[AppLogger::kEnabledKey] = *c.stored;
    make();
    waitForTask(logger->restoreEnabled());
    EXPECT_EQ(logger->enabled().value(), c.enabled);
  }
  // An unreadable store is different from a missing value: the exception comes out of the task and
  // no default hides it.
  prefs->failReads = true;
  EXPECT_ANY_THROW(waitForTask(make().restoreEnabled()));
}

TEST_F(AppLoggerTest, SetEnabledTellsAtOnceAndStoresOnlyAChange) {
  make();
  int notified = 0;
  // Starts as true, so a false afterwards proves that the listener ran when the new value was
  // already readable.
  bool valueWhenTold = true;
  logger->enabled().addListener(logger.get(), [&] {
    ++notified;
    valueWhenTold = logger->enabled().value();
  });
  // The switch is on by default, so this call changes nothing and must cause neither a
  // notification nor a write.
  waitForTask(logger->setEnabled(true));
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(prefs->writes, 0);

  waitForTask(logger->setEnabled(false));
  EXPECT_EQ(notified, 1);
  EXPECT_FALSE(valueWhenTold);
  EXPECT_EQ(prefs->values.value(AppLogger::kEnabledKey), QVariant(false));

  // The fake throws only after it has taken the value, so the error reaches the caller while the
  // switch already stands on the new value.
  prefs->failWrites = true;
  EXPECT_ANY_THROW(waitForTask(logger->setEnabled(true)));
  EXPECT_TRUE(logger->enabled().value()) << "the switch changes before the write";
}

TEST_F(AppLoggerTest, PrintedLinesBecomeEntriesAndStillReachTheConsole) {
  make();
  captureLines();
  debugPrint(QStringLiteral("[capture] started"));
  debugPrint(QStringLiteral("[share] oops"));
  debugPrint(QString());
  EXPECT_EQ(console.size(), 3) << "the previous hook gets every line, none included";

  // Three lines were printed but two entries exist: the empty line goes to the console and is not
  // logged.
  const LogEntries entries = logger->store().entries();
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0].label(), QStringLiteral("capture"));
  EXPECT_EQ(entries[0].level(), AppLogLevel::info) << "no level from the rule means info";
  EXPECT_EQ(entries[1].label(), QStringLiteral("share"));
  EXPECT_EQ(entries[1].level(), AppLogLevel::error);
  EXPECT_EQ(fileMessages(), QStringList({QStringLiteral("[capture] started"), QStringLiteral("[share] oops")}));
  EXPECT_TRUE(told.isEmpty()) << "printed lines do not reach onEntry";
}

TEST_F(AppLoggerTest, SwitchedOffNothingNewIsKept) {
  make();
  captureLines();
  debugPrint(QStringLiteral("[app] before"));
  waitForTask(logger->setEnabled(false));
  // While off, the logger stays in the hook chain, so this line still has to reach the console
  // although neither store nor file takes it.
  debugPrint(QStringLiteral("[app] while off"));
  logger->error(QStringLiteral("toolkit"), QStringLiteral("reported"), QStringLiteral("e"), std::nullopt);

  EXPECT_EQ(console.last(), QStringLiteral("[app] while off"));
  EXPECT_EQ(messages(logger->store().entries()), QStringList{QStringLiteral("[app] before")});
  EXPECT_EQ(fileMessages(), QStringList{QStringLiteral("[app] before")});
  ASSERT_EQ(told.size(), 1) << "onEntry hears of an entry even while off";
  EXPECT_EQ(told[0].level(), AppLogLevel::error);
  EXPECT_EQ(told[0].error(), QStringLiteral("e"));
}

TEST_F(AppLoggerTest, AddedEntriesAlsoReachTheirLabelSink) {
  auto updates = std::make_shared<LogFileSink>(optionsIn(dir, QStringLiteral("update.log")));
  make({{QStringLiteral("update"), updates}});
  captureLines();
  // Three ways to compare: an entry without a sink of its own, an added entry labelled update, and
  // a printed line with that same label. Only the second may show up in update.log.
  logger->add(entryAt(AppLogLevel::info, QStringLiteral("general")));
  logger->add(LogEntry(QStringLiteral("update"), AppLogLevel::info, QStringLiteral("checked")));
  debugPrint(QStringLiteral("[update] printed"));
  waitForTask(logger->flush());

  EXPECT_EQ(fileMessages(), QStringList({QStringLiteral("general"), QStringLiteral("checked"), QStringLiteral("[update] printed")}));
  const QStringList updateLines = readLines(dir + QStringLiteral("/update.log"));
  ASSERT_EQ(updateLines.size(), 1) << "printed lines reach only the main sink";
  EXPECT_TRUE(updateLines[0].endsWith(QStringLiteral("checked")));
  // The two add() calls are told; the printed line is not.
  EXPECT_EQ(told.size(), 2);

  // Clearing covers the store, the main file and the files of the label sinks.
  EXPECT_TRUE(waitForTask(logger->clear()));
  EXPECT_EQ(logger->store().size(), 0);
  EXPECT_FALSE(QFileInfo::exists(file()));
  EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/update.log")));
}

TEST_F(AppLoggerTest, ReplayedEntriesComeFirstAndAreNotWrittenAgain) {
  QByteArray previous;
  // The file is filled before the logger exists, as if an earlier run had left it.
  for (int i = 0; i < 3; ++i) previous += entryAt(AppLogLevel::info, QStringLiteral("old %1").arg(i)).formatLine().toUtf8() + "\n";
  writeBytes(file(), previous);

  make();
  // A listener that prints while the replayed entries go in: its line is
  // kept in memory but must not reach the file.
  bool printed = false;
  // The printed flag ends a loop: the line printed here becomes an entry itself, which can notify
  // this same listener while the replay is still going on.
  logger->store().addListener(logger.get(), [&] {
    if (logger->replaying() && !printed) {
      printed = true;
      debugPrint(QStringLiteral("[app] during replay"));
    }
  });
  captureLines();
  waitForTask(logger->replayPersisted());
  EXPECT_FALSE(logger->replaying());
  debugPrint(QStringLiteral("[app] new run"));

  EXPECT_EQ(messages(logger->store().entries()),
            QStringList({QStringLiteral("old 0"), QStringLiteral("old 1"), QStringLiteral("old 2"),
                         QStringLiteral("[app] during replay"), QStringLiteral("[app] new run")}));
  // Four lines and not five: the old ones appear once, so the replay did not append them again,
  // and the line printed during the replay exists only in the store.
  EXPECT_EQ(fileMessages(), QStringList({QStringLiteral("old 0"), QStringLiteral("old 1"), QStringLiteral("old 2"),
                                         QStringLiteral("[app] new run")}));
}

TEST_F(AppLoggerTest, ReplayingAnEmptyLogTellsNoListener) {
  make();
  int notified = 0;
  logger->store().addListener(logger.get(), [&] { ++notified; });
  // Nothing was logged before, so there are no entries to put in, and an empty batch must not
  // count as a change.
  waitForTask(logger->replayPersisted());
  EXPECT_EQ(notified, 0);
}

TEST_F(AppLoggerTest, FilePathHasEverythingAppendedBefore) {
  make();
  logger->add(entryAt(AppLogLevel::debug, QStringLiteral("waiting")));
  // There is no flush here on purpose. A debug line does not trigger a write, so filePath() itself
  // has to write the buffer before it answers.
  EXPECT_EQ(waitForTask(logger->filePath()), file());
  EXPECT_EQ(readLines(file()).size(), 1);
}

TEST_F(AppLoggerTest, LinesFromOtherThreadsReachTheStoreOnTheUiThread) {
  make();
  captureLines();
  QThread *const uiThread = QThread::currentThread();
  bool offThread = false;
  // The |= keeps a single notification on the wrong thread visible even if later ones are right.
  logger->store().addListener(logger.get(), [&] { offThread |= QThread::currentThread() != uiThread; });
  std::thread worker([] {
    debugPrint(QStringLiteral("[capture] from a worker"));
    debugPrint(QStringLiteral("[capture] and again"));
  });
  worker.join();
  // Joining the worker is not enough: the entries arrive through the event loop of this thread,
  // which qWaitFor keeps running.
  ASSERT_TRUE(QTest::qWaitFor([&] { return logger->store().size() == 2; }, 5000));
  EXPECT_FALSE(offThread);
  EXPECT_EQ(messages(logger->store().entries()),
            QStringList({QStringLiteral("[capture] from a worker"), QStringLiteral("[capture] and again")}));
  // Strictly less, so the two lines need different times even when printed right after each other.
  EXPECT_LT(logger->store().entries()[0].time(), logger->store().entries()[1].time());
}

TEST_F(AppLoggerTest, AGoneLoggerLeavesTheConsoleWorking) {
  make();
  captureLines();
  // The capture was installed by a logger that no longer exists when the next line is printed;
  // that line must still find its way to the hook from SetUp.
  logger.reset();
  debugPrint(QStringLiteral("[app] after"));
  EXPECT_EQ(console.last(), QStringLiteral("[app] after"));
}

// The tag must start at the first character, be closed and not be empty. Letters, digits,
// underscore, dot and hyphen pass, while a blank or a letter such as ü rejects the whole tag. Text
// may follow the bracket directly, as in "[Update_Check.v2-x]rest".
TEST(BracketPrefixTest, FindsOnlyAWellFormedLeadingTag) {
  struct Case {
    const char *line;
    std::optional<QString> tag;
  } cases[] = {
      {"[capture] started", QStringLiteral("capture")},
      {"[Update_Check.v2-x]rest", QStringLiteral("Update_Check.v2-x")},
      {"[a]", QStringLiteral("a")},
      {"[] empty", std::nullopt},
      {"[two words] x", std::nullopt},
      {" [capture] leading blank", std::nullopt},
      {"x [capture]", std::nullopt},
      {"[unclosed", std::nullopt},
      {"[ümlaut] x", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case &c : cases) EXPECT_EQ(AppLogger::bracketPrefix(QString::fromUtf8(c.line)), c.tag) << c.line;
}

}  // namespace
}  // namespace frambo
