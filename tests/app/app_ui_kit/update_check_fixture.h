/*
 * Lets a test drive the update service step by step. SetUp() resets the service's static state and
 * plugs in the fakes; a test then adjusts the server, config or store and calls startService().
 * From there advance() and used() set off work and wait for it through settle(), so request
 * counts, stored values and log lines can be read right afterwards. TearDown() waits in the same
 * way before it removes the fakes the service still refers to.
 */
#pragma once

#include "app/app_ui_kit/update/update_check.h"
#include "app/app_ui_kit/update/update_check_state.h"
#include "app/app_ui_kit/update/update_distribution.h"
#include "app/app_ui_kit/update/update_installer.h"
#include "tests/app/app_ui_kit/loopback_http_server.h"
#include "tests/app/app_ui_kit/update_test_support.h"
#include "tests/support/await.h"
#include "tests/support/fake_host_channel.h"
#include "tests/support/fake_url_launcher.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/core/plugin_registry.h"
#include "toolkit/prefs/memory_preferences.h"

#include <QNetworkProxy>
#include <QTest>
#include <gtest/gtest.h>

namespace frambo::testing {

using namespace std::chrono_literals;

// Build 41 is above the 34 that the fake package information reports in these tests, so this
// manifest yields an offer.
inline const QByteArray kOffer41 =
    R"({"version":"1.4.0","build":41,"notes":["Faster"],"notesByLocale":{"ru":["Быстрее"]},
        "date":"2026-03-07","artifacts":{"macos":{"url":"https://dl.frambo.app/f.dmg","size":9,
        "sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"}}})";
// Build 12 is below the running one, so the check succeeds without an offer.
inline const QByteArray kUpToDate = R"({"version":"1.0.0","build":12,"artifacts":{"macos":{}}})";

// The update check against a loopback server, a memory store, a hand-moved
// clock and a scripted host updater. Each test starts from a fresh service.
class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A proxy set for the machine could otherwise catch the requests meant for the loopback
    // server.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    UpdateCheck::resetForTesting();
    UpdateInstallerMacos::resetForTesting();
    // Has to follow the reset, as in restart(), so that the fresh service runs on the fake clock.
    UpdateCheck::setClock(clock);
    Preferences::setInstance(prefs);
    PluginRegistry::set<PackageInfoSource>(packageInfo);
    PluginRegistry::set<UrlLauncher>(launcher);
    updater.always(QStringLiteral("isAvailable"), FakeHostChannel::Reply::of(false))
        .always(QStringLiteral("setBetaChannel"), FakeHostChannel::Reply::of(nullptr));
    // The hook captures this fixture, so TearDown() must put the previous one back before the
    // fixture is gone.
    previousHook = setDebugPrintHook([this](const QString &line) { lines << line; });
    config.manifestUrl = server.url(QStringLiteral("/version.json"));
    config.downloadPage = QUrl(QStringLiteral("https://frambo.app/download"));
    config.storeIds.lookupService = server.url(QStringLiteral("/lookup"));
    server.serveJson(QStringLiteral("/version.json"), kUpToDate);
  }

  void TearDown() override {
    settle();
    setDebugPrintHook(previousHook);
    UpdateCheck::resetForTesting();
    UpdateInstallerMacos::resetForTesting();
    setStoreBuildRecogniser({});
    PluginRegistry::clear();
    Preferences::setInstance(nullptr);
  }

  // Waits until no attempt is in flight and every write has landed.
  void settle() {
    // An ended check alone is not enough, as its results may still be on their way to the store.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !UpdateCheckState::get().checking && prefs->pendingWrites() == 0; },
                                20000));
  }

  void startService() {
    UpdateCheck::configure(config);
    await(UpdateCheck::start());
    settle();
  }

  // A second run of the program: the state goes, the store stays.
  void restart() {
    // Writes of the first run must land before its state is dropped, or the second run would start
    // from an incomplete store.
    settle();
    UpdateCheck::resetForTesting();
    UpdateCheck::setClock(clock);
    startService();
  }

  void advance(std::chrono::milliseconds by) {
    clock->advance(by);
    settle();
  }

  void used() {
    await(UpdateCheck::onUsed());
    settle();
  }

  QStringList linesStartingWith(const QString &prefix) const {
    QStringList out;
    for (const QString &line : lines) {
      if (line.startsWith(prefix)) out << line;
    }
    return out;
  }

  // Replaces the store in the fixture and in the service's global slot together. Call it before
  // the service starts, since a running one has already read the old values.
  void seed(PreferenceValues values) {
    prefs = std::make_shared<MemoryPreferences>(std::move(values));
    Preferences::setInstance(prefs);
  }

  LoopbackHttpServer server;
  UpdateCheckConfig config;
  std::shared_ptr<FakeUpdateClock> clock = std::make_shared<FakeUpdateClock>();
  std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
  std::shared_ptr<FakePackageInfo> packageInfo = std::make_shared<FakePackageInfo>();
  std::shared_ptr<FakeUrlLauncher> launcher = std::make_shared<FakeUrlLauncher>();
  FakeHostChannel updater{QStringLiteral("app_ui_kit/updater")};
  QStringList lines;
  DebugPrintHook previousHook;
};

}  // namespace frambo::testing
