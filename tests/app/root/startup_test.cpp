#include "app/main_startup.h"
#include "app/services/auto_start.h"
#include "app/services/site_links.h"
#include "tests/app/root/root_fixture.h"
#include "tests/support/test_env.h"
#include "toolkit/channel/method_channel.h"
#include "toolkit/prefs/json_file_preferences.h"

#include <QFile>
#include <QTest>

namespace frambo {
namespace {

using testing::FakeHostChannel;
using testing::RootTest;
using Reply = FakeHostChannel::Reply;

TEST(Startup, AFirstRunOrARunWithoutATrayRevealsUnlessStartedAtLogin) {
  const struct {
    AppLaunch launch;
    bool onboardingShown;
    bool reveals;
  } cases[] = {
      {{}, false, true},
      {{}, true, false},
      {{.autostart = true}, false, false},
      {{.trayMissing = true}, true, true},
      {{.autostart = true, .trayMissing = true}, true, false},
      {{.autostart = true, .trayMissing = true}, false, false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(revealsOnStart(c.launch, c.onboardingShown), c.reveals)
        << "autostart " << c.launch.autostart << " trayMissing " << c.launch.trayMissing << " shown "
        << c.onboardingShown;
  }
}

TEST(Startup, ManifestAddressComesFromTheEnvironmentOnlyWithAScheme) {
  const struct {
    const char *value;
    QUrl expected;
  } cases[] = {
      {"http://127.0.0.1:8080/v.json", QUrl(QStringLiteral("http://127.0.0.1:8080/v.json"))},
      {"example", SiteLinks::versionManifest()},
      {"", SiteLinks::versionManifest()},
  };
  for (const auto &c : cases) {
    qputenv("FR_MANIFEST_URL", c.value);
    EXPECT_EQ(manifestUrl(), c.expected) << c.value;
  }
  qunsetenv("FR_MANIFEST_URL");
  EXPECT_EQ(manifestUrl(), SiteLinks::versionManifest());
  EXPECT_TRUE(SiteLinks::versionManifest().path().endsWith(QStringLiteral("/version.json")));
}

class AutoStartSync : public RootTest {
 protected:
  FakeHostChannel autostart{AutoStart::channelName};
};

TEST_F(AutoStartSync, TheHostsStateWinsAndIsNotSentBack) {
  testing::await(AppSettings::instance().setLaunchAtStartup(false));
  autostart.always(QStringLiteral("isEnabled"), Reply::of(true));
  autostart.always(QStringLiteral("setEnabled"), Reply::of(nullptr));
  testing::await(syncAutoStart());
  EXPECT_TRUE(AppSettings::instance().launchAtStartup().value());
  EXPECT_TRUE(autostart.callsOf(QStringLiteral("setEnabled")).isEmpty());
  // Later changes of the setting go to the host.
  testing::await(AppSettings::instance().setLaunchAtStartup(false));
  ASSERT_TRUE(QTest::qWaitFor([&] { return autostart.callsOf(QStringLiteral("setEnabled")).size() == 1; }, 5000));
  EXPECT_EQ(autostart.callsOf(QStringLiteral("setEnabled"))[0].arguments.asMap()->value(QStringLiteral("enabled")).asBool(),
            false);
}

TEST_F(AutoStartSync, NeverStoredSwitchesOnAndAMissingHostStoresFalse) {
  ASSERT_FALSE(AppSettings::instance().launchAtStartupStored());
  // No handler for either call: setEnabled is ignored, isEnabled answers false.
  testing::await(syncAutoStart());
  EXPECT_EQ(autostart.callsOf(QStringLiteral("setEnabled")).size(), 1);
  EXPECT_FALSE(AppSettings::instance().launchAtStartup().value());
  EXPECT_TRUE(AppSettings::instance().launchAtStartupStored());
}

// A session that starts no login items: the host answers false and refuses
// to switch on. The first start stores off, and a switch turned on goes
// back off.
TEST_F(AutoStartSync, ARefusedSwitchShowsTheHostsStateAgain) {
  autostart.always(QStringLiteral("isEnabled"), Reply::of(false));
  autostart.always(QStringLiteral("setEnabled"),
                   Reply::error(QStringLiteral("autostart_failed"), QStringLiteral("starts no login items")));
  testing::await(syncAutoStart());
  EXPECT_FALSE(AppSettings::instance().launchAtStartup().value());
  EXPECT_TRUE(AppSettings::instance().launchAtStartupStored());
  testing::await(AppSettings::instance().setLaunchAtStartup(true));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !AppSettings::instance().launchAtStartup().value(); }, 5000));
  // The way back off is sent too (and refused as well here): nothing more
  // follows from it.
  QTest::qWait(200);
  const auto calls = autostart.callsOf(QStringLiteral("setEnabled"));
  ASSERT_EQ(calls.size(), 3);
  EXPECT_EQ(calls[2].arguments.asMap()->value(QStringLiteral("enabled")).asBool(), false);
  EXPECT_FALSE(AppSettings::instance().launchAtStartup().value());
}

TEST_F(RootTest, QuitWaitsForPreferenceWritesOnTheirWay) {
  const QString path = testing::currentTestRoot + QStringLiteral("/prefs.json");
  auto store = std::make_shared<JsonFilePreferences>(path);
  Preferences::setInstance(store);
  // Started and not awaited, as a setter the user just triggered.
  auto write = store->setString(QStringLiteral("theme_mode"), QStringLiteral("dark"));
  testing::await(root->quitApp());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("\"dark\""));
  testing::await(std::move(write));
  Preferences::setInstance(nullptr);
}

}  // namespace
}  // namespace frambo

namespace frambo {
namespace {

// A notification click as the host sends it.
void clickNotification() {
  const MethodChannel host(AppNotifications::channelName, ChannelSide::Host);
  testing::await(host.invokeMethod(QStringLiteral("clicked"), ChannelValue::Map{{"id", "update"}}));
}

TEST_F(RootTest, TheRootClearsTheNotificationClickOnlyWhileItIsItsOwn) {
  int offered = 0;
  MainShellBinding binding;
  binding.offerUpdate = [&] { ++offered; };
  FramboAppState::bindMainShell(binding);
  root->initState();
  clickNotification();
  EXPECT_EQ(offered, 1);

  // Someone else's click action, set after the root's: it outlives the root.
  int otherClicks = 0;
  AppNotifications::setOnClicked([&] { ++otherClicks; });
  window.reset();
  root = nullptr;
  clickNotification();
  EXPECT_EQ(otherClicks, 1);
  EXPECT_EQ(offered, 1);

  // The root's own action goes with it.
  window = std::make_unique<QWidget>();
  root = new FramboAppState(window.get(), FramboAppState::Options{.hotkeys = hotkeys, .withTray = false});
  root->initState();
  window.reset();
  root = nullptr;
  clickNotification();
  EXPECT_EQ(otherClicks, 1);
  EXPECT_EQ(offered, 1);
  FramboAppState::bindMainShell({});
  AppNotifications::resetForTests();
}

}  // namespace
}  // namespace frambo
