/*
 * Checks where accepting an update offer leads: to the host's own updater or to a page opened
 * through the launcher. The outcome is read from the calls on the fake channel, the launched URLs
 * and the logged lines. The direct cases share the fixture's recordings, so these are emptied
 * before each row; the store case takes its offer from a check against the fixture's server.
 */
#include "app/app_ui_kit/update/update_start.h"
#include "tests/app/app_ui_kit/update_check_fixture.h"

namespace frambo {
namespace {

using testing::FakeHostChannel;
using testing::UpdateCheckTest;
using testing::await;

UpdateInfoPtr directOffer() {
  auto info = std::make_shared<UpdateInfo>();
  info->version = QStringLiteral("1.4.0");
  info->build = 41;
  info->page = QUrl(QStringLiteral("https://frambo.app/download"));
  return info;
}

TEST_F(UpdateCheckTest, AcceptingADirectOfferUsesTheHostUpdaterOrOpensThePage) {
  using Reply = FakeHostChannel::Reply;
  const struct {
    const char *name;
    Reply available;
    // Empty when checkForUpdates must not be called at all.
    std::optional<Reply> check;
    bool opensPage;
    const char *logged;
  } cases[] = {
      {"no updater", Reply::of(false), std::nullopt, true, nullptr},
      {"no handler", Reply::notImplemented(), std::nullopt, true, nullptr},
      {"updater", Reply::of(true), Reply::of(nullptr), false, nullptr},
      {"updater refuses", Reply::of(true), Reply::error(QStringLiteral("unavailable"), QStringLiteral("not now")), true,
       "[Installer] checkForUpdates failed: unavailable not now"},
  };
  for (const auto &c : cases) {
    UpdateInstallerMacos::resetForTesting();
    // Without this the second row would find two pages, its own and that of the first.
    launcher->launched.clear();
    lines.clear();
    FakeHostChannel host(QStringLiteral("app_ui_kit/updater"));
    host.always(QStringLiteral("isAvailable"), c.available);
    if (c.check) host.always(QStringLiteral("checkForUpdates"), *c.check);
    // Depends on isAvailable alone, so it is true even for the updater that later refuses and
    // falls back to the page.
    EXPECT_EQ(await(installsInApp(directOffer())), c.available.value == ChannelValue(true)) << c.name;
    await(startUpdate(directOffer()));
    EXPECT_EQ(host.callsOf(QStringLiteral("checkForUpdates")).size(), c.check ? 1 : 0) << c.name;
    EXPECT_EQ(launcher->launched, c.opensPage ? QList<QUrl>{directOffer()->page} : QList<QUrl>{}) << c.name;
    EXPECT_EQ(lines, c.logged ? QStringList{QString::fromLatin1(c.logged)} : QStringList{}) << c.name;
  }
}

TEST_F(UpdateCheckTest, AcceptingAStoreOfferOpensTheStore) {
  setStoreBuildRecogniser([] { return true; });
  // Older than the 1.3 served below, so the check has something to offer.
  packageInfo->info.version = QStringLiteral("1.2");
  server.serveJson(QStringLiteral("/lookup"), R"({"results":[{"version":"1.3"}]})");
  startService();
  const UpdateInfoPtr offer = UpdateCheck::available().value();
  ASSERT_NE(offer, nullptr);
  EXPECT_FALSE(await(installsInApp(offer)));
  await(startUpdate(offer));
  EXPECT_EQ(launcher->launched, QList<QUrl>{offer->page});
  EXPECT_EQ(offer->page.scheme(), config.storeIds.appScheme);
  // Covers both calls above: neither asking about the offer nor accepting it touches the updater
  // channel.
  EXPECT_TRUE(updater.calls().isEmpty());
}

}  // namespace
}  // namespace frambo
