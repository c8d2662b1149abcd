/*
 * Follows an offer through the life of the update service: found by a check, written to the
 * preferences, restored at the next start, dismissed, replaced or cleared. A start restores the
 * stored offer and then runs a check, so preferences, server reply and store recogniser have to be
 * prepared before startService() or restart(). A failed check leaves the restored state alone,
 * while an answer without an update clears it. Tests that look at restoring therefore make the
 * server fail first. The direct builds here run as build 34.
 */
#include "tests/app/app_ui_kit/update_check_fixture.h"

#include "toolkit/core/async.h"

#include <QDateTime>

namespace frambo {
namespace {

using testing::UpdateCheckTest;
using testing::await;
using namespace std::chrono_literals;

// The preference entries of a complete stored offer, together with a dismissed build of 7. That is
// low enough not to hide the offers used here, but differs from 0, so a cleared dismissal can be
// told from a kept one.
PreferenceValues storedOffer(qint64 build, PreferenceValues extra = {}) {
  PreferenceValues values{
      {QStringLiteral("update_check_found_version"), QStringLiteral("1.5")},
      {QStringLiteral("update_check_found_build"), build},
      {QStringLiteral("update_check_found_beta"), false},
      {QStringLiteral("update_check_found_page"), QStringLiteral("https://frambo.app/whats-new")},
      {QStringLiteral("update_check_found_notes"), QStringList{QStringLiteral("Plain")}},
      {QStringLiteral("update_check_found_notes_by_locale"), QStringLiteral(R"({"en":["English"]})")},
      {QStringLiteral("update_check_found_url"), QStringLiteral("https://dl.frambo.app/f.dmg")},
      {QStringLiteral("update_check_found_size"), qint64(9)},
      {QStringLiteral("update_check_offer_dismissed_build"), qint64(7)},
  };
  // Assignment lets a test replace an entry as well as add one.
  for (auto &[key, value] : extra) values[key] = value;
  return values;
}

// Restores are watched with a failing server, so that the start-up check
// leaves the restored offer in place.
TEST_F(UpdateCheckTest, TheStoredOfferIsRestoredOnlyWhenItStillFits) {
  // Whether this one key is present tells if the stored offer was kept or wiped.
  const QString build = QStringLiteral("update_check_found_build");
  // Shown and cleared are separate because an offer can be hidden and still kept. A beta offer
  // while beta offers are off stays in the preferences unseen, whereas build 34 on a running 34,
  // or a store offer in a direct build, is removed. A bad page does not cost the offer; the
  // download page takes its place.
  const struct {
    const char *name;
    PreferenceValues stored;
    bool shown;
    bool cleared;
    const char *page;
  } cases[] = {
      {"newer direct offer", storedOffer(41), true, false, "https://frambo.app/whats-new"},
      {"not newer than the running build", storedOffer(34), false, true, nullptr},
      {"beta while beta offers are off",
       storedOffer(41, {{QStringLiteral("update_check_found_beta"), true}}), false, false, nullptr},
      {"beta while beta offers are on",
       storedOffer(41, {{QStringLiteral("update_check_found_beta"), true},
                        {QStringLiteral("notify_beta_versions"), true}}),
       true, false, "https://frambo.app/whats-new"},
      {"a store offer in a direct build",
       storedOffer(41, {{QStringLiteral("update_check_found_store"), QStringLiteral("macAppStore")}}), false, true,
       nullptr},
      // A name of no store reads as a direct offer.
      {"an unknown store name",
       storedOffer(41, {{QStringLiteral("update_check_found_store"), QStringLiteral("someStore")}}), true, false,
       "https://frambo.app/whats-new"},
      {"a page without scheme",
       storedOffer(41, {{QStringLiteral("update_check_found_page"), QStringLiteral("frambo.app/x")}}), true, false,
       "https://frambo.app/download"},
      {"a script page and a local file",
       storedOffer(41, {{QStringLiteral("update_check_found_page"), QStringLiteral("javascript:alert(1)")},
                        {QStringLiteral("update_check_found_url"), QStringLiteral("file:///etc/passwd")}}),
       true, false, "https://frambo.app/download"},
  };
  server.route(QStringLiteral("/version.json"), {500, "down"});
  for (const auto &c : cases) {
    lines.clear();
    // The preferences have to be filled before restart(), since the stored offer is read at the
    // start.
    seed(c.stored);
    restart();
    const UpdateInfoPtr offer = UpdateCheck::available().value();
    EXPECT_EQ(offer != nullptr, c.shown) << c.name;
    EXPECT_EQ(!prefs->contains(build), c.cleared) << c.name;
    EXPECT_EQ(!prefs->contains(QStringLiteral("update_check_offer_dismissed_build")), c.cleared) << c.name;
    // The dismissal goes together with the offer it belonged to: 7 becomes 0 when the offer is
    // wiped and stays 7 when it is merely hidden.
    EXPECT_EQ(UpdateCheck::dismissedBuild().value(), c.cleared ? 0 : 7) << c.name;
    if (offer) {
      EXPECT_EQ(offer->page, QUrl(QString::fromLatin1(c.page))) << c.name;
      // No German notes are stored, so the English ones answer. Getting "Plain" here would mean
      // that the notes by language had not been read back.
      EXPECT_EQ(offer->notesFor(QStringLiteral("de")), QStringList{QStringLiteral("English")}) << c.name;
      EXPECT_FALSE(offer->isDebugOffer);
    }
    // Each row that shows an offer uses build 41, so the expected text can be fixed.
    const QString restored = offer ? QStringLiteral("41") : QStringLiteral("null");
    // value(0) gives an empty string when the line is missing, so that case fails as a mismatch
    // and not as an access out of range.
    EXPECT_EQ(linesStartingWith(QStringLiteral("[UpdateCheck] start:")).value(0),
              QStringLiteral("[UpdateCheck] start: build=34 includeBeta=%1 restored=%2 dismissed=%3")
                  .arg(UpdateCheck::includeBeta().value() ? QStringLiteral("true") : QStringLiteral("false"), restored)
                  .arg(c.cleared ? 0 : 7))
        << c.name;
  }
  // The last case: a stored address that is not https is dropped.
  EXPECT_FALSE(UpdateCheck::available().value()->url);
  // The unchanged offer once more, to check the fields that the table does not look at.
  seed(storedOffer(41));
  restart();
  const UpdateInfoPtr full = UpdateCheck::available().value();
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->version, QStringLiteral("1.5"));
  EXPECT_EQ(full->url, QUrl(QStringLiteral("https://dl.frambo.app/f.dmg")));
  EXPECT_EQ(full->size, 9);
  EXPECT_EQ(full->notes, QStringList{QStringLiteral("Plain")});
  EXPECT_FALSE(full->store);
}

TEST_F(UpdateCheckTest, NoUpdateClearsTheOfferAndTheDismissal) {
  // Build 41 is stored both as the offer and as dismissed, so the check that follows has two
  // things to clear.
  seed(storedOffer(41, {{QStringLiteral("update_check_offer_dismissed_build"), qint64(41)}}));
  startService();
  EXPECT_EQ(UpdateCheck::available().value(), nullptr);
  EXPECT_EQ(UpdateCheck::dismissedBuild().value(), 0);
  // All entries of the offer have to go. One left behind, such as a beta mark, could mix with the
  // fields of the next offer.
  for (const QString &key : prefs->keys()) EXPECT_FALSE(key.startsWith(QStringLiteral("update_check_found_"))) << key.toStdString();
  EXPECT_FALSE(prefs->contains(QStringLiteral("update_check_offer_dismissed_build")));

  // The same build 41 is found again and is offered. Had the earlier dismissal of 41 survived,
  // shouldOffer() would say no.
  server.serveJson(QStringLiteral("/version.json"), testing::kOffer41);
  EXPECT_EQ(await(UpdateCheck::checkNow()), UpdateCheckResult::found);
  EXPECT_TRUE(UpdateCheck::shouldOffer(*UpdateCheck::available().value()));
}

TEST_F(UpdateCheckTest, DismissingAnOfferHidesItAndEveryLowerBuild) {
  startService();
  auto offer = std::make_shared<UpdateInfo>();
  offer->build = 50;
  await(UpdateCheck::dismissOffer(offer));
  EXPECT_EQ(prefs->getInt(QStringLiteral("update_check_offer_dismissed_build")), 50);
  // The dismissal is a threshold and not a single build: 50 hides 49 and 50, and 51 is the first
  // to be offered again.
  for (const auto &[build, offered] : {std::pair{49, false}, {50, false}, {51, true}}) {
    UpdateInfo other;
    other.build = build;
    EXPECT_EQ(UpdateCheck::shouldOffer(other), offered) << build;
  }
  auto debug = std::make_shared<UpdateInfo>();
  // Build 20 lies far below the dismissed 50, yet it is offered, because a debug offer is not
  // measured against the dismissal.
  debug->build = 20;
  debug->isDebugOffer = true;
  EXPECT_TRUE(UpdateCheck::shouldOffer(*debug));
  await(UpdateCheck::dismissOffer(debug));
  // Dismissing the debug offer must not write its 20 over the 50, or real builds from 21 to 50
  // would come back.
  EXPECT_EQ(UpdateCheck::dismissedBuild().value(), 50);
  // The dismissal outlives a restart (whose check fails here, so that it
  // does not clear the dismissal with the offer).
  server.route(QStringLiteral("/version.json"), {500, "down"});
  restart();
  EXPECT_EQ(UpdateCheck::dismissedBuild().value(), 50);
}

// Addresses are stored in their encoded form: a decoded "a b" would not read
// back as an address at the next start.
TEST_F(UpdateCheckTest, AnOfferWithEscapedAddressesComesBackAfterARestart) {
  server.serveJson(QStringLiteral("/version.json"),
                   R"({"version":"1.4","build":41,"page":"https://frambo.app/whats%20new",
                       "artifacts":{"macos":{"url":"https://dl.frambo.app/f%20g.dmg","size":9}}})");
  startService();
  const UpdateInfoPtr found = UpdateCheck::available().value();
  ASSERT_NE(found, nullptr);
  ASSERT_TRUE(found->url.has_value());
  // The fully encoded form is compared because the default text form of a QUrl may show %20 as a
  // space, which would hide the difference this test is about.
  EXPECT_EQ(found->url->toString(QUrl::FullyEncoded), QStringLiteral("https://dl.frambo.app/f%20g.dmg"));
  server.route(QStringLiteral("/version.json"), {500, "down"});
  restart();
  const UpdateInfoPtr restored = UpdateCheck::available().value();
  ASSERT_NE(restored, nullptr);
  // The second start has no server answer to use, so both addresses can only be equal if their
  // stored text could be read as an address again.
  EXPECT_EQ(restored->page, found->page);
  EXPECT_EQ(restored->url, found->url);
}

TEST_F(UpdateCheckTest, TheDebugCheckMakesUpAnOfferOnlyWithoutARealOne) {
  startService();
  // A dismissed 40 lies above the made-up build 35 that follows, so the forced check has a
  // dismissal to clear.
  await(UpdateCheck::dismissOffer(std::make_shared<UpdateInfo>(UpdateInfo{.build = 40})));
  lines.clear();
  await(UpdateCheck::debugForceCheck());
  // The order matters: the real check runs first, and the fake is made only after it has reported
  // nothing newer.
  EXPECT_EQ(lines, (QStringList{QStringLiteral("[UpdateCheck] debug force check"),
                                QStringLiteral("[UpdateCheck] checked: up to date (current 34)"),
                                QStringLiteral("[UpdateCheck] no real update - injecting debug fake")}));
  const UpdateInfoPtr fake = UpdateCheck::available().value();
  ASSERT_NE(fake, nullptr);
  EXPECT_TRUE(fake->isDebugOffer);
  EXPECT_EQ(fake->version, QStringLiteral("test"));
  // One above the running 34, the smallest build that counts as newer.
  EXPECT_EQ(fake->build, 35);
  EXPECT_EQ(fake->page, config.downloadPage);
  EXPECT_EQ(fake->notes, (QStringList{QStringLiteral("Debug note one"), QStringLiteral("Debug note two")}));
  // The date is the local day of the fixture's clock, so the expectation is computed the same way
  // and holds in any time zone.
  EXPECT_EQ(fake->date, QDateTime::fromMSecsSinceEpoch(clock->wall).date().toString(QStringLiteral("yyyy-MM-dd")));
  EXPECT_EQ(UpdateCheck::dismissedBuild().value(), 0);
  EXPECT_FALSE(prefs->contains(QStringLiteral("update_check_offer_dismissed_build")));
  // The fake lives in memory only; a stored one could be restored at a later start and pass for a
  // real offer.
  EXPECT_FALSE(prefs->contains(QStringLiteral("update_check_found_build")));

  server.serveJson(QStringLiteral("/version.json"), testing::kOffer41);
  // With a real offer on the server the forced check shows that one, and the fake from before is
  // replaced.
  await(UpdateCheck::debugForceCheck());
  ASSERT_NE(UpdateCheck::available().value(), nullptr);
  EXPECT_FALSE(UpdateCheck::available().value()->isDebugOffer);
  EXPECT_EQ(UpdateCheck::available().value()->build, 41);
}

TEST_F(UpdateCheckTest, SwitchingBetaOffersTellsTheHostAndChecksAgain) {
  server.serveJson(QStringLiteral("/version.json"),
                   R"({"version":"1.4","build":41,"artifacts":{"macos":{}},
                       "beta":{"version":"1.5b","build":42,"artifacts":{"macos":{}}}})");
  startService();
  ASSERT_NE(UpdateCheck::available().value(), nullptr);
  // Both builds are newer than 34, but beta offers are off at first, so 41 is taken although 42 is
  // higher.
  EXPECT_EQ(UpdateCheck::available().value()->build, 41);

  await(UpdateCheck::setIncludeBeta(true));
  settle();
  EXPECT_EQ(prefs->getBool(QStringLiteral("notify_beta_versions")), true);
  // One request from the start and one from the switch.
  EXPECT_EQ(server.requestCount(), 2);
  ASSERT_NE(UpdateCheck::available().value(), nullptr);
  EXPECT_TRUE(UpdateCheck::available().value()->beta);
  EXPECT_EQ(UpdateCheck::available().value()->build, 42);

  // Switching off drops the beta offer at once, before the check answers.
  server.hold();
  // The result is kept and not awaited, because the held server cannot answer yet and waiting here
  // would not end.
  auto off = UpdateCheck::setIncludeBeta(false);
  // When the third request arrives the switch is under way but unanswered. The next two checks see
  // exactly this state between: no offer shown and none stored.
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount() == 3; }, 20000));
  EXPECT_EQ(UpdateCheck::available().value(), nullptr);
  EXPECT_FALSE(prefs->contains(QStringLiteral("update_check_found_build")));
  // The server has to be released before the await below, or the switch would never finish.
  server.release();
  await(std::move(off));
  ASSERT_NE(UpdateCheck::available().value(), nullptr);
  EXPECT_EQ(UpdateCheck::available().value()->build, 41);

  await(UpdateCheck::setIncludeBeta(false));  // unchanged: nothing happens
  EXPECT_EQ(server.requestCount(), 3);
  QList<ChannelValue> sent;
  for (const MethodCall &call : updater.callsOf(QStringLiteral("setBetaChannel"))) sent << call.arguments;
  // The first false comes from the start, which tells the host the current choice. The true and
  // the second false come from the two switches, and the repeated false added nothing.
  EXPECT_EQ(sent, (QList<ChannelValue>{false, true, false}));

  // A stable offer survives switching off until the check's answer.
  await(UpdateCheck::setIncludeBeta(true));
  settle();
  server.serveJson(QStringLiteral("/version.json"), R"({"version":"1.4","build":41,"artifacts":{"macos":{}}})");
  await(UpdateCheck::setIncludeBeta(false));
  EXPECT_EQ(UpdateCheck::available().value()->build, 41);
}

TEST_F(UpdateCheckTest, AStoreBuildAsksTheStoreAndOpensItsPage) {
  // Has to come before the start, which decides between the store and the manifest.
  setStoreBuildRecogniser([] { return true; });
  // The version text becomes the running build: 1.2 encodes to 1'000'200'000'000, and 1.3 from the
  // store to 1'000'300'000'000, which is higher.
  packageInfo->info.version = QStringLiteral("1.2");
  server.serveJson(QStringLiteral("/lookup"), R"({"results":[{"version":"1.3","releaseNotes":"Sharper"}]})");
  startService();
  EXPECT_TRUE(UpdateCheck::active().value());
  EXPECT_EQ(UpdateCheck::currentBuild(), 1'000'200'000'000);
  EXPECT_EQ(linesStartingWith(QStringLiteral("[UpdateCheck] ")),
            (QStringList{QStringLiteral("[UpdateCheck] start: store=macAppStore build=1000200000000 restored=null dismissed=0"),
                         QStringLiteral("[UpdateCheck] checked: update available 1.3 (1000300000000)")}));
  // The host's updater is left alone in a store build; even the beta choice that a direct start
  // sends is not passed on.
  EXPECT_TRUE(updater.calls().isEmpty());
  const UpdateInfoPtr offer = UpdateCheck::available().value();
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(offer->store, AppStoreKind::macAppStore);
  // The store name is kept with the offer. Without it the next start would read a direct offer.
  EXPECT_EQ(prefs->getString(QStringLiteral("update_check_found_store")), QStringLiteral("macAppStore"));

  // The store offer comes back after a restart, page and all.
  server.route(QStringLiteral("/lookup"), {500, "down"});
  lines.clear();
  restart();
  ASSERT_NE(UpdateCheck::available().value(), nullptr);
  EXPECT_EQ(UpdateCheck::available().value()->page, offer->page);
  EXPECT_EQ(lines.value(0),
            QStringLiteral("[UpdateCheck] start: store=macAppStore build=1000200000000 restored=1000300000000 dismissed=0"));

  // Store builds keep the beta choice and do nothing else with it.
  const int requests = server.requestCount();
  await(UpdateCheck::setIncludeBeta(true));
  EXPECT_EQ(prefs->getBool(QStringLiteral("notify_beta_versions")), true);
  EXPECT_EQ(server.requestCount(), requests);
  EXPECT_TRUE(updater.calls().isEmpty());

  lines.clear();
  await(UpdateCheck::openStoreUpdate(UpdateCheck::available().value()));
  EXPECT_EQ(lines, QStringList{QStringLiteral("[UpdateCheck] open store update: macAppStore 1.3")});
  EXPECT_EQ(launcher->launched, QList<QUrl>{offer->page});

  // A store version without digits is logged and counts as a successful check.
  server.serveJson(QStringLiteral("/lookup"), R"({"results":[{"version":"next"}]})");
  lines.clear();
  EXPECT_EQ(await(UpdateCheck::checkNow()), UpdateCheckResult::upToDate);
  // The provider logs its line without a prefix; the service puts "[UpdateCheck]" in front.
  // Version "next" yields no number, so there is nothing to offer and the check ends as up to
  // date.
  EXPECT_EQ(lines, (QStringList{QStringLiteral("[UpdateCheck] App Store version \"next\" is not numeric - cannot "
                                               "compare, no offer (fix the version field in App Store Connect)"),
                                QStringLiteral("[UpdateCheck] checked: up to date (current 1000200000000)")}));
}

TEST_F(UpdateCheckTest, AStoreBuildWhoseVersionCannotBeReadStaysOff) {
  setStoreBuildRecogniser([] { return true; });
  // Without package information there is no running version, so a store version would have nothing
  // to be compared with.
  packageInfo->failing = true;
  startService();
  // The whole log is compared: after this failure the service writes no start line and runs no
  // check.
  EXPECT_EQ(lines, QStringList{QStringLiteral("[UpdateCheck] store currentBuild failed: Bad state: no bundle information")});
  EXPECT_FALSE(UpdateCheck::active().value());
  // While the service is inactive a check answers failed without asking the store, which the
  // request count at the end confirms.
  EXPECT_EQ(await(UpdateCheck::checkNow()), UpdateCheckResult::failed);
  // Opening the store page is ignored too, whatever offer is passed in.
  await(UpdateCheck::openStoreUpdate(std::make_shared<UpdateInfo>()));
  EXPECT_TRUE(launcher->launched.isEmpty());
  EXPECT_EQ(server.requestCount(), 0);
}

}  // namespace
}  // namespace frambo
