// The Settings page: its permission row and repair flow, the About row's version.
#include "app/app_ui_kit/attention_ping_icon.h"
#include "app/app_ui_kit/settings.h"
#include "app/l10n/app_locale.h"
#include "app/l10n/app_localizations.h"
#include "app/services/permission_status.h"
#include "app/services/screen_capture.h"
#include "app/services/session_desktop.h"
#include "app/settings/app_settings.h"
#include "app/ui/section_screen.h"
#include "app/ui/settings_screen.h"
#include "plugins/package_info/package_info.h"
#include "tests/app/app_ui_kit/render_support.h"
#include "tests/support/await.h"
#include "tests/support/fake_host_channel.h"
#include "tests/support/fake_plugins.h"
#include "toolkit/channel/capture_channel.h"
#include "toolkit/core/plugin_registry.h"
#include "toolkit/prefs/memory_preferences.h"

#include <QCoro/QCoroTimer>
#include <QTest>
#include <gtest/gtest.h>

namespace frambo {
namespace {

using testing::await;
using testing::FakeHostChannel;
using testing::FakeWindowManager;
using testing::ThemedWindow;
using Reply = FakeHostChannel::Reply;

// Runs the Settings page against a scripted host and a version source that answers when told to.
// The page's questions go out over the capture channel and its answers arrive through the event
// loop, so tests check the row right after showing it and then wait for it to change. AppSettings,
// PermissionStatus, SessionDesktop and PluginRegistry are process-wide: they are filled before a
// page is built and emptied after each test. Replies, too, must be set up before the step that
// asks for them.
class LatePackageInfo : public PackageInfoSource {
 public:
  // Holds back every read until set. The About test uses this to see the row without a version;
  // tests that do not care set it at the start.
  bool ready = false;
  // Looks at the flag every 5 ms and sleeps in between without blocking, so the page stays
  // responsive while it waits.
  QCoro::Task<PackageInfo> read() override {
    while (!ready) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    co_return PackageInfo{QStringLiteral("Frambo"), QStringLiteral("1.4.0"), QStringLiteral("34"), {}};
  }
};

class SettingsScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppSettings::resetForTests();
    await(AppSettings::instance().load(std::make_shared<MemoryPreferences>()));
    installAppLocalizations(QStringLiteral("en"), {});
    // Drops the last observed answer. Otherwise a denial from one test would show in the next,
    // where the row should start out as granted.
    PermissionStatus::resetForTests();
    window = std::make_shared<FakeWindowManager>();
    PluginRegistry::set<WindowManager>(window);
    PluginRegistry::set<PackageInfoSource>(info);
  }
  void TearDown() override {
    // A read still waiting ends, so no coroutine outlives the test.
    info->ready = true;
    // Setting the flag is not enough, because the read notices it only when its sleep ends in the
    // event loop. 50 ms leaves room for about ten of its 5 ms rounds, before the registry is
    // cleared.
    QTest::qWait(50);
    SessionDesktop::set({});
    PluginRegistry::clear();
    PermissionStatus::resetForTests();
    AppSettings::resetForTests();
  }
  // Finds a row by its place among those not hidden: 0 is the permission, 4 the launch switch and
  // 5 About. Null when there are fewer rows.
  SettingsListRow *row(SettingsScreen &screen, int index) {
    QList<SettingsListRow *> rows;
    for (SettingsListRow *r : screen.findChildren<SettingsListRow *>())
      if (!r->isHidden()) rows << r;
    return index < rows.size() ? rows[index] : nullptr;
  }
  const AppLocalizations &l() { return AppLocalizations::of(); }

  // Kept so that a test can report a focus change to the page.
  std::shared_ptr<FakeWindowManager> window;
  std::shared_ptr<LatePackageInfo> info = std::make_shared<LatePackageInfo>();
  FakeHostChannel capture{ScreenCapture::channelName};
};

TEST_F(SettingsScreenTest, PermissionRowFollowsTheObservedState) {
  capture.always(capture_method::hasPermission, Reply::of(false));
  ThemedWindow w(Brightness::light, QSize(480, 700));
  // On the stack although it has a parent: declared after the window, it is destroyed first and
  // leaves the parent's children before the parent would delete it.
  SettingsScreen screen({}, &w.window);
  screen.resize(480, 700);
  screen.show();
  // Before the first answer the row reads as granted.
  EXPECT_EQ(row(screen, 0)->options().subtitle, l().permissionGranted());
  EXPECT_FALSE(row(screen, 0)->options().danger);
  // The denial shows only after the host's answer has come back.
  ASSERT_TRUE(QTest::qWaitFor([&] { return row(screen, 0)->options().danger; }, 5000));
  EXPECT_EQ(row(screen, 0)->options().subtitle, l().permissionDenied());
  EXPECT_NE(screen.findChild<AttentionPingIcon *>(), nullptr);
  EXPECT_FALSE(row(screen, 0)->options().subtitleMaxLines.has_value());
  // Access granted in the system settings shows at the next focus.
  capture.always(capture_method::hasPermission, Reply::of(true));
  // The new reply alone changes nothing on the page; gaining the focus is what makes it ask again.
  window->setFocused(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !row(screen, 0)->options().danger; }, 5000));
  EXPECT_EQ(row(screen, 0)->options().subtitle, l().permissionGranted());
}

TEST_F(SettingsScreenTest, RequestOpensTheSystemSettingsOnlyWithoutAPrompt) {
  for (bool prompt : {true, false}) {
    SCOPED_TRACE(prompt);
    // Made anew in each turn, so the call counts start from zero.
    FakeHostChannel host{ScreenCapture::channelName};
    host.always(capture_method::requestPermission, Reply::of(false))
        .always(capture_method::isPromptVisible, Reply::of(prompt))
        .always(capture_method::openSettings, Reply::of(nullptr))
        .always(capture_method::hasPermission, Reply::of(false));
    await(SettingsScreen::requestPermission());
    // A visible prompt already lets the user answer, so the settings stay closed; with no prompt
    // they are opened exactly once.
    EXPECT_EQ(host.callsOf(capture_method::openSettings).size(), prompt ? 0 : 1);
    EXPECT_EQ(host.callsOf(capture_method::hasPermission).size(), 1);  // the closing refresh
  }
}

// The desktop's question got no answer: no settings opened, the row says
// so, and asking again (answered this time) takes the words away.
TEST_F(SettingsScreenTest, AQuestionLeftUnansweredIsWhatTheRowSays) {
  PermissionStatus::resetForTests();
  // No prompt is visible here, which after a plain refusal would open the system settings, as the
  // test above shows. That none are opened therefore comes from the "no_answer" error alone.
  capture.always(capture_method::hasPermission, Reply::of(false))
      .always(capture_method::openSettings, Reply::of(nullptr))
      .always(capture_method::isPromptVisible, Reply::of(false))
      .then(capture_method::requestPermission, Reply::error(QStringLiteral("no_answer"), QStringLiteral("none")));
  // The note to the user goes out over a channel of its own, with a longer life than the row's
  // text and its own wording.
  FakeHostChannel notifications{QStringLiteral("frambo/notifications")};
  notifications.always(QStringLiteral("show"), Reply::of(true));
  ThemedWindow w(Brightness::light, QSize(480, 700));
  SettingsScreen screen({}, &w.window);
  screen.resize(480, 700);
  screen.show();
  await(SettingsScreen::requestPermission());
  EXPECT_TRUE(capture.callsOf(capture_method::openSettings).isEmpty());
  ASSERT_TRUE(QTest::qWaitFor([&] { return row(screen, 0)->options().subtitle == l().permissionUnanswered(); }, 5000));
  // Unanswered still counts as not granted, so the row keeps its warning look.
  EXPECT_TRUE(row(screen, 0)->options().danger);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !notifications.callsOf(QStringLiteral("show")).isEmpty(); }, 5000));
  EXPECT_EQ(notifications.callsOf(QStringLiteral("show"))[0].arguments.value(QStringLiteral("body")),
            ChannelValue(l().permissionUnansweredNote()));
  // This time the request is answered, with a refusal, so the row must move from "unanswered" to
  // the ordinary denied text.
  capture.then(capture_method::requestPermission, Reply::of(false));
  await(SettingsScreen::requestPermission());
  ASSERT_TRUE(QTest::qWaitFor([&] { return row(screen, 0)->options().subtitle == l().permissionDenied(); }, 5000));
  PermissionStatus::resetForTests();
}

TEST_F(SettingsScreenTest, AboutRowWaitsForTheVersion) {
  ThemedWindow w(Brightness::light, QSize(480, 700));
  capture.always(capture_method::hasPermission, Reply::of(true));
  SettingsScreen screen({}, &w.window);
  screen.show();
  // Until the version is read, an ellipsis takes its place in the sentence.
  EXPECT_EQ(row(screen, 5)->options().subtitle, l().sectionAboutSubtitle(QStringLiteral("\u2026")));
  // Lets the waiting read finish, after which the row must show 1.4.0 without being reopened.
  info->ready = true;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return row(screen, 5) && row(screen, 5)->options().subtitle == l().sectionAboutSubtitle("1.4.0"); },
      5000));
  // The launch switch stores the negated value.
  const bool before = AppSettings::instance().launchAtStartup().value();
  // Calls the handler directly; the setting is stored asynchronously, hence the wait.
  row(screen, 4)->options().onTap();
  ASSERT_TRUE(QTest::qWaitFor([&] { return AppSettings::instance().launchAtStartup().value() != before; }, 5000));
}

}  // namespace
}  // namespace frambo

namespace frambo {
namespace {

TEST_F(SettingsScreenTest, ASessionThatCannotCaptureSaysWhyAndOffersNoSwitch) {
  info->ready = true;
  capture.always(capture_method::hasPermission, Reply::of(false));
  // Each reason for the block has its own text, so the user learns which one applies.
  const std::pair<CaptureBlock, QString> cases[] = {
      {CaptureBlock::xwayland, l().permissionUnavailableXWayland()},
      {CaptureBlock::noService, l().permissionUnavailableNoService()},
  };
  for (const auto &[block, text] : cases) {
    SCOPED_TRACE(int(block));
    // Must be set before the page is built, because the row is checked right after show(), before
    // any answer from the host.
    SessionDesktop::set({.waylandSession = true, .captureBlocked = block});
    ThemedWindow w(Brightness::light, QSize(480, 700));
    SettingsScreen screen({}, &w.window);
    screen.show();
    // Also before the first answer: no "Screenshots are available".
    const SettingsListRowOptions &options = row(screen, 0)->options();
    EXPECT_EQ(options.subtitle, text);
    EXPECT_TRUE(options.danger);
    // With capture blocked a switch could achieve nothing, so the row has neither a control nor a
    // tap handler.
    EXPECT_EQ(options.trailing, nullptr);
    EXPECT_FALSE(options.onTap);
    EXPECT_EQ(screen.findChildren<SettingsSwitch *>().size(), 1);  // the launch row's only
    // Waits for the version so that no read is still pending when this turn's screen is destroyed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.version().has_value(); }, 5000));
  }
  EXPECT_TRUE(l().permissionUnavailableXWayland().contains(u"XWayland"));
}

TEST_F(SettingsScreenTest, LaunchRowSaysWhatStartsTheProgramWhereNoLoginItemsRun) {
  info->ready = true;
  capture.always(capture_method::hasPermission, Reply::of(true));
  for (const bool run : {false, true}) {
    SCOPED_TRACE(run);
    SessionDesktop::set({.currentDesktop = QStringLiteral("sway"), .waylandSession = true, .loginItemsRun = run});
    ThemedWindow w(Brightness::light, QSize(480, 700));
    SettingsScreen screen({}, &w.window);
    screen.show();
    const SettingsListRowOptions &launch = row(screen, 4)->options();
    // An assert, because the checks after it mean nothing if row 4 is some other row.
    ASSERT_EQ(launch.title, l().settingsLaunchAtStartup());
    // Where login items run the switch explains itself and has no subtitle; elsewhere the row
    // tells how to start the program.
    EXPECT_EQ(launch.subtitle, run ? std::nullopt : std::optional(l().settingsLaunchAtStartupNoLoginItems()));
    // The switch stays in both cases, unlike the one in the blocked permission row.
    EXPECT_NE(launch.trailing, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.version().has_value(); }, 5000));
  }
  // The checks above compare the text with itself; this one pins the command that the user has to
  // copy.
  EXPECT_TRUE(l().settingsLaunchAtStartupNoLoginItems().contains(u"exec frambo --autostart"));
}

}  // namespace
}  // namespace frambo
