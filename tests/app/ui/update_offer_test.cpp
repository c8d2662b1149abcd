// The update offer flow: how an offer is worded, what answering it does,
// how the main shell hands it over and the Settings tab's row.
#include "app/app_ui_kit/update/store_update.h"
#include "app/app_ui_kit/update_sheet.h"
#include "app/services/app_notifications.h"
#include "app/ui/settings_screen.h"
#include "app/ui/update_offer_details.h"
#include "tests/app/ui/about_fixture.h"

#include <QAbstractButton>

namespace frambo {
namespace {

using testing::AboutTest;
using testing::FakeHostChannel;
using testing::await;
using Reply = FakeHostChannel::Reply;

// Every call builds a new object, so a test can alter its own copy while a later offer() still
// gives the plain build 40. No date, beta flag or store is set here; the tests that need one add
// it.
std::shared_ptr<UpdateInfo> offer(qint64 build = 40) {
  auto info = std::make_shared<UpdateInfo>();
  info->version = QStringLiteral("1.4.0");
  info->build = build;
  info->page = QUrl(QStringLiteral("https://frambo.app/download"));
  info->notes = {QStringLiteral("Faster")};
  return info;
}

// The store offer still carries build 40 from offer(), yet its text is just "1.5". So it is the
// store kind that drops the build number, not a missing build.
TEST_F(AboutTest, VersionTextNamesBuildAndBetaAndAStoreOfferByItsVersion) {
  auto beta = offer();
  beta->beta = true;
  auto store = offer();
  store->store = AppStoreKind::macAppStore;
  store->version = QStringLiteral("1.5");
  EXPECT_EQ(updateVersionText(*offer()), QStringLiteral("1.4.0 (40)"));
  EXPECT_EQ(updateVersionText(*beta), QString::fromUtf8("1.4.0 (40) · Beta"));
  EXPECT_EQ(updateVersionText(*store), QStringLiteral("1.5"));
}

TEST_F(AboutTest, ReleaseLineIsTheLongDateOfTheLanguage) {
  // The table holds the bare date; the label around it is taken from the installed language, so a
  // failure here points at the date format and not at a translation. Arabic and Persian also
  // expect their own digits.
  const struct {
    const char *language;
    const char *date;
  } cases[] = {
      {"en", "March 7, 2025"},        {"ru", "7 марта 2025 г."},    {"kk", "2025 ж. 7 наурыз"},
      {"hy", "7 մարտի, 2025 թ."},     {"ka", "7 მარტი, 2025"},      {"el", "7 Μαρτίου 2025"},
      {"he", "7 במרץ 2025"},          {"ar", "٧ مارس ٢٠٢٥"},        {"fa", "۷ مارس ۲۰۲۵"},
      {"th", "7 มีนาคม ค.ศ. 2025"},   {"ko", "2025년 3월 7일"},
  };
  auto info = offer();
  info->date = QStringLiteral("2025-03-07");
  for (const auto &c : cases) {
    // The language is process-wide, so the strings are fetched after each install and not once
    // before the loop.
    installAppLocalizations(QString::fromLatin1(c.language), {});
    const AppLocalizations &l = AppLocalizations::of();
    EXPECT_EQ(updateReleasedOnText(*info), l.releasedOnLabel(QString::fromUtf8(c.date))) << c.language;
  }
  // The loop leaves Korean installed; the English literals below need this switch back.
  installAppLocalizations(QStringLiteral("en"), {});
  EXPECT_EQ(updateReleasedOnText(*info), QStringLiteral("Released March 7, 2025"));
  // Noon UTC is the same day in every time zone.
  info->date = QStringLiteral("2025-03-07T12:00:00Z");
  EXPECT_EQ(updateReleasedOnText(*info), QStringLiteral("Released March 7, 2025"));
  // Text that is no date is shown as it came, behind the same label.
  info->date = QStringLiteral("early spring");
  EXPECT_EQ(updateReleasedOnText(*info), QStringLiteral("Released early spring"));
  // Without a date there is no line at all, not a label with nothing after it.
  info->date.reset();
  EXPECT_EQ(updateReleasedOnText(*info), std::nullopt);
}

TEST_F(AboutTest, ActionLabelFollowsWhereTheUpdateComesFrom) {
  const AppLocalizations &l = AppLocalizations::of();
  auto store = offer();
  store->store = AppStoreKind::macAppStore;
  // The second argument says whether the host's updater can install the build: true words the
  // button as an install, false as a download. A store offer names its store instead.
  EXPECT_EQ(updateOfferTexts(*store, false).action, l.updateInStoreAction(appStoreKindLabel(AppStoreKind::macAppStore)));
  EXPECT_EQ(updateOfferTexts(*offer(), true).action, l.updateInstallAction());
  EXPECT_EQ(updateOfferTexts(*offer(), false).action, l.downloadLabel());
  const UpdateOfferTexts texts = updateOfferTexts(*offer(), false);
  EXPECT_EQ(texts.title, l.updateAvailableLabel());
  EXPECT_EQ(texts.version, QStringLiteral("1.4.0 (40)"));
  EXPECT_EQ(texts.whatsNew, l.whatsNewLabel());
}

// Answering the sheet either way dismisses the build; only the action
// goes on to the host's updater or the download page.
TEST_F(AboutTest, AnsweringTheSheetDismissesTheBuildAndTheActionInstalls) {
  // opensPage and updaterChecks are never both set: a taken offer goes either to the page or to
  // the updater, and a closed one to neither.
  const struct {
    const char *name;
    const char *button;
    bool updater;
    bool opensPage;
    int updaterChecks;
  } cases[] = {
      {"closed", "sheetClose", false, false, 0},
      {"download", "updateAction", false, true, 0},
      {"host updater", "updateAction", true, false, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    UpdateInstallerMacos::resetForTesting();
    // The launcher keeps its list between passes. The download pass leaves a page in it that the
    // host updater pass must not find.
    launcher->launched.clear();
    FakeHostChannel installer(QStringLiteral("app_ui_kit/updater"));
    installer.always(QStringLiteral("isAvailable"), Reply::of(c.updater))
        .always(QStringLiteral("checkForUpdates"), Reply::of(nullptr));
    startService();
    // The pass before left 40 here. Without going back to 0, the check for 40 below would hold
    // even if this answer dismissed nothing.
    UpdateCheck::dismissedBuild().setValue(0);
    // The flow stays open until the sheet is answered, so it is kept and awaited only after the
    // click. Awaiting it here would wait for an answer nobody gives.
    auto flow = offerUpdate(&host(), offer());
    QWidget *sheet = waitForSheet("updateOfferSheet");
    ASSERT_NE(sheet, nullptr);
    const QString action = c.updater ? AppLocalizations::of().updateInstallAction() : AppLocalizations::of().downloadLabel();
    EXPECT_EQ(sheet->findChild<QAbstractButton *>(QStringLiteral("updateAction"))->text(), action);
    auto *button = sheet->findChild<QAbstractButton *>(QString::fromLatin1(c.button));
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    await(std::move(flow));
    // The dismissal has to show in three places: the live value, the stored preference that
    // outlasts the run, and the policy that decides on the next offer.
    EXPECT_EQ(UpdateCheck::dismissedBuild().value(), 40);
    EXPECT_EQ(prefs->getInt(QStringLiteral("update_check_offer_dismissed_build")), 40);
    EXPECT_FALSE(UpdateCheck::shouldOffer(*offer()));
    EXPECT_EQ(launcher->launched, c.opensPage ? QList<QUrl>{offer()->page} : QList<QUrl>{});
    EXPECT_EQ(installer.callsOf(QStringLiteral("checkForUpdates")).size(), c.updaterChecks);
    // The next pass looks for a sheet of the same name, so this one must be gone before the loop
    // goes round.
    ASSERT_TRUE(waitNoRoutes());
  }
}

TEST_F(AboutTest, AnOfferWhosePageWentAwayBeforeItsSheetStaysOnOffer) {
  startService();
  auto *page = new QWidget(&host());
  page->show();
  // The flow first asks the host whether it installs in place; the page
  // goes while that answer is on its way.
  auto flow = offerUpdate(page, offer());
  // The delete comes right after the call, with no event processing between, so the flow finds the
  // page gone when it resumes.
  delete page;
  await(std::move(flow));
  EXPECT_TRUE(routes().isEmpty());
  EXPECT_EQ(UpdateCheck::dismissedBuild().value(), 0);
  // Checks that the key is absent, which reading it as a number could not tell from a stored 0.
  EXPECT_FALSE(prefs->contains(QStringLiteral("update_check_offer_dismissed_build")));
  EXPECT_TRUE(UpdateCheck::shouldOffer(*offer()));
  EXPECT_TRUE(launcher->launched.isEmpty());
}

TEST_F(AboutTest, HiddenWindowIsToldOnceByNotificationInTheFlowsWords) {
  FakeHostChannel notifications(AppNotifications::channelName);
  notifications.always(QStringLiteral("show"), Reply::of(true));
  AppNotifications::resetForTests();
  startService();
  MainShell shell({});
  show(&shell);
  UpdateCheck::available().setValue(offer());
  // The recorded build marks the end of the announcement. The show call must have been made by
  // then, as the next lines count it without waiting.
  ASSERT_TRUE(QTest::qWaitFor([&] { return AppSettings::instance().notifiedUpdateBuild().value() == 40; }, 10000));
  const QList<MethodCall> shown = notifications.callsOf(QStringLiteral("show"));
  ASSERT_EQ(shown.size(), 1);
  const ChannelValue::Map *args = shown.first().arguments.asMap();
  ASSERT_NE(args, nullptr);
  EXPECT_EQ(args->value(QStringLiteral("body")).asString(),
            QStringLiteral("Frambo 1.4.0 (40) is ready. Click to see what's new and install."));
  EXPECT_EQ(args->value(QStringLiteral("title")).asString(), AppLocalizations::of().updateAvailableLabel());
  // The "true" at the end is the reply the fake channel gives to show.
  EXPECT_TRUE(lines.contains(QStringLiteral("[Update] notify 1.4.0 (40) -> true")));
  EXPECT_EQ(prefs->getInt(QStringLiteral("update_notified_build")), 40);
  // A hidden window gets the notification instead of the sheet, not both.
  EXPECT_TRUE(routes().isEmpty());
  // A beta offer is announced with its label.
  auto beta = offer(41);
  // The build goes up to 41 so that the wait below can tell this announcement from the one already
  // recorded for 40.
  beta->beta = true;
  UpdateCheck::available().setValue(beta);
  ASSERT_TRUE(QTest::qWaitFor([&] { return AppSettings::instance().notifiedUpdateBuild().value() == 41; }, 10000));
  // The fake keeps every call, so the count is two over the whole test and the beta's call is the
  // last.
  ASSERT_EQ(notifications.callsOf(QStringLiteral("show")).size(), 2);
  EXPECT_EQ(notifications.callsOf(QStringLiteral("show")).last().arguments.asMap()->value(QStringLiteral("body")).asString(),
            QString::fromUtf8("Frambo 1.4.0 (41) · Beta is ready. Click to see what's new and install."));
}

TEST_F(AboutTest, FocusedWindowShowsTheSheetOnceAndTheSettingsRowOffersItAgain) {
  // Both flags are set before the shell exists, so the offer meets a window in use and becomes a
  // sheet, where the hidden window above got a notification.
  windowManager->visible = true;
  windowManager->focused = true;
  startService();
  MainShell shell({});
  show(&shell);
  QTest::qWait(20);
  UpdateCheck::available().setValue(offer());
  QWidget *sheet = waitForSheet("updateOfferSheet");
  ASSERT_NE(sheet, nullptr);
  auto *close = sheet->findChild<QAbstractButton *>(QStringLiteral("sheetClose"));
  QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
  ASSERT_TRUE(waitNoRoutes());
  // An empty route list does not yet mean that the shell is done with the offer, so its own flag
  // is awaited as well before the result is read.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shell.offering(); }, 5000));
  EXPECT_EQ(UpdateCheck::dismissedBuild().value(), 40);
  // The policy offers a dismissed build no more.
  shell.selectTab(1);
  // Focus coming back gives the shell another occasion to offer. That no sheet opens cannot be
  // waited for, so the test allows 100 ms for a wrong one to appear.
  windowManager->setFocused(true);
  QTest::qWait(100);
  EXPECT_TRUE(routes().isEmpty());
  // The Settings tab still shows the offer, in the flow's words, and opens it.
  SettingsScreen *settings = shell.settingsScreen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return settings->findChild<UpdateAvailableRow *>() != nullptr; }, 5000));
  auto *row = settings->findChild<UpdateAvailableRow *>();
  EXPECT_EQ(row->row()->options().subtitle, QStringLiteral("1.4.0 (40)"));
  // Calls the row's handler directly, so this step depends on neither the row's position nor its
  // scrolling into view.
  row->row()->options().onTap();
  QWidget *again = waitForSheet("updateOfferSheet");
  ASSERT_NE(again, nullptr);
  // Taking it this time opens the download page, the flow's last step.
  auto *action = again->findChild<QAbstractButton *>(QStringLiteral("updateAction"));
  QTest::mouseClick(action, Qt::LeftButton, {}, action->rect().center());
  // This flow was started by the row, so the test holds no task to await and polls for its outcome
  // instead.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !launcher->launched.isEmpty(); }, 10000));
  EXPECT_EQ(launcher->launched, QList<QUrl>{offer()->page});
}

}  // namespace
}  // namespace frambo
