// The single-copy rule against real processes: copies of this test program
// that obey SIGTERM, ignore it, are stopped or are traced. Run by
// tests/e2e/single_instance_test.sh with FRAMBO_TEST_SINGLE=1, alone, so
// the only copies of this program are the test's own children.
#include "host/platform/proc_running_copies.h"
#include "host/single_instance.h"
#include "tests/support/test_env.h"
#include "toolkit/core/debug_print.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sys/ptrace.h>
#include <unistd.h>

namespace frambo {
namespace {

// What a child copy does, chosen by FRAMBO_TEST_CHILD.
TEST(SingleCopyChild, Run) {
  const QString mode = qEnvironmentVariable("FRAMBO_TEST_CHILD");
  if (mode.isEmpty()) GTEST_SKIP() << "only as a child of LiveSingleCopy";
  if (mode == QLatin1String("ignore")) std::signal(SIGTERM, SIG_IGN);
  std::fputs("ready\n", stdout);
  std::fflush(stdout);
  for (int i = 0; i < 300; ++i) ::usleep(100'000);
}

// Passes the real handles on, restricted to the test's own children.
class OwnChildren : public RunningCopies {
 public:
  ProcRunningCopies real;
  QList<qint32> mine;
  std::vector<RunningCopy> others() override {
    std::vector<RunningCopy> out;
    for (RunningCopy &c : real.others())
      if (mine.contains(c.pid)) out.push_back(std::move(c));
    return out;
  }
  bool isTraced(const RunningCopy &c) override { return real.isTraced(c); }
  bool isAlive(const RunningCopy &c) override { return real.isAlive(c); }
  void signal(const RunningCopy &c, int s) override { real.signal(c, s); }
};

struct NoAlerts : SingleInstanceAlerts {
  int shown = 0;
  void showDebuggerAlert(const QString &, std::function<bool()>) override { ++shown; }
  void showSurvivorAlert(const QString &) override { ++shown; }
};

class LiveSingleCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable("FRAMBO_TEST_SINGLE") != QLatin1String("1")) GTEST_SKIP() << "run alone, by e2e";
    previous_ = setDebugPrintHook([this](const QString &line) { lines << line; });
  }
  void TearDown() override {
    if (previous_) setDebugPrintHook(previous_);
    for (auto &child : children_) {
      if (child->state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(child->processId()), SIGKILL);
        child->waitForFinished(3000);
      }
    }
  }

  // `program` defaults to this test program; `place` overrides variables
  // (DISPLAY, WAYLAND_DISPLAY, XDG_SESSION_ID).
  qint32 startChild(const char *mode, QString program = {}, const QHash<QString, QString> &place = {}) {
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FRAMBO_TEST_CHILD"), QString::fromLatin1(mode));
    env.remove(QStringLiteral("FRAMBO_TEST_SINGLE"));
    for (auto it = place.begin(); it != place.end(); ++it) env.insert(it.key(), it.value());
    child->setProcessEnvironment(env);
    if (program.isEmpty()) program = QCoreApplication::applicationFilePath();
    child->start(program, {QStringLiteral("--gtest_filter=SingleCopyChild.Run")});
    EXPECT_TRUE(child->waitForStarted(5000));
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (!out.contains("ready") && t.elapsed() < 10000) {
      child->waitForReadyRead(200);
      out += child->readAllStandardOutput();
    }
    EXPECT_TRUE(out.contains("ready")) << mode;
    const auto pid = static_cast<qint32>(child->processId());
    copies.mine << pid;
    children_.push_back(std::move(child));
    return pid;
  }

  // Runs the rule with real timers until it has nothing left scheduled.
  void runRule() {
    SingleInstance rule(
        &copies, &alerts,
        [this](int ms, std::function<void()> step) {
          ++pending_;
          QTimer::singleShot(ms, [this, step = std::move(step)] {
            step();
            --pending_;
          });
        },
        [this] { ++exits; });
    rule.terminateOtherInstances();
    QElapsedTimer t;
    t.start();
    while (pending_ > 0 && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(pending_, 0);
  }

  QProcess &child(int i) { return *children_.at(i); }

  OwnChildren copies;
  NoAlerts alerts;
  int exits = 0;
  QStringList lines;

 private:
  DebugPrintHook previous_;
  std::vector<std::unique_ptr<QProcess>> children_;
  int pending_ = 0;
};

TEST_F(LiveSingleCopy, FindsEveryBuildOfTheProgramInThisSessionAsTheSocketNamesItOnly) {
  // The script runs this program on DISPLAY :42 in session 7.
  ASSERT_EQ(qgetenv("DISPLAY"), ":42");
  ASSERT_EQ(qgetenv("XDG_SESSION_ID"), "7");
  const QString self = QCoreApplication::applicationFilePath();
  const QString otherBuild = testing::currentTestRoot + QStringLiteral("/other/") + QFileInfo(self).fileName();
  ASSERT_TRUE(QDir().mkpath(QFileInfo(otherBuild).path()));
  ASSERT_TRUE(QFile::copy(self, otherBuild));
  const QString display = QStringLiteral("DISPLAY"), session = QStringLiteral("XDG_SESSION_ID"),
                wayland = QStringLiteral("WAYLAND_DISPLAY");
  ASSERT_TRUE(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));

  const qint32 same = startChild("term");
  const qint32 rebuilt = startChild("term", otherBuild);
  const qint32 screenNumber = startChild("term", {}, {{display, QStringLiteral(":42.0")}});
  const qint32 otherDisplay = startChild("term", otherBuild, {{display, QStringLiteral(":43")}});
  // A display names the session, as it names the socket: the login session
  // counts only where no display does.
  const qint32 otherSessionId = startChild("term", {}, {{session, QStringLiteral("8")}});
  // Started by a service manager, without a session: counted as this one.
  const qint32 noSession = startChild("term", {}, {{session, QString()}});
  // Another compositor of this user, whose socket is another one too.
  const qint32 otherCompositor =
      startChild("term", {}, {{wayland, QStringLiteral("wayland-1")}, {session, QString()}});
  const qint32 noDisplay = startChild("term", {}, {{display, QString()}});
  QHash<qint32, QString> found;
  for (const RunningCopy &c : copies.real.others()) found.insert(c.pid, c.path);
  EXPECT_EQ(found.value(same), self);
  EXPECT_EQ(found.value(rebuilt), otherBuild) << "another build is listed with its own path";
  EXPECT_TRUE(found.contains(screenNumber));
  EXPECT_FALSE(found.contains(otherDisplay));
  EXPECT_TRUE(found.contains(otherSessionId));
  EXPECT_TRUE(found.contains(noSession));
  EXPECT_FALSE(found.contains(otherCompositor)) << "two compositors of one user are two sessions";
  EXPECT_FALSE(found.contains(noDisplay));
  EXPECT_FALSE(found.contains(static_cast<qint32>(::getpid())));
}

TEST_F(LiveSingleCopy, CopiesThatObeyIgnoreOrAreStoppedAllEnd) {
  const qint32 obeys = startChild("term");
  const qint32 ignores = startChild("ignore");
  // A fatal signal ends even a stopped process; one that ignores the quit
  // request stays until SIGKILL.
  const qint32 stopped = startChild("ignore");
  ASSERT_EQ(::kill(stopped, SIGSTOP), 0);
  runRule();
  const QString exe = QCoreApplication::applicationFilePath();
  EXPECT_EQ(exits, 0) << "a stopped copy does not make this one yield";
  const QStringList expected{
      QStringLiteral("[SingleInstance] terminating stale copy pid=%1 at %2").arg(obeys).arg(exe),
      QStringLiteral("[SingleInstance] terminating stale copy pid=%1 at %2").arg(ignores).arg(exe),
      QStringLiteral("[SingleInstance] terminating stale copy pid=%1 at %2").arg(stopped).arg(exe),
      QStringLiteral("[SingleInstance] pid=%1 survived terminate, SIGKILL").arg(ignores),
      QStringLiteral("[SingleInstance] pid=%1 survived terminate, SIGKILL").arg(stopped),
  };
  EXPECT_EQ(lines.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
  EXPECT_EQ(alerts.shown, 0);
  for (int i = 0; i < 3; ++i) {
    if (child(i).state() != QProcess::NotRunning) ASSERT_TRUE(child(i).waitForFinished(3000)) << i;
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(child(i).exitStatus(), QProcess::CrashExit) << i;
}

TEST_F(LiveSingleCopy, ATracedCopyMakesThisOneYieldAndIsLeftAlone) {
  const qint32 plain = startChild("term");
  const qint32 traced = startChild("term");
  if (::ptrace(PTRACE_SEIZE, traced, nullptr, nullptr) != 0) GTEST_SKIP() << "ptrace not permitted here";
  runRule();
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(lines.join(QLatin1Char('\n')).toStdString(),
            QStringLiteral("[SingleInstance] pid=%1 is under debugger at %2 - yielding")
                .arg(traced)
                .arg(QCoreApplication::applicationFilePath())
                .toStdString());
  EXPECT_FALSE(child(0).waitForFinished(300)) << "pid " << plain << " was not asked to quit";
  EXPECT_EQ(child(1).state(), QProcess::Running);
}

TEST_F(LiveSingleCopy, AHandleToAnEndedCopyNeverSignalsAnything) {
  startChild("term");
  std::vector<RunningCopy> found = copies.others();
  ASSERT_EQ(found.size(), 1u);
  ::kill(found[0].pid, SIGKILL);
  ASSERT_TRUE(child(0).waitForFinished(3000));  // reaped: the id is free for reuse
  EXPECT_FALSE(copies.isAlive(found[0]));
  EXPECT_FALSE(copies.isTraced(found[0]));
  copies.signal(found[0], SIGKILL);  // goes to the ended process, not to a new owner of its id
}

}  // namespace
}  // namespace frambo
