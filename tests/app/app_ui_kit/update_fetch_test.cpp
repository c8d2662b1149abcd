/*
 * Exercises the parts of the updater that reach outside the process: the HTTP text download, the
 * app store lookup and the installer that talks to the host over a channel. Downloads and lookups
 * run against a loopback server, while host calls meet a fake channel whose replies are queued in
 * advance. The installer's answer, the store recogniser, the plugin registry and the debug print
 * hook are shared by the whole process, so whatever a test changes there has to be put back before
 * the next one runs.
 */
#include "app/app_ui_kit/update/store_lookup.h"
#include "app/app_ui_kit/update/update_distribution.h"
#include "app/app_ui_kit/update/update_http.h"
#include "app/app_ui_kit/update/update_installer.h"
#include "tests/app/app_ui_kit/loopback_http_server.h"
#include "tests/app/app_ui_kit/update_test_support.h"
#include "tests/support/await.h"
#include "tests/support/fake_host_channel.h"
#include "tests/support/fake_url_launcher.h"
#include "tests/support/test_env.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/core/plugin_registry.h"

#include <QDir>
#include <QFile>
#include <QNetworkProxy>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace frambo {
namespace {

using testing::LoopbackHttpServer;
using namespace std::chrono_literals;

// Turns the outcome of an operation into text for the table tests. An exception_ptr can only be
// inspected by rethrowing it, and StateError is caught first so that its own message() is used. A
// null pointer means nothing failed; its text matches no expected message, so an unexpected
// success shows up as a readable mismatch.
QString failureText(std::exception_ptr error) {
  if (!error) return QStringLiteral("(succeeded)");
  try {
    std::rethrow_exception(error);
  } catch (const StateError &e) {
    return e.message();
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  }
}

class HttpFetch : public ::testing::Test {
 protected:
  // A proxy set up on the machine could otherwise take the loopback requests, and the tests would
  // depend on where they run.
  void SetUp() override { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }
  LoopbackHttpServer server;
};

TEST_F(HttpFetch, AnswersTheBodyOfA200) {
  // The bytes c3 a9 are the UTF-8 form of é. Decoding the body as Latin-1 would give two
  // characters and fail the comparison.
  server.serveJson(QStringLiteral("/version.json"), QByteArray("{\"v\":\"\xc3\xa9\"}"));
  EXPECT_EQ(testing::await(httpGetText(server.url(QStringLiteral("/version.json")), {})),
            QStringLiteral("{\"v\":\"é\"}"));
}

TEST_F(HttpFetch, FailsOnStatusEncodingSizeAndSilence) {
  // 1048577 bytes, one more than the limit used below, is the smallest body that has to be
  // refused.
  const QByteArray big((1 << 20) + 1, 'a');
  server.route(QStringLiteral("/500"), {500, "{}"});
  // The length 6 is given because the literal contains zero bytes, and a plain C string would end
  // at the first one. The leading ff fe is a UTF-16 byte order mark, and neither byte can occur in
  // valid UTF-8.
  server.route(QStringLiteral("/bom16"), {200, QByteArray("\xff\xfe{\0}\0", 6)});
  server.route(QStringLiteral("/big"), {200, big});
  // The same oversized body without an announced length: the limit has to be noticed while the
  // data arrives, not from a header.
  server.route(QStringLiteral("/big-unannounced"), {200, big, false});
  server.route(QStringLiteral("/silent"), {200, {}, true, true});
  // The 300 ms waits keep the silent case quick and give the "0.3 s" in its message; 1 << 20 is
  // the 1048576 named by the two size messages.
  const HttpLimits quick{10s, 300ms, 300ms, 1 << 20};
  const struct {
    const char *path;
    const char *message;
  } cases[] = {
      {"/500", "HTTP 500 ("},
      {"/bom16", "body is not valid UTF-8"},
      {"/big", "body larger than 1048576 bytes"},
      {"/big-unannounced", "body larger than 1048576 bytes"},
      {"/silent", "timed out after 0.3 s waiting for the response"},
  };
  for (const auto &c : cases) {
    const QUrl url = server.url(QString::fromLatin1(c.path));
    const QString text = failureText(testing::failureOf(httpGetText(url, quick)));
    // Only the start is compared, since the message goes on after it. The next check asks that the
    // address appears somewhere in it, so a log line tells which download failed.
    EXPECT_TRUE(text.startsWith(QString::fromLatin1(c.message))) << c.path << ": " << text.toStdString();
    EXPECT_TRUE(text.contains(url.toString())) << text.toStdString();
  }
}

TEST_F(HttpFetch, ABodyOfExactlyTheLimitIsRead) {
  // The counterpart of the oversized bodies: 1048576 bytes pass and 1048577 do not, so the limit
  // itself is allowed. The empty limits argument also shows that the defaults accept a body of
  // this size.
  server.route(QStringLiteral("/edge"), {200, QByteArray(1 << 20, 'a'), false});
  EXPECT_EQ(testing::await(httpGetText(server.url(QStringLiteral("/edge")), {})).size(), 1 << 20);
}

TEST(StoreReceipt, OnlyAReceiptFolderBesideTheExecutablesFolderCounts) {
  const QString root = testing::currentTestRoot;
  QDir(root).mkpath(QStringLiteral("Store.app/Contents/MacOS"));
  QDir(root).mkpath(QStringLiteral("Store.app/Contents/_MASReceipt"));
  QDir(root).mkpath(QStringLiteral("Plain.app/Contents/MacOS"));
  // A plain file carrying the receipt's name. It must not count, so the lookup has to ask for a
  // folder and not merely for something that exists.
  QFile file(root + QStringLiteral("/Plain.app/Contents/_MASReceipt"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  // No executable is created in either bundle; the answer follows from the path and the folders
  // around it.
  EXPECT_TRUE(isMacAppStoreBundle(root + QStringLiteral("/Store.app/Contents/MacOS/Frambo")));
  EXPECT_FALSE(isMacAppStoreBundle(root + QStringLiteral("/Plain.app/Contents/MacOS/Frambo")));
  // This test program carries no receipt: a direct build.
  EXPECT_TRUE(testing::await(isDirectDistribution()));
  // The recogniser overrides the receipt lookup for the whole process, which lets a test act as a
  // store build without a bundle on disk.
  setStoreBuildRecogniser([] { return true; });
  EXPECT_FALSE(testing::await(isDirectDistribution()));
  // An empty function brings the receipt lookup back. Left in place, the override would turn later
  // tests into store builds.
  setStoreBuildRecogniser({});
  EXPECT_TRUE(testing::await(isDirectDistribution()));
}

class StoreLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    ids.lookupService = server.url(QStringLiteral("/lookup"));
    ids.desktopStore = QStringLiteral("123");
    PluginRegistry::set<PackageInfoSource>(packageInfo);
    PluginRegistry::set<UrlLauncher>(launcher);
  }
  // The registry outlives the fixture, so the fakes are dropped here and cannot serve another
  // test.
  void TearDown() override { PluginRegistry::clear(); }

  // Builds the provider under test with a log that collects into the fixture and a clock fixed at
  // 1234, which makes the t parameter of the request predictable. The log callback captures this,
  // so the provider must not outlive the fixture.
  StoreUpdateApple provider() {
    return StoreUpdateApple(ids, [this](const QString &line) { logged << line; }, {}, [] { return qint64(1234); });
  }

  LoopbackHttpServer server;
  StoreIds ids;
  QStringList logged;
  // Shared pointers, because the registry holds the same fakes that a test adjusts after
  // registering them.
  std::shared_ptr<testing::FakePackageInfo> packageInfo = std::make_shared<testing::FakePackageInfo>();
  std::shared_ptr<testing::FakeUrlLauncher> launcher = std::make_shared<testing::FakeUrlLauncher>();
};

TEST_F(StoreLookup, AsksTheLookupServiceForTheBundleAndReadsTheOffer) {
  // The notes are trimmed as a whole, split at line ends and stripped of blank lines. " Fixes"
  // therefore loses its leading space, being at the very start, while " - Faster " in the middle
  // keeps both of its spaces.
  server.serveJson(QStringLiteral("/lookup"),
                   R"({"resultCount":1,"results":[{"version":"1.10","releaseNotes":"\r\n Fixes\r\n\r\n  \n - Faster \r\nDone\n",
                       "currentVersionReleaseDate":"2026-02-01T08:00:00Z"}]})");
  auto store = provider();
  EXPECT_EQ(testing::await(store.currentBuild()), encodeVersionNumber(QStringLiteral("1.3.0")));
  // 1.9 encodes to 1'000'900'000'000 and 1.10 to 1'001'000'000'000, so 1.10 is newer, although it
  // would sort first as text.
  const UpdateInfoPtr offer = testing::await(store.check(encodeVersionNumber(QStringLiteral("1.9"))));
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(offer->version, QStringLiteral("1.10"));
  EXPECT_EQ(offer->build, 1'001'000'000'000);
  EXPECT_EQ(offer->store, AppStoreKind::macAppStore);
  EXPECT_EQ(offer->notes, (QStringList{QStringLiteral("Fixes"), QStringLiteral(" - Faster "), QStringLiteral("Done")}));
  EXPECT_EQ(offer->date, QStringLiteral("2026-02-01T08:00:00Z"));
  EXPECT_EQ(offer->page, store.storePageUrl());
  EXPECT_EQ(offer->page.toString(), QStringLiteral("frambo-store://store.frambo.app/app/id123?mt=12"));

  // One request for the two calls: the running version comes from the package information, not
  // from the network.
  ASSERT_EQ(server.requestCount(), 1);
  const QUrl request = server.requests().first();
  EXPECT_EQ(request.path(), QStringLiteral("/lookup"));
  EXPECT_EQ(request.query(), QStringLiteral("bundleId=app.frambo.Frambo&country=us&t=1234"));
  EXPECT_TRUE(logged.isEmpty());
}

TEST_F(StoreLookup, RepliesWithoutAComparableNewerVersion) {
  auto store = provider();
  const qint64 running = encodeVersionNumber(QStringLiteral("1.2"));
  // A readable reply without a usable, newer version quietly yields no offer, and 1.2.0 belongs
  // there because it encodes to the same number as the running 1.2. Text that is no JSON object is
  // an error instead.
  const struct {
    const char *body;
    bool fails;
  } cases[] = {
      {R"({"results":[]})", false},
      {R"({"results":[{"version":""}]})", false},
      {R"({"results":[{"version":4}]})", false},
      {R"({"results":["1.3"]})", false},
      {R"({})", false},
      {R"({"results":[{"version":"1.2.0"}]})", false},
      {R"([{"version":"9"}])", true},
      {"<html>", true},
  };
  for (const auto &c : cases) {
    try {
      EXPECT_EQ(store.parseLookup(QString::fromUtf8(c.body), running, store.storePageUrl()), nullptr) << c.body;
      // Reached only when nothing was thrown, so this catches a case that should have failed but
      // returned null.
      EXPECT_FALSE(c.fails) << c.body;
    } catch (const FormatError &e) {
      EXPECT_TRUE(c.fails) << c.body;
      EXPECT_TRUE(e.message().startsWith(QStringLiteral("lookup: "))) << e.message().toStdString();
    }
  }
  EXPECT_TRUE(logged.isEmpty());
  EXPECT_THROW(
      {
        try {
          // The inner try checks the exact message and rethrows, because EXPECT_THROW sees the
          // type alone.
          store.parseLookup(QStringLiteral("[1]"), running, {});
        } catch (const FormatError &e) {
          EXPECT_EQ(e.message(), QStringLiteral("lookup: not an object"));
          throw;
        }
      },
      FormatError);
}

TEST_F(StoreLookup, AVersionWithoutDigitsIsLoggedAndOffersNothing) {
  auto store = provider();
  // With a running build of 0 even the lowest real version would be newer, so the null can only
  // come from "beta-2" having no number to compare.
  EXPECT_EQ(store.parseLookup(QStringLiteral(R"({"results":[{"version":"beta-2"}]})"), 0, {}), nullptr);
  EXPECT_EQ(logged, QStringList{QStringLiteral("App Store version \"beta-2\" is not numeric - cannot compare, no "
                                               "offer (fix the version field in App Store Connect)")});
}

TEST_F(StoreLookup, StartUpdateFallsBackToTheWebPage) {
  auto store = provider();
  testing::await(store.startUpdate());
  // One launch: when the store's own scheme is accepted, the web address is not tried.
  EXPECT_EQ(launcher->launched, QList<QUrl>{store.storePageUrl()});

  launcher->launched.clear();
  // The launcher records refused attempts too, so the list below shows the order: store page
  // first, then the web page.
  launcher->refusedSchemes = {QStringLiteral("frambo-store")};
  testing::await(store.startUpdate());
  EXPECT_EQ(launcher->launched,
            (QList<QUrl>{store.storePageUrl(), QUrl(QStringLiteral("https://store.frambo.app/app/id123"))}));

  // An error from the launcher is passed to the caller, unlike a mere refusal, which leads to the
  // next address.
  launcher->failing = true;
  EXPECT_NE(testing::failureOf(store.startUpdate()), nullptr);
}

class Installer : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset before as well as after, since the kept availability answer is static and may stem
    // from a test outside this fixture.
    UpdateInstallerMacos::resetForTesting();
    previous = setDebugPrintHook([this](const QString &line) { lines << line; });
  }
  void TearDown() override {
    // The hook writes into this fixture's lines, so it has to be gone before they are destroyed.
    setDebugPrintHook(previous);
    UpdateInstallerMacos::resetForTesting();
  }
  QStringList lines;
  DebugPrintHook previous;
};

TEST_F(Installer, TheFirstAvailabilityAnswerIsKept) {
  using Reply = testing::FakeHostChannel::Reply;
  {
    testing::FakeHostChannel host(QStringLiteral("app_ui_kit/updater"));
    // The first question gets true and later ones would get false. Two true answers therefore mean
    // that the second never reached the host, as the call count confirms.
    host.then(QStringLiteral("isAvailable"), Reply::of(true)).always(QStringLiteral("isAvailable"), Reply::of(false));
    EXPECT_TRUE(testing::await(UpdateInstallerMacos::isAvailable()));
    EXPECT_TRUE(testing::await(UpdateInstallerMacos::isAvailable()));
    EXPECT_EQ(host.callsOf(QStringLiteral("isAvailable")).size(), 1);
  }
  // Without this the kept true would answer the next block and its host would never be asked.
  UpdateInstallerMacos::resetForTesting();
  {
    testing::FakeHostChannel host(QStringLiteral("app_ui_kit/updater"));
    // A null reply is read as not available.
    host.always(QStringLiteral("isAvailable"), Reply::of(nullptr));
    EXPECT_FALSE(testing::await(UpdateInstallerMacos::isAvailable()));
  }
  UpdateInstallerMacos::resetForTesting();
  {
    testing::FakeHostChannel host(QStringLiteral("app_ui_kit/updater"));
    // A failure is kept like any other answer: a second question would get true from this host,
    // yet the result stays false and is logged once. The log line ends in "null" because the error
    // carries a code but no message.
    host.then(QStringLiteral("isAvailable"), Reply::error(QStringLiteral("boom")))
        .always(QStringLiteral("isAvailable"), Reply::of(true));
    EXPECT_FALSE(testing::await(UpdateInstallerMacos::isAvailable()));
    EXPECT_FALSE(testing::await(UpdateInstallerMacos::isAvailable()));
    EXPECT_EQ(lines, QStringList{QStringLiteral("[Installer] isAvailable failed: boom null")});
  }
  UpdateInstallerMacos::resetForTesting();
  lines.clear();
  // No handler on the host at all: false, kept, and nothing logged.
  EXPECT_FALSE(testing::await(UpdateInstallerMacos::isAvailable()));
  // A host that appears after the first answer is not asked, so it has to be registered before the
  // first isAvailable().
  testing::FakeHostChannel late(QStringLiteral("app_ui_kit/updater"));
  late.always(QStringLiteral("isAvailable"), Reply::of(true));
  EXPECT_FALSE(testing::await(UpdateInstallerMacos::isAvailable()));
  EXPECT_TRUE(late.calls().isEmpty());
  EXPECT_TRUE(lines.isEmpty());
}

TEST_F(Installer, BetaChannelSendsABareBoolAndOnlyLogsHostErrors) {
  using Reply = testing::FakeHostChannel::Reply;
  testing::await(UpdateInstallerMacos::setBetaChannel(true));  // no handler: silent
  EXPECT_TRUE(lines.isEmpty());

  testing::FakeHostChannel host(QStringLiteral("app_ui_kit/updater"));
  // Replies are used in the order they were queued: the call with true succeeds and the call with
  // false is denied.
  host.then(QStringLiteral("setBetaChannel"), Reply::of(nullptr))
      .then(QStringLiteral("setBetaChannel"), Reply::error(QStringLiteral("denied"), QStringLiteral("no feed")));
  testing::await(UpdateInstallerMacos::setBetaChannel(true));
  // The await returns normally although the host refuses; the log line checked below is the only
  // trace of the error.
  testing::await(UpdateInstallerMacos::setBetaChannel(false));
  const auto calls = host.callsOf(QStringLiteral("setBetaChannel"));
  ASSERT_EQ(calls.size(), 2);
  EXPECT_EQ(calls[0].arguments, ChannelValue(true));
  EXPECT_EQ(calls[1].arguments, ChannelValue(false));
  EXPECT_EQ(lines, QStringList{QStringLiteral("[Installer] setBetaChannel failed: denied no feed")});
}

TEST_F(Installer, CheckForUpdatesPassesEveryFailureOn) {
  using Reply = testing::FakeHostChannel::Reply;
  // Here a missing handler reaches the caller, whereas isAvailable() turns it into false and
  // setBetaChannel() ignores it.
  EXPECT_THROW(testing::await(UpdateInstallerMacos::checkForUpdates()), MissingPluginException);
  testing::FakeHostChannel host(QStringLiteral("app_ui_kit/updater"));
  host.then(QStringLiteral("checkForUpdates"), Reply::error(QStringLiteral("unavailable"), QStringLiteral("no updater")))
      .then(QStringLiteral("checkForUpdates"), Reply::of(nullptr));
  EXPECT_THROW(testing::await(UpdateInstallerMacos::checkForUpdates()), PlatformException);
  // The earlier failure is not remembered: this call asks the host again and succeeds.
  testing::await(UpdateInstallerMacos::checkForUpdates());
  EXPECT_EQ(host.callsOf(QStringLiteral("checkForUpdates")).size(), 2);
  EXPECT_TRUE(lines.isEmpty());
}

}  // namespace
}  // namespace frambo
