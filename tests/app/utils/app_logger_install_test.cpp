/*
 * Checks what installing the logger does to the process's print and error hooks: printed lines and
 * reported errors become entries in the logger's store and still go on to the hooks that were
 * there before. The fixture places recording hooks first, so each test can compare what the store
 * kept with what the earlier hooks received. Tests set up preferences and log files before calling
 * install(), because installation reads both. The hooks are global, so they are put back after
 * every test.
 */
#include "app/utils/app_logger.h"
#include "tests/app/app_log_kit/fake_preferences.h"
#include "tests/app/app_log_kit/log_test_files.h"
#include "tests/app/app_log_kit/wait_for_task.h"
#include "toolkit/core/async.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/core/errors.h"

#include <QCoro/QCoroTimer>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>

namespace frambo {
namespace {

using namespace frambo::testing;

// Installs a logger of the test's own over hooks of the test's own, and puts
// the process's hooks back afterwards.
class LoggerInstallationTest : public ::testing::Test {
 protected:
  // The recording hooks go in before any install, so that the logger finds them as the previous
  // ones and passes lines and errors on to them.
  void SetUp() override {
    savedPrint_ = setDebugPrintHook([this](const QString &line) { console.append(line); });
    savedError_ = ToolkitErrors::setOnError([this](const ToolkitErrorDetails &d) { previousErrors.append(d.message); });
    savedUncaught_ = ToolkitErrors::setOnUncaught([this](const QString &e) {
      previousUncaught.append(e);
      // Answers "handled" on purpose, so that a test can show the logger's hook does not pass this
      // answer on.
      return true;
    });
    LogFileSink::Options options;
    options.directoryProvider = [dir = dir] { return dir; };
    // The logger shares the preferences object with the fixture, so values a test sets on it
    // before install() are the ones the logger reads.
    logger = std::make_unique<AppLogger>([](const LogEntry &) {}, std::make_shared<LogFileSink>(options),
                                         QHash<QString, std::shared_ptr<LogFileSink>>{}, [p = prefs] { return p; });
  }
  void TearDown() override {
    // The hooks go back before the logger is destroyed; in the other order an installed hook could
    // still reach a logger that is gone.
    setDebugPrintHook(savedPrint_);
    ToolkitErrors::setOnError(savedError_);
    ToolkitErrors::setOnUncaught(savedUncaught_);
    logger.reset();
  }
  void install() { waitForTask(installAppLogger(*logger)); }
  // Needs at least one entry, as taking the last of an empty list is not allowed.
  LogEntry last() { return logger->store().entries().last(); }

  QString dir = logDirectory();
  std::shared_ptr<FakePreferences> prefs = std::make_shared<FakePreferences>();
  std::unique_ptr<AppLogger> logger;
  QStringList console;
  QStringList previousErrors;
  QStringList previousUncaught;

 private:
  DebugPrintHook savedPrint_;
  ToolkitErrors::ErrorHook savedError_;
  ToolkitErrors::UncaughtHook savedUncaught_;
};

TEST_F(LoggerInstallationTest, GivesEachPrintedLineItsLabelAndLevel) {
  install();
  // The label comes from the tag: some keep their name, UpdateCheck becomes update, WindowHeight
  // becomes window, and tags such as shelf, or no tag, fall to app. Words like "failed" or "bad"
  // in any case make a warning, but only as whole words: "badge" stays info. An error needs its
  // prefix at the very start of the line, so "an uncaught:" further on is info.
  struct Case {
    const char *line;
    const char *label;
    AppLogLevel level;
  } cases[] = {
      {"[Notifications] show failed: denied", "app", AppLogLevel::warning},
      {"[shelf] skip 42: unreadable", "app", AppLogLevel::info},
      {"Uncaught: boom", "app", AppLogLevel::error},
      {"uncaught: boom", "app", AppLogLevel::error},
      {"ToolkitError: layout", "app", AppLogLevel::error},
      {"[capture] failed: no screen", "capture", AppLogLevel::warning},
      {"[hotkey] \u200e\u2318K is taken", "hotkey", AppLogLevel::warning},
      {"[hotkey] \u200e\u2303\u21e74 has no keys from the desktop (its answer gives it no trigger); they can "
       "be assigned in the desktop's shortcut settings",
       "hotkey", AppLogLevel::warning},
      {"[settings] bad hotkey json (x)", "settings", AppLogLevel::warning},
      {"[app] BAD thing", "app", AppLogLevel::warning},
      {"[app] badge shown", "app", AppLogLevel::info},
      {"[permission] screen recording granted=true", "permission", AppLogLevel::info},
      {"[UpdateCheck] FAILED to fetch", "update", AppLogLevel::warning},
      {"[WindowHeight] fit 560", "window", AppLogLevel::info},
      {"[capture] an uncaught: later in the line", "capture", AppLogLevel::info},
  };
  for (const Case &c : cases) {
    debugPrint(QString::fromUtf8(c.line));
    EXPECT_EQ(last().message(), QString::fromUtf8(c.line));
    EXPECT_EQ(last().label(), QString::fromLatin1(c.label)) << c.line;
    EXPECT_EQ(last().level(), c.level) << c.line;
  }
  // The extra line is the "[app] log started" that install() prints itself.
  EXPECT_EQ(console.size(), std::size(cases) + 1) << "every line still reaches the previous hook";
}

TEST_F(LoggerInstallationTest, ReplaysThePreviousRunBeforeLogStarted) {
  // Written before install(), so that the sink finds it as the log a previous run left.
  writeBytes(dir + QStringLiteral("/app_log.log"),
             entryAt(AppLogLevel::info, QStringLiteral("[capture] previous run")).formatLine().toUtf8() + "\n");
  // Printed before the logger's hook is in place, so it reaches the console but not the store.
  debugPrint(QStringLiteral("[app] before the capture"));
  install();
  const LogEntries entries = logger->store().entries();
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries[0].message(), QStringLiteral("[capture] previous run"));
  EXPECT_EQ(entries[1].message(), QStringLiteral("[app] log started"));
  EXPECT_EQ(entries[1].label(), QStringLiteral("app"));
  EXPECT_EQ(entries[1].level(), AppLogLevel::info);
  // The replayed line is missing here: earlier entries go into the store without being printed
  // again.
  EXPECT_EQ(console, QStringList({QStringLiteral("[app] before the capture"), QStringLiteral("[app] log started")}));
}

TEST_F(LoggerInstallationTest, ToolkitErrorsGoToThePreviousHandlerAndTheLog) {
  install();
  ToolkitErrors::reportError({QStringLiteral("RenderBox overflowed"), QStringLiteral("widgets"), QStringLiteral("while painting")});
  EXPECT_EQ(previousErrors, QStringList{QStringLiteral("RenderBox overflowed")});
  const LogEntry entry = last();
  EXPECT_EQ(entry.label(), QStringLiteral("toolkit"));
  EXPECT_EQ(entry.level(), AppLogLevel::error);
  // The message carries the prefix, while error() keeps the bare text.
  EXPECT_EQ(entry.message(), QStringLiteral("ToolkitError: RenderBox overflowed"));
  EXPECT_EQ(entry.error(), QStringLiteral("RenderBox overflowed"));
}

TEST_F(LoggerInstallationTest, UncaughtErrorsAreLoggedOnceAndLeftUnhandled) {
  install();
  // The store already holds the "log started" entry, so the test counts from here.
  const qsizetype before = logger->store().size();
  // Call the installed hook itself: its answer is what the toolkit sees.
  ToolkitErrors::UncaughtHook hook = ToolkitErrors::setOnUncaught(nullptr);
  // Setting a hook returns the one it replaces. Taking it out and putting it straight back is how
  // the test gets hold of the installed hook without changing anything.
  ToolkitErrors::setOnUncaught(hook);
  EXPECT_FALSE(hook(QStringLiteral("disk full"))) << "even though the previous handler said handled";
  EXPECT_EQ(previousUncaught, QStringList{QStringLiteral("disk full")});
  ASSERT_EQ(logger->store().size(), before + 1);
  EXPECT_EQ(last().label(), QStringLiteral("toolkit"));
  EXPECT_EQ(last().level(), AppLogLevel::error);
  EXPECT_EQ(last().message(), QStringLiteral("Uncaught: disk full"));
}

TEST_F(LoggerInstallationTest, WorksWithoutPreviousErrorHandlers) {
  // Removes the fixture's own hooks, so the logger is installed with nothing to pass errors on to.
  ToolkitErrors::setOnError(nullptr);
  ToolkitErrors::setOnUncaught(nullptr);
  install();
  ToolkitErrors::UncaughtHook hook = ToolkitErrors::setOnUncaught(nullptr);
  ToolkitErrors::setOnUncaught(hook);
  const qsizetype before = logger->store().size();
  EXPECT_FALSE(hook(QStringLiteral("lost")));
  ToolkitErrors::reportError({QStringLiteral("oops"), QStringLiteral("widgets"), QString()});
  ASSERT_EQ(logger->store().size(), before + 2);
  // The old size is the index of the first entry added since, here the uncaught error; the
  // reported one follows it.
  EXPECT_EQ(logger->store().entries()[before].message(), QStringLiteral("Uncaught: lost"));
  EXPECT_EQ(last().message(), QStringLiteral("ToolkitError: oops"));
}

TEST_F(LoggerInstallationTest, AFailedDetachedTaskIsOneToolkitErrorEntry) {
  // With the fixture's hook in place the error would count as handled by an earlier handler.
  // Without it, nothing but the logger stands between the failure and the toolkit.
  ToolkitErrors::setOnUncaught(nullptr);
  install();
  const qsizetype before = logger->store().size();
  // The sleep makes the task fail from the event loop, after detach() has returned. The lambda
  // captures nothing, which matters because the lambda object is gone by the time the coroutine
  // resumes.
  detach([]() -> QCoro::Task<> {
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    throw StateError(QStringLiteral("disk full"));
  }());
  // Both records, when there were two, come from the one report.
  ASSERT_TRUE(QTest::qWaitFor([&] { return logger->store().size() > before; }, 5000));
  const LogEntries entries = logger->store().entries();
  // Exactly one more entry: an error that is reported and also printed would pass through two of
  // the logger's hooks and be counted twice.
  ASSERT_EQ(entries.size(), before + 1) << "recorded once, not again as a printed line";
  EXPECT_EQ(last().label(), QStringLiteral("toolkit"));
  EXPECT_EQ(last().level(), AppLogLevel::error);
  EXPECT_EQ(last().message(), QStringLiteral("Uncaught: Bad state: disk full"));
}

TEST_F(LoggerInstallationTest, SwitchedOffLinesReachOnlyTheConsole) {
  // Set before install(), so the logger is switched off from its start; the store then lacks even
  // the "log started" entry.
  prefs->values[AppLogger::kEnabledKey] = false;
  install();
  debugPrint(QStringLiteral("[capture] failed: x"));
  ToolkitErrors::reportError({QStringLiteral("oops"), QStringLiteral("widgets"), QString()});
  EXPECT_EQ(logger->store().size(), 0);
  EXPECT_EQ(console.last(), QStringLiteral("[capture] failed: x"));
  EXPECT_EQ(previousErrors, QStringList{QStringLiteral("oops")});
}

TEST_F(LoggerInstallationTest, AFailedStartInstallsNoHook) {
  // The failing read makes install() throw before it replaces any hook. The line and the error
  // below therefore reach the fixture's hooks directly, and the console shows no "log started".
  prefs->failReads = true;
  EXPECT_ANY_THROW(install());
  debugPrint(QStringLiteral("[app] after the failure"));
  ToolkitErrors::reportError({QStringLiteral("oops"), QStringLiteral("widgets"), QString()});
  EXPECT_EQ(console, QStringList{QStringLiteral("[app] after the failure")});
  EXPECT_EQ(previousErrors, QStringList{QStringLiteral("oops")});
  EXPECT_EQ(logger->store().size(), 0);
}

}  // namespace
}  // namespace frambo
