// The About tab and the pushed About page: their texts in every language,
// the capture shortcut pill, the rows that depend on the update check, the
// links, the diagnostics row and the manual check with its result sheets.
#include "app/app_ui_kit/app_promo_tabs.h"
#include "app/app_ui_kit/app_promo_texts.h"
#include "app/app_ui_kit/hotkey_pill.h"
#include "app/app_ui_kit/ink.h"
#include "app/app_ui_kit/pill_hint_text.h"
#include "app/app_ui_kit/tokens.h"
#include "app/services/session_desktop.h"
#include "app/services/site_links.h"
#include "app/settings/hotkey_status.h"
#include "app/ui/about_info_screen.h"
#include "app/ui/about_screen.h"
#include "app/ui/app_log_screen.h"
#include "app/ui/update_offer_details.h"
#include "app/utils/app_logger.h"
#include "tests/app/ui/about_fixture.h"

#include <QAbstractButton>

namespace frambo {
namespace {

using namespace std::chrono_literals;
using testing::AboutTest;
using testing::ManualAnimationClock;
using testing::await;
using testing::kUpToDate;
using testing::LoopbackHttpServer;

// Build 40 of version 1.4.0, offered to a program that shows itself as 1.3.0, build 34.
const QByteArray kOffer40 = R"({"version":"1.4.0","build":40,"notes":["Faster"],"artifacts":{"macos":{}}})";

// Comparing the result with a list checks the order of the headers as well as their texts.
QStringList sectionTitles(QWidget *page) {
  QStringList titles;
  for (SettingsSectionHeader *h : page->findChildren<SettingsSectionHeader *>()) titles << h->title();
  return titles;
}

// The language is installed before the screen is built, and the expected texts come from the same
// catalogue, so this checks which text goes where rather than the wording.
TEST_F(AboutTest, AboutTabTellsWhatTheProgramIsInEveryLanguage) {
  for (const QString &language : AppLocalizations::supportedLanguages()) {
    SCOPED_TRACE(language.toStdString());
    installAppLocalizations(language, {});
    const AppLocalizations &l = AppLocalizations::of();
    AboutScreen about({});
    EXPECT_EQ(rowTitles(&about),
              (QStringList{l.appTitle(), l.aboutHowTitle(), l.aboutPrivacyTitle(), ourAppsTitleFor(language)}));
    auto *ours = about.findChild<AppPromoLauncherRow *>();
    ASSERT_NE(ours, nullptr);
    EXPECT_EQ(ours->tabs().size(), 3);
    EXPECT_EQ(row(&about, l.aboutHowTitle())->options().subtitle, l.aboutHowSubtitle());
    EXPECT_EQ(row(&about, l.aboutHowTitle())->options().subtitleMaxLines, 4);
    EXPECT_EQ(row(&about, l.aboutPrivacyTitle())->options().subtitle, l.aboutPrivacySubtitle());
    // The shortcut sits where the language puts it, as a pill.
    auto *hint = about.findChild<PillHintText *>();
    ASSERT_NE(hint, nullptr);
    // The pill is no part of the plain text, which therefore equals the sentence with nothing in
    // the shortcut's place.
    EXPECT_EQ(hint->plainText(), l.aboutAppSubtitle(QString()));
    ASSERT_EQ(hint->inlineViews().size(), 1);
    // No shortcut has been stored, so the pill shows the default one.
    EXPECT_EQ(hint->findChild<HotkeyPill *>()->label(), QStringLiteral("Ctrl+Shift+4"));
  }
  // The product's name stays in Latin letters in Russian too.
  EXPECT_EQ(AppLocalizations::forLocale(QStringLiteral("ru")).appTitle(), QStringLiteral("Frambo"));
}

TEST_F(AboutTest, WithoutATrayTheHintSaysTheWindowAndTheKeysAreTheWayIn) {
  const AppLocalizations &l = AppLocalizations::of();
  struct Case {
    bool trayMissing, registers;
    QString text;
  };
  // The two flags are independent: trayMissing decides whether the sentence mentions the tray's
  // absence, registers whether the pill holds a key combination or a command. All four pairs are
  // tried, so neither flag can hide the other.
  const Case cases[] = {
      {false, true, l.aboutAppSubtitle(QString())},
      {false, false, l.aboutAppSubtitleCommand(QString())},
      {true, true, l.aboutAppSubtitleNoTray(QString())},
      {true, false, l.aboutAppSubtitleNoTrayCommand(QString())},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "trayMissing " << c.trayMissing << " registers " << c.registers);
    // Both states are set before the screen is built, so its first layout already has to be right.
    SessionDesktop::set({.trayMissing = c.trayMissing});
    HotkeyStatus::sessionRegisters().setValue(c.registers);
    AboutScreen about({});
    auto *hint = about.findChild<PillHintText *>();
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->plainText(), c.text);
    // Compared with literal words as well, because c.text comes from the same catalogue as the
    // screen and would not reveal two texts that had been swapped there.
    EXPECT_EQ(hint->plainText().contains(u"system tray here"), c.trayMissing);
    EXPECT_EQ(hint->findChild<HotkeyPill *>()->label(),
              c.registers ? QStringLiteral("Ctrl+Shift+4") : QStringLiteral("frambo capture area"));
  }
  // Both states outlive the test. AboutTest::TearDown restores the hotkey status itself but not
  // the session desktop.
  SessionDesktop::set({});
  HotkeyStatus::sessionRegisters().setValue(true);
}

TEST_F(AboutTest, CapturePillFollowsTheFirstShortcutAndOpensItsList) {
  QList<HotkeySlot> opened;
  // The opener records the slot and finishes at once, so no list really opens and the test sees
  // exactly what was asked for.
  auto *about = show(new AboutScreen([&](QWidget *, HotkeySlot slot) -> QCoro::Task<> {
    opened << slot;
    co_return;
  }));
  // Usage 0x0007000E is K, ten past A at 0x70004. The meta modifier is shown as Super.
  Hotkey altSuperK{QStringLiteral("capture"), PhysicalKey{0x0007000E},
                   QList<HotkeyModifier>{HotkeyModifier::alt, HotkeyModifier::meta}};
  // The new shortcut comes first and the default second. If the pill used any entry but the first,
  // it would still say Ctrl+Shift+4.
  await(AppSettings::instance().setHotkeys({altSuperK, AppSettings::defaultHotkey()}));
  HotkeyPill *pill = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    // Looked up on every try, because changing the shortcuts rebuilds the hint and an earlier
    // pointer may be to a pill that is gone.
    pill = about->findChild<HotkeyPill *>();
    // Rebuilt and laid out, so the click lands on it.
    return pill && pill->label() == QStringLiteral("Alt+Super+K") && pill->isVisible() && pill->width() > 0;
  }, 5000));
  QTest::mouseClick(pill->surface(), Qt::LeftButton, {}, pill->surface()->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 5000));
  // Comparing the whole list also shows that one click opened one list.
  EXPECT_EQ(opened, QList<HotkeySlot>{HotkeySlot::capture});
}

TEST_F(AboutTest, ThePillNamesTheCommandToBindOrTheDesktopsKeysWhereTheSessionDecides) {
  QList<HotkeySlot> opened;
  auto *about = show(new AboutScreen([&](QWidget *, HotkeySlot slot) -> QCoro::Task<> {
    opened << slot;
    co_return;
  }));
  // Gives the pill back when it has the wanted label and is visible and laid out, otherwise null.
  // It searches anew each time, since a change of status replaces the pill.
  const auto pillShows = [&](const QString &label) {
    HotkeyPill *pill = about->findChild<HotkeyPill *>();
    return pill && pill->label() == label && pill->isVisible() && pill->width() > 0 ? pill : nullptr;
  };
  // With shortcuts not registered by the session, the pill changes to the command in the page that
  // is already open, without building a new one.
  HotkeyStatus::sessionRegisters().setValue(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pillShows(QStringLiteral("frambo capture area")); }, 5000));
  // Fetched again because the wait above says just whether it succeeded.
  HotkeyPill *pill = pillShows(QStringLiteral("frambo capture area"));
  // A command is run, not pressed: the words say to bind it to a key.
  const AppLocalizations &l = AppLocalizations::of();
  EXPECT_EQ(about->findChild<PillHintText *>()->plainText(), l.aboutAppSubtitleCommand(QString()));
  EXPECT_TRUE(l.aboutAppSubtitleCommand(QString()).contains(u"bind it to a key"));
  QTest::mouseClick(pill->surface(), Qt::LeftButton, {}, pill->surface()->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 5000));
  // The command pill leads to the same list as a key combination does.
  EXPECT_EQ(opened, QList<HotkeySlot>{HotkeySlot::capture});

  HotkeyStatus::sessionRegisters().setValue(true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return pillShows(QStringLiteral("Ctrl+Shift+4")); }, 5000));

  // Where the desktop assigns the keys, the pill is what it assigned.
  HotkeyStatus::desktopTriggers().setValue(
      {{AppSettings::instance().hotkeys().value().first().identifier, QStringLiteral("Super+S")}});
  // The trigger is stored under the first shortcut's identifier. It takes the place of
  // Ctrl+Shift+4 even though sessionRegisters is true again.
  EXPECT_TRUE(QTest::qWaitFor([&] { return pillShows(QStringLiteral("Super+S")); }, 5000));
}

TEST_F(AboutTest, ProductIconIsTheTrayImageInTheSecondaryListColour) {
  auto *about = show(new AboutScreen({}));
  SettingsListRow *product = row(about, AppLocalizations::of().appTitle());
  ASSERT_NE(product, nullptr);
  QWidget *icon = product->options().leading;
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->size(), QSize(22, 22));
  QImage image(icon->size(), QImage::Format_ARGB32_Premultiplied);
  // Starts fully transparent, so a pixel with high alpha must have been painted by the icon.
  image.fill(Qt::transparent);
  // DrawChildren alone leaves out the window background, which would otherwise fill the image and
  // count as a foreign colour.
  icon->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  const QColor want = ListColors::secondary(icon);
  int tinted = 0, other = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // The soft edges of the shape are skipped: at low alpha the colour read back is too coarse
      // to compare.
      if (c.alpha() < 250) continue;
      (testing::near(c, want, 24) ? tinted : other)++;
    }
  }
  // An icon that painted nothing would have no foreign pixels either, so some of the 22 x 22 = 484
  // pixels must really carry the tint.
  EXPECT_GT(tinted, 20);
  EXPECT_EQ(other, 0);
}

TEST_F(AboutTest, AboutPageTextsInEveryLanguage) {
  // Needed before the pages are built, since the beta and update rows are absent while no check is
  // running.
  startService();
  for (const QString &language : AppLocalizations::supportedLanguages()) {
    SCOPED_TRACE(language.toStdString());
    installAppLocalizations(language, {});
    const AppLocalizations &l = AppLocalizations::of();
    AboutInfoScreen page(QStringLiteral("1.3.0"));
    EXPECT_EQ(rowTitles(&page), (QStringList{l.versionLabel(), l.buildLabel(), l.buildDateLabel(), l.notifyBetaLabel(),
                                             l.checkUpdatesLabel(), l.privacyPolicyLabel(), l.termsOfUseLabel(),
                                             l.aboutSiteLabel(), l.supportLabel(), l.appLog()}));
    EXPECT_EQ(row(&page, l.versionLabel())->options().valueText, QStringLiteral("1.3.0"));
    // Build and date read the same in every language.
    EXPECT_EQ(row(&page, l.buildLabel())->options().valueText, QStringLiteral("34"));
    // U+200E is the invisible left-to-right mark. It is taken out so that the comparison holds
    // whether or not a language's value carries it.
    EXPECT_EQ(QString(*row(&page, l.buildDateLabel())->options().valueText).remove(QChar(0x200E)),
              QStringLiteral("2026-11-05 11:41 UTC"));
    EXPECT_EQ(sectionTitles(&page), (QStringList{l.sectionAgreements(), l.sectionInfo(), l.diagnosticsSection()}));
  }
  // An unknown version keeps its row and leaves the value empty.
  AboutInfoScreen unknown{QString()};
  EXPECT_EQ(row(&unknown, AppLocalizations::of().versionLabel())->options().valueText, QString());
}

TEST_F(AboutTest, BetaAndCheckRowsNeedARunningCheckAndTheBetaRowADirectBuild) {
  const AppLocalizations &l = AppLocalizations::of();
  {
    // The inner block ends this page before the service starts, so the second page is built
    // entirely in the new state.
    AboutInfoScreen notStarted(QStringLiteral("1.3.0"));
    EXPECT_EQ(row(&notStarted, l.notifyBetaLabel()), nullptr);
    EXPECT_EQ(row(&notStarted, l.checkUpdatesLabel()), nullptr);
  }
  // The recogniser, the installed version and the lookup answer are in place before
  // startService(). The lookup reports the installed version, 1.3, so there is nothing to offer,
  // yet the check is active.
  setStoreBuildRecogniser([] { return true; });
  packageInfo->info.version = QStringLiteral("1.3");
  server.serveJson(QStringLiteral("/lookup"), R"({"results":[{"version":"1.3"}]})");
  startService();
  ASSERT_TRUE(UpdateCheck::active().value());
  AboutInfoScreen store(QStringLiteral("1.3"));
  // A store build loses the beta row alone; checking by hand stays possible.
  EXPECT_EQ(row(&store, l.notifyBetaLabel()), nullptr);
  EXPECT_NE(row(&store, l.checkUpdatesLabel()), nullptr);
}

TEST_F(AboutTest, SwitchingBetaOnExplainsItOnceAndOffSaysNothing) {
  startService();
  const AppLocalizations &l = AppLocalizations::of();
  auto *page = show(new AboutInfoScreen(QStringLiteral("1.3.0")));
  // The row flips the shown value; the switch sets its own.
  row(page, l.notifyBetaLabel())->options().onTap();
  ASSERT_NE(waitForSheet("sheetSecondary"), nullptr);
  EXPECT_EQ(sheetText("sheetTitle"), l.notifyBetaLabel());
  EXPECT_EQ(sheetText("sheetMessage"), l.notifyBetaSubtitle());
  // The choice is in force and stored while the sheet is still open, so it does not wait for the
  // button.
  EXPECT_TRUE(UpdateCheck::includeBeta().value());
  EXPECT_EQ(prefs->getBool(QStringLiteral("notify_beta_versions")), true);
  auto *gotIt = sheet("sheetSecondary");
  EXPECT_EQ(static_cast<QAbstractButton *>(gotIt)->text(), l.gotIt());
  QTest::mouseClick(gotIt, Qt::LeftButton, {}, gotIt->rect().center());
  ASSERT_TRUE(waitNoRoutes());
  // Rebuilt with the new value: the switch is on, and turning it off stores
  // false without a sheet.
  SettingsSwitch *toggle = nullptr;
  // The change rebuilds the row, so both row and switch are looked up on every try until the
  // switch shows the stored value.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    SettingsListRow *beta = row(page, l.notifyBetaLabel());
    toggle = beta ? qobject_cast<SettingsSwitch *>(beta->options().trailing) : nullptr;
    return toggle && toggle->value();
  }, 5000));
  QTest::mouseClick(toggle, Qt::LeftButton, {}, toggle->rect().center());
  // Compared with false, so a value that was merely removed from the store would not do.
  ASSERT_TRUE(QTest::qWaitFor([&] { return prefs->getBool(QStringLiteral("notify_beta_versions")) == false; }, 5000));
  settle();
  // Gives a sheet that comes late the time to appear before its absence is checked.
  QTest::qWait(50);
  EXPECT_TRUE(routes().isEmpty());
}

TEST_F(AboutTest, LinksOpenTheProductSitesPages) {
  const AppLocalizations &l = AppLocalizations::of();
  auto *page = show(new AboutInfoScreen(QStringLiteral("1.3.0")));
  const std::pair<QString, QUrl> links[] = {{l.privacyPolicyLabel(), SiteLinks::privacy()},
                                            {l.termsOfUseLabel(), SiteLinks::terms()},
                                            {l.aboutSiteLabel(), SiteLinks::site()},
                                            {l.supportLabel(), SiteLinks::support()}};
  // The launcher notes the address even when it refuses it, so the test can see both which link
  // was asked for and that a refusal brings up no sheet.
  launcher->refusedSchemes.insert(QStringLiteral("https"));  // an answer nobody shows
  for (const auto &[title, url] : links) {
    // Emptied for each link, so the comparison below expects exactly one address and not those of
    // earlier rounds.
    launcher->launched.clear();
    SettingsListRow *link = row(page, title);
    ASSERT_NE(link, nullptr) << title.toStdString();
    EXPECT_TRUE(link->options().showChevron);
    QTest::mouseClick(link->mainSurface(), Qt::LeftButton, {}, link->mainSurface()->rect().center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !launcher->launched.isEmpty(); }, 5000)) << title.toStdString();
    EXPECT_EQ(launcher->launched, QList<QUrl>{url});
  }
  EXPECT_TRUE(routes().isEmpty());
}

TEST_F(AboutTest, DiagnosticsRowOpensTheLogEvenWhenOffAndItsSwitchAreaSwitchesLogging) {
  const AppLocalizations &l = AppLocalizations::of();
  // Starts with logging off, so that opening the log and switching logging on can be told apart.
  await(appLogger().setEnabled(false));
  auto *page = show(new AboutInfoScreen(QStringLiteral("1.3.0")));
  SettingsListRow *log = row(page, l.appLog());
  ASSERT_NE(log, nullptr);
  // A split row has two click areas: the main one opens the log, the trailing one works the
  // switch. The test clicks both and checks that neither does the other's job.
  EXPECT_EQ(log->kind(), SettingsListRow::Kind::split);
  QTest::mouseClick(log->mainSurface(), Qt::LeftButton, {}, log->mainSurface()->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !routes().isEmpty() && routes().last()->findChild<LogScreen *>(); }, 5000));
  // Looking at the log must not switch logging on.
  EXPECT_FALSE(appLogger().enabled().value());
  // The log has to be closed first, or the later check for an empty route list would say nothing
  // about the switch.
  Navigator::rootOf(&host())->maybePop();
  ASSERT_TRUE(waitNoRoutes());
  QTest::mouseClick(log->trailingSurface(), Qt::LeftButton, {}, log->trailingSurface()->rect().center());
  ASSERT_TRUE(QTest::qWaitFor([&] { return appLogger().enabled().value(); }, 5000));
  EXPECT_EQ(prefs->getBool(AppLogger::kEnabledKey), true);
  EXPECT_TRUE(routes().isEmpty());
  // The page follows the logger: the rebuilt switch shows it on.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    // Asked for again on each try, since the row found earlier may have been replaced by the
    // rebuild.
    SettingsListRow *now = row(page, l.appLog());
    auto *toggle = now ? qobject_cast<SettingsSwitch *>(now->options().trailing) : nullptr;
    return toggle && toggle->value();
  }, 5000));
}

// The up-to-date sheet closes by itself 10 s after it has opened; the
// failure sheet stays. The flag is held until the sheet is gone.
TEST_F(AboutTest, ManualCheckShowsItsResultAndHoldsTheShellsOffersMeanwhile) {
  // The same steps run for an answer that is up to date and for a server error; closesItself picks
  // the ending that is expected.
  const struct {
    const char *name;
    LoopbackHttpServer::Response manifest;
    QString message;
    bool closesItself;
  } cases[] = {
      {"up to date", {200, kUpToDate}, AppLocalizations::of().updateUpToDate(), true},
      {"failed", {500, "nope"}, AppLocalizations::of().updateCheckFailed(), false},
  };
  startService();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    server.route(QStringLiteral("/version.json"), c.manifest);
    auto *page = show(new AboutInfoScreen(QStringLiteral("1.3.0")));
    // Installed before the tap, so the sheet's animations and countdown run on this clock from the
    // start. Real time spent waiting for the sheet does not count towards the 10 s.
    ManualAnimationClock clock;
    row(page, AppLocalizations::of().checkUpdatesLabel())->options().onTap();
    // The flag goes up within the tap itself, before any answer can have arrived.
    EXPECT_TRUE(manualCheckRunning());
    ASSERT_NE(waitForSheet("sheetSecondary"), nullptr);
    EXPECT_EQ(sheetText("sheetMessage"), c.message);
    EXPECT_EQ(static_cast<QAbstractButton *>(sheet("sheetSecondary"))->text(), AppLocalizations::of().updateCheckClose());
    clock.advance(300ms);  // the opening transition
    // 300 ms open the sheet and 9600 ms follow, leaving 400 ms of its 10 s. The 400 ms step below
    // uses these up, and closing takes another 300 ms.
    clock.advance(9600ms);
    EXPECT_FALSE(routes().isEmpty()) << "closed before 10 s";
    EXPECT_TRUE(manualCheckRunning());
    clock.advance(400ms);
    if (c.closesItself) {
      clock.advance(300ms);  // the closing transition
      EXPECT_TRUE(routes().isEmpty());
    } else {
      // A full minute more, well past the 10 s, shows that the failure sheet has no countdown at
      // all. It is then closed by hand.
      clock.advance(60s);
      ASSERT_FALSE(routes().isEmpty());
      EXPECT_TRUE(manualCheckRunning());
      Navigator::rootOf(&host())->maybePop();
      clock.advance(300ms);
    }
    ASSERT_TRUE(waitNoRoutes());
    // The flag is waited for rather than checked at once, because the check ends in the event loop
    // some time after its sheet has gone.
    ASSERT_TRUE(QTest::qWaitFor([] { return !manualCheckRunning(); }, 5000));
    settle();
    // The window's layout is used again in the next round, so this page has to leave it first. The
    // settling before it lets work still under way finish while the page exists.
    delete page;
  }
}

TEST_F(AboutTest, ManualCheckOffersAFoundBuildAgainAndAlone) {
  windowManager->visible = true;
  windowManager->focused = true;
  startService();
  // The very build the server is about to offer has been dismissed; a check asked for by hand
  // shows it all the same.
  UpdateCheck::dismissedBuild().setValue(40);
  server.serveJson(QStringLiteral("/version.json"), kOffer40);
  // The shell and the page share one window and so one list of routes, which is where a second
  // offer would show.
  auto *shell = show(new MainShell({}));
  QTest::qWait(20);
  auto *page = new AboutInfoScreen(QStringLiteral("1.3.0"));
  show(page);
  row(page, AppLocalizations::of().checkUpdatesLabel())->options().onTap();
  QWidget *offerSheet = waitForSheet("updateOfferSheet");
  ASSERT_NE(offerSheet, nullptr);
  EXPECT_TRUE(manualCheckRunning());
  // The shell hears of the offer but leaves it to the check's own sheet.
  windowManager->setFocused(true);
  shell->selectTab(1);
  QTest::qWait(100);
  // The one route is the sheet of the manual check. Gaining focus, changing the tab and 100 ms of
  // waiting have not led the shell to add its own.
  EXPECT_EQ(routes().size(), 1);
  EXPECT_FALSE(shell->offering());
  auto *close = offerSheet->findChild<QAbstractButton *>(QStringLiteral("sheetClose"));
  QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
  ASSERT_TRUE(waitNoRoutes());
  ASSERT_TRUE(QTest::qWaitFor([] { return !manualCheckRunning(); }, 5000));
  // Closing the sheet leaves the dismissed build as it was set above.
  EXPECT_EQ(UpdateCheck::dismissedBuild().value(), 40);
}

TEST_F(AboutTest, SecondTapWhileTheFirstCheckRunsFailsAndAGonePageShowsNothing) {
  startService();
  // Answers are held back, so the first check is sure to be still running at the second tap.
  server.hold();
  auto *page = show(new AboutInfoScreen(QStringLiteral("1.3.0")));
  SettingsListRow *check = row(page, AppLocalizations::of().checkUpdatesLabel());
  check->options().onTap();
  // The second check is not queued behind the first but fails at once, and its failure sheet is
  // the one that appears.
  check->options().onTap();
  ASSERT_NE(waitForSheet("sheetSecondary"), nullptr);
  EXPECT_EQ(sheetText("sheetMessage"), AppLocalizations::of().updateCheckFailed());
  Navigator::rootOf(&host())->maybePop();
  ASSERT_TRUE(waitNoRoutes());
  // The flag belongs to the first check here: the second one ending and its sheet closing must not
  // lower it.
  EXPECT_TRUE(manualCheckRunning()) << "the first check still runs";
  // The page goes before the first answer arrives: no sheet, flag down.
  delete page;
  // The answer now arrives for a page that no longer exists. The check still has to finish and
  // lower the flag, or offers would stay held back.
  server.release();
  ASSERT_TRUE(QTest::qWaitFor([] { return !manualCheckRunning(); }, 10000));
  // A sheet opened by the late answer would turn up within this wait.
  QTest::qWait(50);
  EXPECT_TRUE(routes().isEmpty());
}

}  // namespace
}  // namespace frambo
