/*
 * Checks the application's channel-backed services against a scripted fake host: notifications,
 * auto start, the screen recording permission poll and window reveal, plus the site's links. A
 * test queues the host's replies, calls a service, waits for its task with await, then looks at
 * the result, at the calls the host recorded and at the lines the service logged. Replies for one
 * method are used up in the order they were queued. Some services keep state across calls, so the
 * fixture resets it after each of its tests.
 */
#include "app/services/app_notifications.h"
#include "app/services/auto_start.h"
#include "app/services/permission_status.h"
#include "app/services/reveal_window.h"
#include "app/services/screen_capture.h"
#include "app/services/site_links.h"
#include "tests/support/await.h"
#include "tests/support/fake_host_channel.h"
#include "tests/support/fake_plugins.h"
#include "toolkit/channel/capture_channel.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/core/plugin_registry.h"

#include <QCoro/QCoroTimer>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

namespace frambo {
namespace {

using testing::await;
using testing::FakeHostChannel;
using Reply = FakeHostChannel::Reply;

class BridgesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hook captures this fixture and must not outlive it, so TearDown puts previous_ back
    // before the fixture is destroyed.
    previous_ = setDebugPrintHook([this](const QString &line) { lines << line; });
  }
  void TearDown() override {
    setDebugPrintHook(previous_);
    // Without the reset, click callbacks that refer to a finished test's local variables would
    // stay set for the next one.
    AppNotifications::resetForTests();
    PermissionStatus::resetForTests();
    // Drops the fake window manager that a reveal test registered, so that no later test finds it.
    PluginRegistry::clear();
  }

  // Calls the application's side of a channel as the host does.
  ChannelValue hostCalls(const QString &channel, const QString &method, const ChannelValue &arguments = {}) {
    // Binding to the host side makes the call arrive at the handler the application has set, the
    // reverse of the services' own calls.
    const MethodChannel host(channel, ChannelSide::Host);
    return await(host.invokeMethod(method, arguments));
  }

  QStringList lines;
  DebugPrintHook previous_;
};

TEST_F(BridgesTest, ShowSendsItsMapAndLogsTheAnswer) {
  FakeHostChannel host(AppNotifications::channelName);
  // The null reply stands for a host that does not say whether it showed anything: it counts as
  // false and is logged as false.
  host.then(QStringLiteral("show"), Reply::of(true)).then(QStringLiteral("show"), Reply::of(nullptr));

  NotificationOptions saved;
  saved.id = QStringLiteral("saved");
  saved.payload = QStringLiteral("/p/a.png");
  saved.sound = false;
  EXPECT_TRUE(await(AppNotifications::show(QStringLiteral("/p/a.png"), QStringLiteral("Saved"), saved)));
  EXPECT_FALSE(await(AppNotifications::show(QStringLiteral("body"), QStringLiteral("title"))));

  const auto calls = host.callsOf(QStringLiteral("show"));
  ASSERT_EQ(calls.size(), 2);
  EXPECT_EQ(calls[0].arguments, ChannelValue(ChannelValue::Map{{"title", "Saved"},
                                                               {"body", "/p/a.png"},
                                                               {"id", "saved"},
                                                               {"payload", "/p/a.png"},
                                                               {"sound", false}}));
  // With no options given, the id falls back to "update" and sound to true, and the payload key is
  // left out altogether rather than sent as null.
  EXPECT_EQ(calls[1].arguments,
            ChannelValue(ChannelValue::Map{{"title", "title"}, {"body", "body"}, {"id", "update"}, {"sound", true}}));
  EXPECT_EQ(lines, (QStringList{QStringLiteral("[Notifications] show -> true"),
                                QStringLiteral("[Notifications] show -> false")}));
}

TEST_F(BridgesTest, ShowAnswersFalseForAFailingOrMissingHost) {
  {
    // The inner scope limits the fake host's life, so the call after it finds no handler on the
    // channel.
    FakeHostChannel host(AppNotifications::channelName);
    host.then(QStringLiteral("show"), Reply::error(QStringLiteral("denied")));
    EXPECT_FALSE(await(AppNotifications::show(QStringLiteral("b"), QStringLiteral("t"))));
  }
  EXPECT_FALSE(await(AppNotifications::show(QStringLiteral("b"), QStringLiteral("t"))));
  // One line for two failures: an error reply is logged with its code and message, here null as
  // none was given, while an absent host gives false silently.
  EXPECT_EQ(lines, QStringList{QStringLiteral("[Notifications] show failed: denied null")});
}

TEST_F(BridgesTest, ClicksRunTheirActions) {
  int clicked = 0;
  QStringList savedPaths;
  AppNotifications::setOnClicked([&] { ++clicked; });
  AppNotifications::setOnSavedClicked([&](const QString &path) { savedPaths << path; });
  const QString channel = AppNotifications::channelName;

  // A click without arguments is taken as one on the "update" notification and runs the plain
  // action; the host gets a null answer.
  EXPECT_TRUE(hostCalls(channel, QStringLiteral("clicked")).isNull());
  // A saved click needs a payload to have a path to hand on. Without one it is logged but runs
  // neither action, so two saved clicks leave one entry in savedPaths.
  hostCalls(channel, QStringLiteral("clicked"), ChannelValue::Map{{"id", "saved"}});
  hostCalls(channel, QStringLiteral("clicked"), ChannelValue::Map{{"id", "saved"}, {"payload", "/p/a.png"}});
  // An unknown method leaves no log line and runs neither action.
  hostCalls(channel, QStringLiteral("other"));
  EXPECT_EQ(clicked, 1);
  EXPECT_EQ(savedPaths, QStringList{QStringLiteral("/p/a.png")});
  EXPECT_EQ(lines, (QStringList{QStringLiteral("[Notifications] clicked update"),
                                QStringLiteral("[Notifications] clicked saved"),
                                QStringLiteral("[Notifications] clicked saved")}));

  const MethodChannel host(channel, ChannelSide::Host);
  // An id that is not a string makes the call fail back to the host before an action runs, so
  // clicked stays at 1.
  EXPECT_TRUE(testing::failureOf(host.invokeMethod(QStringLiteral("clicked"), ChannelValue::Map{{"id", 3}})));
  EXPECT_EQ(clicked, 1);
}

TEST_F(BridgesTest, AutoStartAnswersNeutrallyOnFailure) {
  FakeHostChannel host(AutoStart::channelName);
  // Two replies are queued for each method and each is called three times, so the third call meets
  // a host that does not implement it.
  host.then(QStringLiteral("isEnabled"), Reply::of(true))
      .then(QStringLiteral("isEnabled"), Reply::error(QStringLiteral("x"), QStringLiteral("why")))
      .then(QStringLiteral("setEnabled"), Reply::of(nullptr))
      .then(QStringLiteral("setEnabled"), Reply::error(QStringLiteral("autostart_failed"), QStringLiteral("no")));
  EXPECT_TRUE(await(AutoStart::isEnabled()));
  EXPECT_FALSE(await(AutoStart::isEnabled()));
  EXPECT_FALSE(await(AutoStart::isEnabled()));  // not implemented: silent
  // A null reply counts as success here; of the three outcomes only the error reply turns the
  // answer to false.
  EXPECT_TRUE(await(AutoStart::setEnabled(true)));
  EXPECT_FALSE(await(AutoStart::setEnabled(false)));
  EXPECT_TRUE(await(AutoStart::setEnabled(true)));  // not implemented: nothing refused
  EXPECT_EQ(host.callsOf(QStringLiteral("setEnabled"))[0].arguments, ChannelValue(ChannelValue::Map{{"enabled", true}}));
  EXPECT_EQ(lines, (QStringList{QStringLiteral("[autostart] isEnabled failed: x why"),
                                QStringLiteral("[autostart] setEnabled(false) failed: autostart_failed no")}));
}

TEST_F(BridgesTest, PermissionPollFollowsTheAnswers) {
  FakeHostChannel host(ScreenCapture::channelName);
  // The order takes the status through unknown, denied, granted, granted again and then a failure.
  // start uses up the first reply and each refresh the next.
  host.then(capture_method::hasPermission, Reply::error(QStringLiteral("boom")))
      .then(capture_method::hasPermission, Reply::of(false))
      .then(capture_method::hasPermission, Reply::of(true))
      .then(capture_method::hasPermission, Reply::of(true))
      .then(capture_method::hasPermission, Reply::error(QStringLiteral("boom")));

  await(PermissionStatus::start());  // fails while unknown: polled as granted
  EXPECT_FALSE(PermissionStatus::granted().value().has_value());
  EXPECT_EQ(PermissionStatus::pendingPollInterval(), 5000);
  await(PermissionStatus::refresh());
  EXPECT_EQ(PermissionStatus::granted().value(), false);
  // A denied answer shortens the interval from 5000 to 2000, and a granted one brings it back to
  // 5000.
  EXPECT_EQ(PermissionStatus::pendingPollInterval(), 2000);
  await(PermissionStatus::refresh());
  await(PermissionStatus::refresh());
  EXPECT_EQ(PermissionStatus::granted().value(), true);
  EXPECT_EQ(PermissionStatus::pendingPollInterval(), 5000);
  await(PermissionStatus::refresh());  // fails: keeps true
  EXPECT_EQ(PermissionStatus::granted().value(), true);
  // A line is written only when the known answer changes: unknown to false and false to true make
  // two, while the repeated true and the failures add none.
  EXPECT_EQ(lines.filter(QStringLiteral("granted=")),
            (QStringList{QStringLiteral("[permission] screen recording granted=false"),
                         QStringLiteral("[permission] screen recording granted=true")}));
  EXPECT_EQ(lines.filter(QStringLiteral("hasPermission failed: ")).size(), 2);
}

TEST_F(BridgesTest, RevealShowsASecondTimeOnlyOnce) {
  FakeHostChannel host(ScreenCapture::channelName);
  host.always(capture_method::raiseWindow, Reply::of(nullptr));
  auto window = std::make_shared<testing::FakeWindowManager>();
  window->skipTaskbar = true;
  // The fake is told to ignore more shows than a reveal makes, so the test sees it give up after
  // the second one instead of retrying until the window appears.
  window->ignoredShows = 5;
  PluginRegistry::set<WindowManager>(window);
  await(revealWindow());
  EXPECT_FALSE(window->skipTaskbar);
  EXPECT_EQ(window->showCalls, 2);
  EXPECT_EQ(host.callsOf(capture_method::raiseWindow).size(), 2);
  EXPECT_EQ(window->calls, (QStringList{QStringLiteral("showInTaskbar"), QStringLiteral("show"), QStringLiteral("focus"),
                                        QStringLiteral("show"), QStringLiteral("focus")}));
}

// Closed while the reveal waits to check its show, whether the tray or Qt
// answers the close button (the tray takes it over once start-up is done):
// it stays closed.
TEST_F(BridgesTest, RevealLeavesAWindowClosedMeanwhile) {
  FakeHostChannel host(ScreenCapture::channelName);
  host.always(capture_method::raiseWindow, Reply::of(nullptr));
  auto window = std::make_shared<testing::FakeWindowManager>();
  PluginRegistry::set<WindowManager>(window);
  // The task is kept and not yet awaited, so the test can act between the first show and the check
  // that follows it.
  auto reveal = revealWindow();
  // Runs the event loop until the first show, for at most a second. Closing the window before that
  // show would test a different case.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->showCalls == 1; }, 1000));
  window->closeByUser();
  await(std::move(reveal));
  EXPECT_EQ(window->showCalls, 1);
  EXPECT_FALSE(await(window->isVisible()));
  // A later reveal shows it again, and checks again.
  window->ignoredShows = 1;
  await(revealWindow());
  // One show came from the first reveal and two from this one, whose first is ignored and made up
  // for by a second: 1 + 2 = 3.
  EXPECT_EQ(window->showCalls, 3);
}

TEST_F(BridgesTest, RevealFailsWhenTheHostCannotRaise) {
  FakeHostChannel host(ScreenCapture::channelName);
  // A raise error is not swallowed: it ends the reveal's task as a failure that the caller sees.
  host.always(capture_method::raiseWindow, Reply::error(QStringLiteral("nope")));
  PluginRegistry::set<WindowManager>(std::make_shared<testing::FakeWindowManager>());
  EXPECT_TRUE(testing::failureOf(revealWindow()));
}

TEST(SiteLinks, SecureLinksOnTheSite) {
  EXPECT_EQ(SiteLinks::versionManifest().scheme(), QStringLiteral("https"));
  EXPECT_EQ(SiteLinks::versionManifest().path(), QStringLiteral("/version.json"));
  // Compared with SiteLinks::host() and not with a literal, so the check holds for whatever host
  // the site uses.
  EXPECT_EQ(SiteLinks::support().host(), SiteLinks::host());
  EXPECT_EQ(SiteLinks::site().path(), QStringLiteral("/"));
}

}  // namespace
}  // namespace frambo
