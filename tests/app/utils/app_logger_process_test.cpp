// The application's own logger across process boundaries: each run is a
// child process (gtest's re-executing death tests) sharing one data folder.
#include "app/utils/app_logger.h"
#include "tests/app/app_log_kit/log_test_files.h"
#include "tests/app/app_log_kit/wait_for_task.h"
#include "toolkit/core/debug_print.h"

#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace frambo {
namespace {

using namespace frambo::testing;

// The children run the test again from its start with fresh folders of
// their own; they take the parent's data folder from the environment.
class AppLoggerProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (qEnvironmentVariableIsEmpty("FRAMBO_LOGGER_CHILD_DATA")) {
      qputenv("FRAMBO_LOGGER_CHILD_DATA", qgetenv("XDG_DATA_HOME"));
      ownsVariable_ = true;
    }
    dataHome = qEnvironmentVariable("FRAMBO_LOGGER_CHILD_DATA");
    qputenv("XDG_DATA_HOME", dataHome.toUtf8());
  }
  void TearDown() override {
    if (ownsVariable_) qunsetenv("FRAMBO_LOGGER_CHILD_DATA");
  }
  QStringList fileLines() const { return readLines(dataHome + QStringLiteral("/Frambo/app_log.log")); }

  QString dataHome;

 private:
  bool ownsVariable_ = false;
};

QStringList storedMessages() {
  QStringList out;
  for (const LogEntry &e : appLogger().store().entries()) out.append(e.message());
  return out;
}

// One start of the program: exits 0 when the store holds what it should.
void startAndPrint(int run) {
  waitForTask(installAppLogger());
  debugPrint(QStringLiteral("[capture] run %1").arg(run));
  waitForTask(appLogger().flush());
  QStringList expected;
  for (int i = 1; i <= run; ++i) expected << QStringLiteral("[app] log started") << QStringLiteral("[capture] run %1").arg(i);
  _exit(storedMessages() == expected ? 0 : 1);
}

TEST_F(AppLoggerProcessTest, ASecondStartShowsTheFirstRunBeforeItsOwnLines) {
  EXPECT_EXIT(startAndPrint(1), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(startAndPrint(2), ::testing::ExitedWithCode(0), "");
  QStringList messages;
  for (const QString &line : fileLines()) messages.append(LogEntry::tryParseLine(line)->message());
  EXPECT_EQ(messages, QStringList({QStringLiteral("[app] log started"), QStringLiteral("[capture] run 1"),
                                   QStringLiteral("[app] log started"), QStringLiteral("[capture] run 2")}))
      << "each line once";
}

void dieOfFatal(bool onAWorkerThread) {
  installQtMessageHandler();  // as the host does before the application starts
  waitForTask(installAppLogger());
  if (onAWorkerThread) {
    std::thread([] { qFatal("worker gave up"); }).join();
  } else {
    qFatal("gave up");
  }
}

TEST_F(AppLoggerProcessTest, AFatalMessageIsOnDiskBeforeTheAbort) {
  struct Case {
    bool worker;
    const char *message;
  } cases[] = {{false, "[qt] fatal: gave up"}, {true, "[qt] fatal: worker gave up"}};
  for (const Case &c : cases) {
    EXPECT_EXIT(dieOfFatal(c.worker), ::testing::KilledBySignal(SIGABRT), "fatal");
    const std::optional<LogEntry> entry = LogEntry::tryParseLine(fileLines().last());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->message(), QString::fromLatin1(c.message));
    EXPECT_EQ(entry->level(), AppLogLevel::error);
  }
}

// Qt's own end when the display connection breaks: a warning from its event
// thread (or, on X11, the UI thread), then the process exits at once.
void warnAndEnd(bool onAWorkerThread) {
  installQtMessageHandler();
  waitForTask(installAppLogger());
  const auto last = [] {
    qWarning("The display connection broke");
    _exit(1);
  };
  if (onAWorkerThread) {
    std::thread(last).join();
  } else {
    last();
  }
}

TEST_F(AppLoggerProcessTest, AWarningJustBeforeTheProcessEndsReachesStderrAndTheFile) {
  for (const bool worker : {true, false}) {
    SCOPED_TRACE(worker ? "worker thread" : "ui thread");
    EXPECT_EXIT(warnAndEnd(worker), ::testing::ExitedWithCode(1), "\\[qt\\] warning: The display connection broke");
    const QStringList lines = fileLines();
    ASSERT_FALSE(lines.isEmpty());
    const std::optional<LogEntry> entry = LogEntry::tryParseLine(lines.last());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->message(), QStringLiteral("[qt] warning: The display connection broke"));
  }
}

}  // namespace
}  // namespace frambo
