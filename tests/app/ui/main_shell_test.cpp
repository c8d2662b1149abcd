// The main shell: its badge, the tab requests and the update-offer policy.
#include "app/app_ui_kit/pill_segmented_switcher.h"
#include "app/app_ui_kit/update/update_check.h"
#include "app/l10n/app_locale.h"
#include "app/services/app_notifications.h"
#include "app/services/permission_status.h"
#include "app/settings/app_settings.h"
#include "app/ui/main_shell.h"
#include "tests/app/app_ui_kit/render_support.h"
#include "tests/support/await.h"
#include "tests/support/fake_host_channel.h"
#include "tests/support/fake_plugins.h"
#include "toolkit/channel/capture_channel.h"
#include "toolkit/core/debug_print.h"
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

// The version follows the build number: build 41 gives "2.0.41", which the log line in a test
// below repeats.
UpdateInfoPtr offer(qint64 build, bool debug = false) {
  auto info = std::make_shared<UpdateInfo>();
  info->version = QStringLiteral("2.0.%1").arg(build);
  info->build = build;
  info->isDebugOffer = debug;
  return info;
}

// Drives the shell with a fake window and fake channels. Offers end up in one of two places, the
// offered list for a sheet or the "show" calls for a notification, so a test can tell which way
// the shell chose.
class MainShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppSettings::resetForTests();
    await(AppSettings::instance().load(std::make_shared<MemoryPreferences>()));
    installAppLocalizations(QStringLiteral("en"), {});
    UpdateCheck::resetForTesting();
    PermissionStatus::resetForTests();
    AppNotifications::resetForTests();
    ShellTabRequest::resetForTests();
    window = std::make_shared<FakeWindowManager>();
    PluginRegistry::set<WindowManager>(window);
    ShellPages::instance() = ShellPages{};
    // Takes the place of the update sheet: it notes the offer and ends at once, as if the user had
    // closed it directly.
    ShellPages::instance().offerUpdate = [this](QWidget *, UpdateInfoPtr info) -> QCoro::Task<> {
      offered << info;
      co_return;
    };
    // The hook collects debug lines for the tests; the previous one is kept so TearDown can put it
    // back.
    previousHook = setDebugPrintHook([this](const QString &line) { lines << line; });
  }
  void TearDown() override {
    // Work a test started (a notification on its way to the host) lands on
    // this test's fake channels, not on the next test's.
    settle();
    setDebugPrintHook(previousHook);
    ShellPages::instance() = ShellPages{};
    PluginRegistry::clear();
    UpdateCheck::resetForTesting();
    PermissionStatus::resetForTests();
    ShellTabRequest::resetForTests();
    AppSettings::resetForTests();
  }
  // Lets the shell's first frame and the awaited channel answers run.
  void settle() {
    // Runs the event loop for at least 50 ms in short turns. The time is fixed, so it also serves
    // checks that something did not happen.
    for (int i = 0; i < 10; ++i) QTest::qWait(5);
  }

  std::shared_ptr<FakeWindowManager> window;
  FakeHostChannel notifications{AppNotifications::channelName};
  FakeHostChannel capture{kCaptureChannel};
  QList<UpdateInfoPtr> offered;
  DebugPrintHook previousHook;
  QStringList lines;
};

// One shell goes through the rows in order, so each row also tests the change from the one before.
// A missing permission outranks an offer, while an unknown permission (nullopt) does not count as
// missing.
TEST_F(MainShellTest, SettingsBadgeShowsMissingPermissionBeforeAnOffer) {
  struct Case {
    std::optional<bool> granted;
    bool offer;
    std::optional<QRgb> colour;  // none: no badge
  } cases[] = {
      {std::nullopt, false, std::nullopt},
      {false, true, 0xFFDE3B3B},
      {true, true, 0xFF326AFB},
      {std::nullopt, true, 0xFF326AFB},
      {false, false, 0xFFDE3B3B},
  };
  ThemedWindow w(Brightness::light, QSize(480, 560));
  MainShell shell({}, &w.window);
  for (const Case &c : cases) {
    PermissionStatus::granted().setValue(c.granted);
    UpdateCheck::available().setValue(c.offer ? offer(9) : nullptr);
    EXPECT_EQ(shell.switcher()->badgeDot() != nullptr, c.colour.has_value());
    if (c.colour) {
      EXPECT_EQ(shell.switcher()->badgeDotColor().rgba(), *c.colour);
    }
  }
}

// A request is used up by the shell that acts on it, and switching by request must not open the
// update sheet.
TEST_F(MainShellTest, TabRequestsSwitchToSettingsAndAreConsumed) {
  ThemedWindow w(Brightness::light, QSize(480, 560));
  // A request made while no shell exists decides the first frame.
  ShellTabRequest::openSettings();
  {
    MainShell shell({}, &w.window);
    EXPECT_EQ(shell.tab(), 1);
    EXPECT_FALSE(ShellTabRequest::settings().value());
  }
  // The first shell consumed the request, so this one starts on the first tab.
  MainShell shell({}, &w.window);
  EXPECT_EQ(shell.tab(), 0);
  UpdateCheck::available().setValue(offer(9));
  window->visible = true;
  settle();
  // Offers made because the window is visible are dropped here, so the list below shows only what
  // the request and the selection cause.
  offered.clear();
  ShellTabRequest::openSettings();
  EXPECT_EQ(shell.tab(), 1);
  EXPECT_FALSE(ShellTabRequest::settings().value());
  settle();
  EXPECT_TRUE(offered.isEmpty());  // a tab request offers nothing
  // Selecting the shown tab again still makes a direct attempt.
  shell.selectTab(1);
  settle();
  EXPECT_EQ(offered.size(), 1);
}

// With the window hidden the shell notifies instead of opening a sheet, and remembers the build
// number so the same build is not announced again.
TEST_F(MainShellTest, HiddenWindowGetsOneNotificationPerBuild) {
  notifications.always(QStringLiteral("show"), Reply::of(true));
  ThemedWindow w(Brightness::light, QSize(480, 560));
  MainShell shell({}, &w.window);
  settle();
  UpdateCheck::available().setValue(offer(41));
  settle();
  ASSERT_EQ(notifications.callsOf(QStringLiteral("show")).size(), 1);
  EXPECT_EQ(AppSettings::instance().notifiedUpdateBuild().value(), 41);
  EXPECT_TRUE(lines.contains(QStringLiteral("[Update] notify 2.0.41 (41) -> true")));
  // A direct attempt with the window hidden falls through and clears the focus flag.
  window->setFocused(true);
  settle();
  EXPECT_FALSE(shell.windowActive());
  // Still one call: build 41 is already stored as notified.
  EXPECT_EQ(notifications.callsOf(QStringLiteral("show")).size(), 1);
  EXPECT_TRUE(offered.isEmpty());
}

// A debug offer leaves no trace in the settings, so it can be announced again on the next attempt.
TEST_F(MainShellTest, DebugOfferIsNotifiedEachTimeAndNeverStored) {
  notifications.always(QStringLiteral("show"), Reply::of(true));
  ThemedWindow w(Brightness::light, QSize(480, 560));
  MainShell shell({}, &w.window);
  UpdateCheck::available().setValue(offer(50, true));
  settle();
  shell.selectTab(1);
  settle();
  // One call comes from the offer arriving, the other from selecting the tab.
  EXPECT_EQ(notifications.callsOf(QStringLiteral("show")).size(), 2);
  EXPECT_EQ(AppSettings::instance().notifiedUpdateBuild().value(), 0);
}

TEST_F(MainShellTest, UnpostedNotificationIsRetriedLater) {
  // The host refuses the first notification and accepts the second.
  notifications.then(QStringLiteral("show"), Reply::of(false)).then(QStringLiteral("show"), Reply::of(true));
  ThemedWindow w(Brightness::light, QSize(480, 560));
  MainShell shell({}, &w.window);
  UpdateCheck::available().setValue(offer(60));
  settle();
  // A refused notification must not be stored, or build 60 would count as announced and the next
  // attempt would stay silent.
  EXPECT_EQ(AppSettings::instance().notifiedUpdateBuild().value(), 0);
  shell.selectTab(1);
  settle();
  EXPECT_EQ(AppSettings::instance().notifiedUpdateBuild().value(), 60);
}

// The offer and the focus change both ask for the sheet; the second must be ignored while the
// first is still showing.
TEST_F(MainShellTest, VisibleFocusedWindowShowsTheOfferOnceForTwoTriggers) {
  window->visible = true;
  window->focused = true;
  ThemedWindow w(Brightness::light, QSize(480, 560));
  MainShell shell({}, &w.window);
  settle();
  EXPECT_TRUE(shell.windowActive());
  // A slow sheet: both triggers arrive while it is open.
  bool release = false;
  // Captures local variables by reference, so the sheet has to end before the test returns;
  // setting release and settling sees to that.
  ShellPages::instance().offerUpdate = [&](QWidget *, UpdateInfoPtr info) -> QCoro::Task<> {
    offered << info;
    while (!release) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
  };
  UpdateCheck::available().setValue(offer(70));
  window->setFocused(true);
  settle();
  // This flag stays set while the sheet is open and keeps the second trigger out.
  EXPECT_TRUE(shell.offering());
  release = true;
  settle();
  EXPECT_EQ(offered.size(), 1);
  EXPECT_FALSE(shell.offering());
  EXPECT_EQ(notifications.callsOf(QStringLiteral("show")).size(), 0);
}

// Covers the way back from a notification: the hidden window has to be shown before the sheet can
// open in it.
TEST_F(MainShellTest, NotificationClickRevealsTheWindowAndOffers) {
  UpdateCheck::available().setValue(offer(80));
  ThemedWindow w(Brightness::light, QSize(480, 560));
  MainShell shell({}, &w.window);
  settle();  // hidden: a notification, no sheet
  EXPECT_TRUE(offered.isEmpty());
  // The host confirms raising the window.
  capture.always(capture_method::raiseWindow, Reply::of(nullptr));
  ShellTabRequest::offerUpdate();
  // The request is already consumed when offerUpdate returns, while the sheet follows later and
  // has to be waited for.
  EXPECT_FALSE(ShellTabRequest::updateOffer().value());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !offered.isEmpty(); }, 5000));
  EXPECT_TRUE(window->visible);
}

}  // namespace
}  // namespace frambo
