#include "host/command_line.h"
#include "host/main_window.h"
#include "host/reopen_handler.h"
#include "host/second_launch.h"
#include "host/single_instance.h"
#include "tests/host/fake_displays.h"
#include "tests/host/fake_services.h"
#include "tests/support/test_env.h"
#include "toolkit/core/debug_print.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace frambo {
namespace {

// Runs a blocking request on another thread while this one serves it.
ReopenAnswer ask(const QString &path, const QByteArray &identity, int timeoutMs = 5000) {
  std::future<ReopenAnswer> answer =
      std::async(std::launch::async, [=] { return askToReopen(path, identity, timeoutMs); });
  EXPECT_TRUE(QTest::qWaitFor([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                              timeoutMs + 5000));
  return answer.get();
}

TEST(ReopenRequests, OnlyTheSameBuildIsReopened) {
  const QString path = testing::currentTestRoot + QStringLiteral("/frambo.socket");
  ReopenServer server(QByteArray("8:1234"));
  ASSERT_TRUE(server.listen(path));
  QSignalSpy reopened(&server, &ReopenServer::reopenRequested);
  EXPECT_EQ(ask(path, "8:1234"), ReopenAnswer::reopened);
  EXPECT_TRUE(QTest::qWaitFor([&] { return reopened.size() == 1; }, 5000));
  EXPECT_EQ(ask(path, "8:9999"), ReopenAnswer::otherBuild);
  EXPECT_EQ(ask(path, ""), ReopenAnswer::otherBuild);
  QTest::qWait(50);
  EXPECT_EQ(reopened.size(), 1) << "only the matching request reopens";
}

TEST(ReopenRequests, EveryBuildsCommandsAreTakenAndUnknownOnesRefused) {
  const QString path = testing::currentTestRoot + QStringLiteral("/frambo.socket");
  ReopenServer server(QByteArray("8:1234"));
  ASSERT_TRUE(server.listen(path));
  QSignalSpy commands(&server, &ReopenServer::commandRequested);
  QSignalSpy reopened(&server, &ReopenServer::reopenRequested);
  const auto send = [&](QByteArray line) {
    std::future<std::optional<QByteArray>> answer =
        std::async(std::launch::async, [=] { return exchangeLine(path, line, 5000); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                10000));
    return answer.get();
  };
  for (AppCommand c : {AppCommand::captureArea, AppCommand::captureWindow, AppCommand::captureScreen,
                       AppCommand::captureShare, AppCommand::settings}) {
    EXPECT_EQ(send("run " + commandWord(c)), QByteArray("done")) << commandWord(c).constData();
  }
  for (const char *bad : {"run capture", "run capture area now", "run", "capture area", "run reopen 8:1234"}) {
    EXPECT_EQ(send(bad), QByteArray("other")) << bad;
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return commands.size() == 5; }, 5000));
  QList<AppCommand> got;
  for (const QList<QVariant> &args : commands) got << args.at(0).value<AppCommand>();
  EXPECT_EQ(got, (QList<AppCommand>{AppCommand::captureArea, AppCommand::captureWindow, AppCommand::captureScreen,
                                    AppCommand::captureShare, AppCommand::settings}));
  EXPECT_TRUE(reopened.isEmpty()) << "a command is not a reopen";
}

TEST(ReopenRequests, NothingListeningOrSilentAnswersNone) {
  const QString path = testing::currentTestRoot + QStringLiteral("/frambo.socket");
  EXPECT_EQ(ask(path, "1:1"), ReopenAnswer::none) << "no socket at all";
  {
    ReopenServer gone(QByteArray("1:1"));
    ASSERT_TRUE(gone.listen(path));
  }
  EXPECT_EQ(ask(path, "1:1"), ReopenAnswer::none) << "a copy that ended";
  // A copy that accepts but never answers (stopped, or hung).
  QLocalServer silent;
  ASSERT_TRUE(silent.listen(path));
  EXPECT_EQ(ask(path, "1:1", 300), ReopenAnswer::none);
  // A new server takes over a socket file left behind.
  silent.close();
  QFile(path).open(QIODevice::WriteOnly);
  ReopenServer next(QByteArray("1:1"));
  EXPECT_TRUE(next.listen(path));
  EXPECT_EQ(ask(path, "1:1"), ReopenAnswer::reopened);
}

TEST(LaunchPlaces, NamesTellUsersAndSessionsApartButNotScreenNumbers) {
  const auto name = [](quint32 uid, QByteArray wayland, QByteArray display, QByteArray session = {}) {
    return launchName({.uid = uid, .waylandDisplay = wayland, .display = display, .sessionId = session});
  };
  EXPECT_EQ(name(1000, "", ":1"), name(1000, "", ":1.0"));
  EXPECT_NE(name(1000, "", ":1"), name(1000, "", ":10"));
  EXPECT_NE(name(1000, "", "host:1"), name(1000, "", ":1"));
  EXPECT_NE(name(1000, "", ":1.5"), name(1000, "", ":15"));
  EXPECT_NE(name(1000, "", ":1"), name(1001, "", ":1")) << "another user";
  EXPECT_NE(name(1000, "wayland-0", ""), name(1000, "wayland-1", "")) << "Wayland without DISPLAY";
  EXPECT_NE(name(1000, "wayland-0", ":0"), name(1000, "", ":0")) << "a Wayland session and an X11 one";
  EXPECT_EQ(name(1000, "wayland-0", ":0", "3"), name(1000, "wayland-0", ":0", ""))
      << "a display names the session: what the service manager starts may lack XDG_SESSION_ID";
  EXPECT_NE(name(1000, "", "", "3"), name(1000, "", "", "4")) << "no display: the login session tells them apart";
  for (const QString &n : {name(1000, "/run/user/1000/../x/wayland-0", ":1"), name(0, QByteArray(300, 'w'), "../x:1/evil")}) {
    EXPECT_LE(n.size(), 40) << "a socket path holds 108 bytes";
    for (const QChar c : n) EXPECT_TRUE(c.isLetterOrNumber() || c == u'-') << "no path characters in a file name";
  }
}

TEST(LaunchLocks, AreExclusiveUntilReleased) {
  const QString path = testing::currentTestRoot + QStringLiteral("/frambo.lock");
  auto first = std::make_unique<LaunchLock>(path, 1000);
  EXPECT_TRUE(first->held());
  // flock locks belong to the open file, so a second open in this process
  // contends like another process would.
  EXPECT_FALSE(LaunchLock(path, 100).held());
  first.reset();
  EXPECT_TRUE(LaunchLock(path, 100).held());
}

class ClaimLaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedDisplay = qgetenv("DISPLAY");
    savedWayland = qgetenv("WAYLAND_DISPLAY");
    savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", testing::currentTestRoot.toUtf8());
    qputenv("DISPLAY", ":77");
    qunsetenv("WAYLAND_DISPLAY");
    qunsetenv("XDG_SESSION_ID");
    previous = setDebugPrintHook([this](const QString &line) { lines << line; });
  }
  void TearDown() override {
    setDebugPrintHook(previous);
    qputenv("DISPLAY", savedDisplay);
    qputenv("WAYLAND_DISPLAY", savedWayland);
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
  }
  QString socket() const {
    return testing::currentTestRoot + QLatin1Char('/') +
           launchName({.uid = quint32(::getuid()), .display = ":77"}) + ".socket";
  }
  // A plain launch's rule: counts its runs and lets the launch go on.
  std::function<bool()> countingRule() {
    return [this] {
      ++ruleRuns;
      return true;
    };
  }
  // Runs claimLaunch on another thread while this one serves.
  Claim claimElsewhere(std::optional<AppCommand> command, std::function<bool()> rule) {
    std::future<Claim> claim = std::async(std::launch::async, [&] {
      ReopenServer unused;
      return claimLaunch(unused, command, rule, [] { return false; });
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return claim.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                15000));
    return claim.get();
  }

  QStringList lines;
  int ruleRuns = 0;
  DebugPrintHook previous;
  QByteArray savedDisplay, savedWayland, savedRuntime;
};

TEST_F(ClaimLaunchTest, TheFirstLaunchRunsTheRuleAndServes) {
  ReopenServer server;
  EXPECT_EQ(claimLaunch(server, std::nullopt, countingRule(), [] { return false; }), Claim::serve);
  EXPECT_EQ(socket(), launchSocketPath());
  EXPECT_EQ(ruleRuns, 1);
  QSignalSpy reopened(&server, &ReopenServer::reopenRequested);
  EXPECT_EQ(ask(socket(), buildIdentity()), ReopenAnswer::reopened) << "it serves this build";
  EXPECT_TRUE(QTest::qWaitFor([&] { return reopened.size() == 1; }, 5000));
}

TEST_F(ClaimLaunchTest, ALaunchAskedToQuitWhileWaitingEndsWithoutTheRule) {
  ReopenServer server;
  EXPECT_EQ(claimLaunch(server, std::nullopt, countingRule(), [] { return true; }), Claim::handedOver);
  EXPECT_EQ(ruleRuns, 0) << "it must not end the copy that asked it to quit";
  EXPECT_EQ(ask(socket(), buildIdentity(), 300), ReopenAnswer::none) << "and does not serve";
}

TEST_F(ClaimLaunchTest, ALaunchOfTheRunningBuildHandsOver) {
  ReopenServer running;
  ASSERT_TRUE(running.listen(socket()));
  QSignalSpy reopened(&running, &ReopenServer::reopenRequested);
  EXPECT_EQ(claimElsewhere(std::nullopt, countingRule()), Claim::handedOver);
  EXPECT_EQ(ruleRuns, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return reopened.size() == 1; }, 5000));
}

TEST_F(ClaimLaunchTest, ACommandGoesToTheRunningCopyOfAnyBuild) {
  ReopenServer running(QByteArray("another:build"));
  ASSERT_TRUE(running.listen(socket()));
  QSignalSpy reopened(&running, &ReopenServer::reopenRequested);
  QSignalSpy commands(&running, &ReopenServer::commandRequested);
  EXPECT_EQ(claimElsewhere(AppCommand::captureScreen, countingRule()), Claim::handedOver);
  EXPECT_EQ(ruleRuns, 0) << "a command never runs the single-copy rule against a copy that took it";
  ASSERT_TRUE(QTest::qWaitFor([&] { return commands.size() == 1; }, 5000));
  EXPECT_EQ(commands.at(0).at(0).value<AppCommand>(), AppCommand::captureScreen);
  EXPECT_TRUE(reopened.isEmpty());
}

TEST_F(ClaimLaunchTest, ACommandWithNoCopyRunningServesAfterItsRuleOrIsRefusedByIt) {
  EXPECT_EQ(claimElsewhere(AppCommand::captureArea, [] { return false; }), Claim::refused);
  EXPECT_EQ(ask(socket(), buildIdentity(), 300), ReopenAnswer::none) << "a refused launch does not serve";
  ReopenServer server;
  EXPECT_EQ(claimLaunch(server, AppCommand::captureArea, countingRule(), [] { return false; }), Claim::serve);
  EXPECT_EQ(ruleRuns, 1);
  EXPECT_EQ(ask(socket(), buildIdentity()), ReopenAnswer::reopened);
}

TEST_F(ClaimLaunchTest, ACopyThatTakesNoCommandsRefusesThem) {
  // A build from before commands answers anything but its reopen "other".
  QLocalServer old;
  ASSERT_TRUE(old.listen(socket()));
  QObject::connect(&old, &QLocalServer::newConnection, [&old] {
    QLocalSocket *s = old.nextPendingConnection();
    QObject::connect(s, &QLocalSocket::readyRead, s, [s] {
      if (!s->canReadLine()) return;
      s->write("other\n");
      s->disconnectFromServer();
    });
  });
  EXPECT_EQ(claimElsewhere(AppCommand::settings, countingRule()), Claim::refused);
  EXPECT_EQ(ruleRuns, 0);
}

TEST(SandboxRule, AnEmptyContainerIdStillMeansSandboxed) {
  const QByteArray saved = qgetenv("APP_SANDBOX_CONTAINER_ID");
  const bool wasSet = qEnvironmentVariableIsSet("APP_SANDBOX_CONTAINER_ID");
  qputenv("APP_SANDBOX_CONTAINER_ID", "");
  EXPECT_TRUE(sandboxActive());
  qunsetenv("APP_SANDBOX_CONTAINER_ID");
  EXPECT_FALSE(sandboxActive());
  if (wasSet) qputenv("APP_SANDBOX_CONTAINER_ID", saved);
}

TEST(SingleCopySteps, AreScheduledOnAPreciseTimer) {
  // A coarse timer may fire up to 5 % early, killing a copy before its 2 s.
  bool ran = false;
  scheduleOnMainLoop(2000, [&] { ran = true; });
  QTimer *timer = nullptr;
  for (QTimer *t : QCoreApplication::instance()->findChildren<QTimer *>(Qt::FindDirectChildrenOnly))
    if (t->interval() == 2000 && t->isActive()) timer = t;
  ASSERT_TRUE(timer);
  EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
  EXPECT_TRUE(timer->isSingleShot());
  EXPECT_FALSE(ran);
  // Fire it now rather than wait.
  timer->start(0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, 5000));
}

// Reopen with a window: the step is scheduled, or not, and does what the
// last notification click allows.
class ReopenHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override { previous = setDebugPrintHook([this](const QString &line) { lines << line; }); }
  void TearDown() override { setDebugPrintHook(previous); }

  ReopenHandler handler() {
    return ReopenHandler(
        &window, [this] { return clickedAt; },
        [this](int ms, std::function<void()> step) { scheduled.emplace_back(ms, std::move(step)); },
        [this] { return now; });
  }
  void runScheduled() {
    auto steps = std::move(scheduled);
    scheduled.clear();
    for (auto &[ms, step] : steps) step();
  }

  testing::FakeDisplays displays;
  testing::FakeGrabber grabber;
  MainWindow window{&displays, &grabber};
  QDateTime now = QDateTime::fromSecsSinceEpoch(1'000'000, Qt::UTC);
  QDateTime clickedAt;  // never
  std::vector<std::pair<int, std::function<void()>>> scheduled;
  QStringList lines;
  DebugPrintHook previous;
};

TEST_F(ReopenHandlerTest, AVisibleWindowIsLeftAlone) {
  ReopenHandler h = handler();
  EXPECT_TRUE(h.applicationShouldHandleReopen(true));
  EXPECT_TRUE(scheduled.empty());
}

TEST_F(ReopenHandlerTest, AHiddenWindowComesUpVisibleAfterTheDelay) {
  ReopenHandler h = handler();
  ASSERT_EQ(window.windowOpacity(), 0.0) << "as start-up leaves it";
  window.setWindowFlag(Qt::Tool, true);  // the task bar entry switched off
  h.reopen();
  ASSERT_EQ(scheduled.size(), 1u);
  EXPECT_EQ(scheduled[0].first, 300);
  EXPECT_FALSE(window.isVisible()) << "nothing before the delay";
  runScheduled();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.windowOpacity(), 1.0);
  EXPECT_FALSE(window.windowFlags().testFlag(Qt::Tool));
  EXPECT_TRUE(lines.isEmpty());
  // Shown but still transparent counts as no visible window.
  window.hide();
  window.setWindowOpacity(0.0);
  window.show();
  h.reopen();
  EXPECT_EQ(scheduled.size(), 1u);
}

TEST_F(ReopenHandlerTest, ARecentNotificationClickKeepsTheWindowHidden) {
  struct Case {
    int clickedBeforeReopenMs;
    bool shown;
  } cases[] = {{1000, false}, {1300, true}, {-5000, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.clickedBeforeReopenMs);
    window.orderOut();
    lines.clear();
    ReopenHandler h = handler();
    clickedAt = now.addMSecs(-c.clickedBeforeReopenMs);
    h.reopen();
    now = now.addMSecs(300);  // the step runs 0.3 s later
    runScheduled();
    EXPECT_EQ(window.isVisible(), c.shown);
    EXPECT_EQ(lines, c.shown ? QStringList() : QStringList{QStringLiteral("[Reopen] from notification click - no window")});
  }
}

}  // namespace
}  // namespace frambo
