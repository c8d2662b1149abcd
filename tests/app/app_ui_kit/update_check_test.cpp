/*
 * Checks when the update service sends a request, what it makes of the answer and what it keeps. A
 * test gives the loopback server a body, starts the service, moves the fake clock and fires a
 * trigger; the request count then tells whether the trigger got through. Use of the program and a
 * return to the foreground are subject to throttling, checkNow() is not. Log lines are compared
 * word for word, so rewording a message means changing the tests too.
 */
#include "tests/app/app_ui_kit/update_check_fixture.h"

#include "app/app_ui_kit/update/update_manifest.h"
#include "toolkit/core/async.h"

namespace frambo {
namespace {

using testing::LoopbackHttpServer;
using testing::UpdateCheckTest;
using testing::await;
using namespace std::chrono_literals;

// 24 * 60 * 60 * 1000. Milliseconds match the unit of the stored success time, so the count can be
// added to it directly.
constexpr auto kDay = std::chrono::milliseconds(86'400'000);

TEST_F(UpdateCheckTest, FirstStartChecksAtOnceAndStoresTheOffer) {
  // The service checks as soon as it starts, so the manifest has to be in place beforehand.
  server.serveJson(QStringLiteral("/version.json"), testing::kOffer41);
  startService();
  EXPECT_TRUE(UpdateCheck::active().value());
  // The whole list is compared, so an extra line with this prefix fails the test as well.
  EXPECT_EQ(linesStartingWith(QStringLiteral("[UpdateCheck] ")),
            (QStringList{QStringLiteral("[UpdateCheck] start: build=34 includeBeta=false restored=null dismissed=0"),
                         QStringLiteral("[UpdateCheck] checked: update available 1.4.0 (41)")}));
  EXPECT_EQ(server.requestCount(), 1);
  const auto beta = updater.callsOf(QStringLiteral("setBetaChannel"));
  // The host updater is told the channel exactly once, even though the setting is the plain
  // default.
  ASSERT_EQ(beta.size(), 1);
  EXPECT_EQ(beta[0].arguments, ChannelValue(false));

  const UpdateInfoPtr offer = UpdateCheck::available().value();
  ASSERT_NE(offer, nullptr);
  EXPECT_EQ(offer->build, 41);
  EXPECT_EQ(prefs->getString(QStringLiteral("update_check_found_version")), QStringLiteral("1.4.0"));
  EXPECT_EQ(prefs->getInt(QStringLiteral("update_check_found_build")), 41);
  EXPECT_EQ(prefs->getBool(QStringLiteral("update_check_found_beta")), false);
  // The manifest names no page, so the stored one comes from the configured download page.
  EXPECT_EQ(prefs->getString(QStringLiteral("update_check_found_page")), QStringLiteral("https://frambo.app/download"));
  EXPECT_EQ(prefs->getStringList(QStringLiteral("update_check_found_notes")), QStringList{QStringLiteral("Faster")});
  EXPECT_EQ(decodeNotesByLocale(prefs->getString(QStringLiteral("update_check_found_notes_by_locale"))),
            (NotesByLocale{{QStringLiteral("ru"), {QStringLiteral("Быстрее")}}}));
  EXPECT_EQ(prefs->getString(QStringLiteral("update_check_found_date")), QStringLiteral("2026-03-07"));
  EXPECT_EQ(prefs->getString(QStringLiteral("update_check_found_url")), QStringLiteral("https://dl.frambo.app/f.dmg"));
  EXPECT_EQ(prefs->getInt(QStringLiteral("update_check_found_size")), 9);
  EXPECT_TRUE(prefs->contains(QStringLiteral("update_check_found_sha256")));
  // A value the offer does not have leaves its key out altogether, rather than storing it empty.
  EXPECT_FALSE(prefs->contains(QStringLiteral("update_check_found_store")));
  // The fake clock has not moved since the check, so the stored time can be compared for equality.
  EXPECT_EQ(prefs->getInt(QStringLiteral("update_check_last_success_ms")), clock->wall);
}

// The version comes from the network: place markers in it stay as they are.
TEST_F(UpdateCheckTest, TheLoggedVersionIsNeverAFormatString) {
  // These are markers of QString::arg(). Filling "%1 (%2)" step by step with "%2 beta" and then 41
  // would give "41 beta (41)" in place of the version.
  for (const char *version : {"2.0 %1", "%2 beta", "%L1%3"}) {
    lines.clear();
    QByteArray manifest = testing::kOffer41;
    // Only the version text changes. The build stays 41, so every pass still finds an update and
    // logs it.
    manifest.replace(R"("version":"1.4.0")", QByteArray(R"("version":")") + version + '"');
    server.serveJson(QStringLiteral("/version.json"), manifest);
    clock->advance(2 * kDay);  // past the daily throttle of the last run's check
    restart();
    EXPECT_EQ(linesStartingWith(QStringLiteral("[UpdateCheck] checked: ")),
              QStringList{QStringLiteral("[UpdateCheck] checked: update available ") + QString::fromUtf8(version) +
                          QStringLiteral(" (41)")})
        << version;
  }
}

TEST_F(UpdateCheckTest, TheRunningBuildComesFromTheApplicationInformation) {
  // Set apart from 34 and 36 so that the fallback can be told from a number that was really read.
  config.fallbackBuild = 30;
  const struct {
    const char *buildNumber;
    bool failing;
    qint64 expected;
  } cases[] = {{"36", false, 36}, {"36b", false, 30}, {"36", true, 30}};
  for (const auto &c : cases) {
    lines.clear();
    packageInfo->info.buildNumber = QString::fromLatin1(c.buildNumber);
    packageInfo->failing = c.failing;
    // The build number is read at the start of the service, so each case needs a new run.
    restart();
    EXPECT_EQ(UpdateCheck::currentBuild(), c.expected) << c.buildNumber;
    EXPECT_EQ(linesStartingWith(QStringLiteral("[UpdateCheck] start: ")),
              QStringList{QStringLiteral("[UpdateCheck] start: build=%1 includeBeta=false restored=null dismissed=0")
                              .arg(c.expected)});
    // Only a failing source is reported; an unreadable number falls back silently.
    EXPECT_EQ(linesStartingWith(QStringLiteral("[UpdateCheck] application information")).size(), c.failing ? 1 : 0);
  }
  // The lines are cleared for each case and the last one fails, so the first line left is its
  // report, written ahead of the start line.
  EXPECT_EQ(lines.first(),
            QStringLiteral("[UpdateCheck] application information (package info) failed: Bad state: no bundle information"));
}

TEST_F(UpdateCheckTest, StartBeforeConfigureStaysOffAndMayBeRepeated) {
  await(UpdateCheck::start());
  EXPECT_EQ(lines, QStringList{QStringLiteral("[UpdateCheck] start без configure - проверка выключена")});
  EXPECT_FALSE(UpdateCheck::active().value());
  // A manual check without a configuration answers at once with a failure and sends nothing.
  EXPECT_EQ(await(UpdateCheck::checkNow()), UpdateCheckResult::failed);
  used();
  EXPECT_EQ(server.requestCount(), 0);
  // The early start must not count as done, or this one would be skipped and the service would
  // stay off.
  startService();
  EXPECT_TRUE(UpdateCheck::active().value());
  EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(UpdateCheckTest, OneAutomaticCheckADayAfterASuccess) {
  startService();
  // 60 s is longer than the short pause between attempts, which 45 s already satisfies in the
  // retry test. What holds the next trigger back is therefore the daily limit.
  advance(60s);
  used();
  EXPECT_EQ(server.requestCount(), 1);
  // Within the run the day is measured on the monotonic clock: a wall
  // clock moved forward does not bring the next check closer.
  clock->wall += 3 * kDay.count();
  used();
  EXPECT_EQ(server.requestCount(), 1);
  advance(kDay);
  used();
  EXPECT_EQ(server.requestCount(), 2);

  // A restart checks at once, then the stored time holds the unforced triggers.
  restart();
  EXPECT_EQ(server.requestCount(), 3);
  advance(60s);
  used();
  EXPECT_EQ(server.requestCount(), 3);
}

TEST_F(UpdateCheckTest, AFailingNetworkIsRetriedThreeTimes45SecondsApart) {
  server.route(QStringLiteral("/version.json"), {500, "oops"});
  startService();
  // The counts add up as one check at the start and retries after 45, 90 and 135 s, four in all.
  EXPECT_EQ(server.requestCount(), 1);
  EXPECT_EQ(linesStartingWith(QStringLiteral("[UpdateCheck] check failed")),
            QStringList{QStringLiteral("[UpdateCheck] check failed: HTTP 500 (%1)").arg(config.manifestUrl.toString())});
  EXPECT_EQ(clock->pendingTimers(), 1);

  // 30 s later a trigger is throttled and the pending retry stays.
  advance(30s);
  used();
  EXPECT_EQ(server.requestCount(), 1);
  EXPECT_EQ(clock->pendingTimers(), 1);

  // 30 + 15 s completes the first 45. The throttled trigger in between has neither moved nor
  // doubled the pending retry.
  advance(15s);
  EXPECT_EQ(server.requestCount(), 2);
  // The next retry is scheduled only when the previous attempt has ended, so the clock moves in
  // two steps, with a wait for the answer after each.
  advance(45s);
  advance(45s);
  EXPECT_EQ(server.requestCount(), 4);
  EXPECT_EQ(clock->pendingTimers(), 0);
  advance(45s);
  EXPECT_EQ(server.requestCount(), 4);

  // Later triggers still check, but schedule no retry.
  used();
  EXPECT_EQ(server.requestCount(), 5);
  EXPECT_EQ(clock->pendingTimers(), 0);

  // A success gives three retries back.
  server.serveJson(QStringLiteral("/version.json"), testing::kUpToDate);
  // Moves past the short pause between attempts, so that the trigger is let through and the
  // success can be recorded.
  advance(45s);
  used();
  EXPECT_EQ(server.requestCount(), 6);
  server.route(QStringLiteral("/version.json"), {500, "oops"});
  advance(kDay);
  used();
  EXPECT_EQ(server.requestCount(), 7);
  // One pending timer after a new failure shows that retries are available again.
  EXPECT_EQ(clock->pendingTimers(), 1);
}

TEST_F(UpdateCheckTest, AStoredSuccessInTheFutureDoesNotHoldChecksOff) {
  // One hour ago is an ordinary recent success and must hold the check back. Ten days ahead cannot
  // be true and must not, as it would otherwise block checks for all that time.
  for (const qint64 offset : {qint64(-3'600'000), qint64(10 * kDay.count())}) {
    seed({{QStringLiteral("update_check_last_success_ms"), clock->wall + offset}});
    // The check at the start has to fail, because a success would overwrite the seeded time.
    server.route(QStringLiteral("/version.json"), {500, "oops"});
    restart();
    // Uses up all three retries, so a request counted later can only come from the trigger.
    for (int retry = 0; retry < 3; ++retry) advance(45s);
    ASSERT_EQ(clock->pendingTimers(), 0);
    const int before = server.requestCount();
    server.serveJson(QStringLiteral("/version.json"), testing::kUpToDate);
    advance(45s);
    used();
    EXPECT_EQ(server.requestCount() - before, offset > 0 ? 1 : 0) << offset;
  }
}

TEST_F(UpdateCheckTest, ManualCheckAnswers) {
  server.serveJson(QStringLiteral("/version.json"), testing::kOffer41);
  startService();
  const UpdateInfoPtr offer = UpdateCheck::available().value();
  ASSERT_NE(offer, nullptr);

  const struct {
    const char *name;
    LoopbackHttpServer::Response response;
    const char *logged;
  } failures[] = {
      {"status", {503, "{}"}, "HTTP 503 ("},
      {"not UTF-8", {200, QByteArray("\xff\xfe{}", 4)}, "body is not valid UTF-8 ("},
      {"an error page", {200, "<html><title>Bad gateway</title></html>"}, "Format error: manifest is not a JSON object"},
      {"too large", {200, QByteArray(2 << 20, ' ')}, "body larger than 1048576 bytes ("},
  };
  for (const auto &f : failures) {
    lines.clear();
    server.route(QStringLiteral("/version.json"), f.response);
    EXPECT_EQ(await(UpdateCheck::checkNow()), UpdateCheckResult::failed) << f.name;
    // The same object is expected, not just an equal one: a failed check must not touch the offer
    // already found.
    EXPECT_EQ(UpdateCheck::available().value(), offer) << f.name;
    EXPECT_EQ(prefs->getInt(QStringLiteral("update_check_found_build")), 41) << f.name;
    const QStringList failed = linesStartingWith(QStringLiteral("[UpdateCheck] check failed: "));
    ASSERT_EQ(failed.size(), 1) << f.name;
    EXPECT_TRUE(failed[0].startsWith(QStringLiteral("[UpdateCheck] check failed: ") + QString::fromLatin1(f.logged)))
        << failed[0].toStdString();
  }
  // A manual check schedules no retry.
  EXPECT_EQ(clock->pendingTimers(), 0);

  // A usable manifest without a newer entry is "up to date" and clears the offer.
  server.serveJson(QStringLiteral("/version.json"), R"({"version":"0.9","build":12,"macos":{}})");
  EXPECT_EQ(await(UpdateCheck::checkNow()), UpdateCheckResult::upToDate);
  EXPECT_EQ(UpdateCheck::available().value(), nullptr);
  EXPECT_FALSE(prefs->contains(QStringLiteral("update_check_found_build")));

  server.serveJson(QStringLiteral("/version.json"), testing::kOffer41);
  EXPECT_EQ(await(UpdateCheck::checkNow()), UpdateCheckResult::found);
  // Every successful check makes a new offer, so listeners hear of it again.
  const UpdateInfoPtr again = UpdateCheck::available().value();
  EXPECT_NE(again, nullptr);
  // The pointers are compared because the content is the same as before. A listener that looks for
  // a changed value would miss an offer that was reused.
  EXPECT_NE(again, offer);
}

TEST_F(UpdateCheckTest, AManualCheckWaitsForTheAutomaticOneInFlight) {
  startService();
  advance(kDay + 1s);
  server.serveJson(QStringLiteral("/version.json"), testing::kOffer41);
  // The server keeps its answer back, which holds the check in flight for as long as the test
  // needs.
  server.hold();
  // Waiting for this call here would never end, as the answer comes only after release().
  detach(UpdateCheck::onUsed());
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount() == 2; }, 20000));
  auto first = UpdateCheck::checkNow();
  auto second = UpdateCheck::checkNow();
  // Gives a wrongly sent extra request time to reach the server before the count is read.
  QTest::qWait(50);
  EXPECT_EQ(server.requestCount(), 2);
  server.release();
  EXPECT_EQ(await(std::move(first)), UpdateCheckResult::found);
  // Both manual callers receive the result of the one automatic check, so the count stays at 2.
  EXPECT_EQ(await(std::move(second)), UpdateCheckResult::found);
  EXPECT_EQ(server.requestCount(), 2);

  // A second manual check while a manual one runs fails at once.
  server.hold();
  auto manual = UpdateCheck::checkNow();
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.requestCount() == 3; }, 20000));
  // This can be awaited while the server still holds the answer, because the refusal does not
  // depend on the running check.
  EXPECT_EQ(await(UpdateCheck::checkNow()), UpdateCheckResult::failed);
  server.release();
  EXPECT_EQ(await(std::move(manual)), UpdateCheckResult::found);
  EXPECT_EQ(server.requestCount(), 3);
}

TEST_F(UpdateCheckTest, ComingBackToTheForegroundIsAnUnforcedTrigger) {
  AppLifecycle &lifecycle = AppLifecycle::instance();
  // The lifecycle object is shared by the whole process. Setting it to inactive first makes the
  // later switch to resumed a real change.
  lifecycle.setState(LifecycleState::inactive);
  startService();
  advance(60s);
  lifecycle.setState(LifecycleState::resumed);
  settle();
  EXPECT_EQ(server.requestCount(), 1);
  advance(kDay);
  // A day has passed, so a check would be allowed, but leaving the foreground by either state must
  // not set one off.
  lifecycle.setState(LifecycleState::hidden);
  lifecycle.setState(LifecycleState::inactive);
  settle();
  EXPECT_EQ(server.requestCount(), 1);
  lifecycle.setState(LifecycleState::resumed);
  settle();
  EXPECT_EQ(server.requestCount(), 2);
}

}  // namespace
}  // namespace frambo
