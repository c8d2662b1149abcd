// The sister-app promotion: its texts, the logo pile, the launcher row and
// the sheet it opens.
#include "app/app_ui_kit/app_promo.h"
#include "app/app_ui_kit/app_promo_section.h"
#include "app/app_ui_kit/app_promo_tabs.h"
#include "app/app_ui_kit/app_promo_texts.h"
#include "app/app_ui_kit/card_header_bar.h"
#include "app/app_ui_kit/settings.h"
#include "app/app_ui_kit/tokens.h"
#include "tests/app/app_ui_kit/render_support.h"
#include "tests/support/await.h"
#include "toolkit/nav/navigator.h"
#include "toolkit/nav/route.h"

#include <QTest>
#include <gtest/gtest.h>

namespace frambo {
namespace {

using testing::ThemedWindow;

// The test of the twelve languages walks this list and expects exactly 12 distinct lines per app,
// so a code added here needs that number raised as well. English is in the list on purpose: it is
// the text that the other codes must differ from.
const char *const kCodes[] = {"en", "ru", "kk", "hy", "ka", "el", "he", "ar", "fa", "th", "ko", "tr"};

TEST(AppPromoTexts, TitleByLanguageCodeWithEnglishForTheRest) {
  struct Case {
    QLocale locale;
    const char *title;
  };
  const Case cases[] = {
      {QLocale(QStringLiteral("ru")), "Наши приложения"},
      {QLocale(QStringLiteral("ru_KZ")), "Наши приложения"},  // the region plays no part
      {QLocale(QStringLiteral("he_IL")), "היישומים שלנו"},
      {QLocale(QStringLiteral("tr_TR")), "Uygulamalarımız"},
      {QLocale(QStringLiteral("de_DE")), "Our apps"},
      {QLocale(QStringLiteral("en_GB")), "Our apps"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString());
    EXPECT_EQ(ourAppsTitle(c.locale), QString::fromUtf8(c.title));
  }
  EXPECT_EQ(ourAppsTitleFor(QStringLiteral("RU")), QStringLiteral("Our apps"));  // codes match exactly
  // A null code takes the same way as an unknown one: it falls back to English instead of giving
  // an empty title.
  EXPECT_EQ(ourAppsTitleFor(QString()), QStringLiteral("Our apps"));
}

TEST(AppPromoTexts, PersianTitleJoinsItsFirstWordWithAZeroWidthNonJoiner) {
  const QString title = ourAppsTitleFor(QStringLiteral("fa"));
  // The joiner is invisible in an editor, so it is spelled as a code point between the two halves.
  // An edit that lost it in the texts would otherwise go unseen.
  EXPECT_EQ(title, QString::fromUtf8("برنامه") + QChar(0x200C) + QString::fromUtf8("های ما"));
  EXPECT_EQ(title.count(QChar(0x200C)), 1);
  EXPECT_LT(title.indexOf(QChar(0x200C)), title.indexOf(QLatin1Char(' ')));
}

TEST(AppPromoTexts, EveryAppHasItsOwnLineInEachOfTheTwelveLanguages) {
  for (SisterApp app : SisterApp::values()) {
    SCOPED_TRACE(app.logoKey().toStdString());
    const QString english = SisterAppPromo::promoSubtitleFor(app, QStringLiteral("en"));
    // Collects the lines of one app over all codes. Comparing each with English alone would miss
    // two other languages sharing one text; the set shrinks below 12 in that case.
    QSet<QString> seen;
    for (const char *code : kCodes) {
      const QString text = SisterAppPromo::promoSubtitleFor(app, QString::fromLatin1(code));
      EXPECT_FALSE(text.trimmed().isEmpty()) << code;
      EXPECT_FALSE(text.contains(QLatin1Char('\n'))) << code;
      if (QLatin1String(code) != QLatin1String("en")) {
        EXPECT_NE(text, english) << code;
      }
      seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 12);
    // Dutch has no line of its own, so the locale form gives the English one. Below, ko_KR gives
    // the same line as the bare code ko, because the region is dropped.
    EXPECT_EQ(SisterAppPromo::promoSubtitle(app, QLocale(QStringLiteral("nl_NL"))), english);
    EXPECT_EQ(SisterAppPromo::promoSubtitle(app, QLocale(QStringLiteral("ko_KR"))),
              SisterAppPromo::promoSubtitleFor(app, QStringLiteral("ko")));
  }
  // Each app says something different.
  QSet<QString> lines;
  // One language is enough to tell the apps apart here; Arabic is the sample. A line copied from
  // one app to another makes the set smaller than the list of apps.
  for (SisterApp app : SisterApp::values()) lines.insert(SisterAppPromo::promoSubtitleFor(app, QStringLiteral("ar")));
  EXPECT_EQ(lines.size(), SisterApp::values().size());
}

TEST(SisterApp, LogoAndSiteOfEachApp) {
  ASSERT_EQ(SisterApp::values().size(), 4);
  QSet<QString> keys, sites;
  for (SisterApp app : SisterApp::values()) {
    SCOPED_TRACE(app.logoKey().toStdString());
    // Lowercase words joined by single underscores: "ab_cd" matches, while "Ab", "_ab" and
    // "ab__cd" do not. The key is also the file name of the logo, as the next check shows.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-z]+(_[a-z]+)*$")).match(app.logoKey()).hasMatch());
    EXPECT_EQ(app.logoAsset(), QStringLiteral("assets/logos/") + app.logoKey() + QStringLiteral(".png"));
    const QImage logo = sisterAppLogo(app);
    // This has to come before the square check: a null image is 0 by 0 and would pass as square.
    ASSERT_FALSE(logo.isNull()) << "no resource :/" << app.logoAsset().toStdString();
    EXPECT_EQ(logo.width(), logo.height());
    EXPECT_TRUE(app.url().isValid());
    EXPECT_EQ(app.url().scheme(), QStringLiteral("https"));
    EXPECT_EQ(app.url().host(), QStringLiteral("frambo.app"));
    keys.insert(app.logoKey());
    sites.insert(app.siteAddress());
  }
  // Four distinct keys and four distinct addresses: no two apps share a logo or a site.
  EXPECT_EQ(keys.size(), 4);
  EXPECT_EQ(sites.size(), 4);
  EXPECT_EQ(SisterApp(SisterApp::pelmo).url(), QUrl(QStringLiteral("https://frambo.app/pelmo/")));
}

// Each logo is 28 wide with a frame of 2 around it, so one app takes 32. Each further app adds a
// step of 21, which leaves 7 of the logo before it covered: three apps give 32 + 2 * 21 = 74. No
// apps give an empty size, with no frame left over.
TEST(AppLogoPile, SizeFollowsTheNumberOfApps) {
  struct Case {
    QList<SisterApp> apps;
    QSize size;
  };
  const Case cases[] = {
      {{}, QSize(0, 0)},
      {{SisterApp::tovrik}, QSize(32, 32)},
      {{SisterApp::tovrik, SisterApp::pelmo}, QSize(53, 32)},
      {{SisterApp::tovrik, SisterApp::pelmo, SisterApp::skrivla}, QSize(74, 32)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.apps.size());
    AppLogoPile pile(c.apps);
    EXPECT_EQ(pile.sizeHint(), c.size);
    // Logo i starts at 21 * i + 2, the 2 being the frame: 2, 23 and 44 for three apps. The pixel
    // positions in the next test rest on these numbers.
    for (int i = 0; i < c.apps.size(); ++i) EXPECT_EQ(pile.logoRect(i), QRectF(21 * i + 2, 2, 28, 28));
  }
}

TEST(AppLogoPile, EachLogoSitsInAFrameAndCoversTheOneBefore) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    SCOPED_TRACE(b == Brightness::dark ? "dark" : "light");
    ThemedWindow w(b);
    auto *pile = new AppLogoPile({SisterApp::tovrik, SisterApp::pelmo, SisterApp::skrivla}, 28, &w.window);
    // No layout holds the pile, so it has to be given its size by hand before it is drawn.
    pile->resize(pile->sizeHint());
    const QImage image = testing::renderAt(pile, 2);
    // Gives the colour that the source image has at a point of the logo as drawn 28 wide. Drawn
    // logo 0 starts at 2, so point 2.5 of the logo is 4.5 in the pile; logo 1 starts at 23, so its
    // point 3 is 26 in the pile.
    const auto logoPixel = [](SisterApp app, double x, double y) {
      const QImage logo = sisterAppLogo(app);
      return logo.pixelColor(int(x / 28 * logo.width()), int(y / 28 * logo.height()));
    };
    // The top left corner of each logo, inside its rounded corner.
    EXPECT_TRUE(testing::near(testing::pixel(image, 4.5, 4.5), logoPixel(SisterApp::tovrik, 2.5, 2.5), 12));
    // Where logos 0 and 1 overlap, logo 1 is on top; its frame lies over logo 0.
    EXPECT_TRUE(testing::near(testing::pixel(image, 26, 4.5), logoPixel(SisterApp::pelmo, 3, 2.5), 12));
    // Logo 0 reaches from 2 to 30 and logo 1 starts at 23, so its frame covers 21 to 23. At x = 22
    // the list item colour shows only if that frame is painted over logo 0.
    EXPECT_TRUE(testing::near(testing::pixel(image, 22, 16), ListColors::item(&w.window), 12));
    // The last logo's right edge ends at the pile's frame.
    EXPECT_TRUE(testing::near(testing::pixel(image, 73, 16), ListColors::item(&w.window), 12));
  }
}

// Shares one window and one record of what the tabs did. A test opens the sheet, stores its route
// in the fixture, acts on it and then reads what was chosen and whether the sheet was still open
// at that moment.
class AppPromoSheetTest : public ::testing::Test {
 protected:
  // Builds three tabs whose actions only write to the fixture. The titles are the keys in
  // capitals, so a row that showed the key instead of the title given to it would be noticed.
  QList<AppPromoTab> tabs() {
    QList<AppPromoTab> out;
    const SisterApp apps[] = {SisterApp::tovrik, SisterApp::pelmo, SisterApp::skrivla};
    for (SisterApp app : apps) {
      out.append({app, app.logoKey().toUpper(), SisterAppPromo::promoSubtitleFor(app, QStringLiteral("en")),
                  [this, app] {
                    chosen.append(app.logoKey());
                    // The state has to be taken inside the action, as afterwards the sheet is
                    // closed in either case. A route that is already deleted counts as closed too.
                    sheetOpenWhenChosen.append(route && (route->isActive() || topRoute() == route));
                  }});
    }
    return out;
  }

  // Gives null when the navigator has no route, which the closing test uses as its sign that
  // nothing is left open.
  Route *topRoute() { return Navigator::rootOf(&window.window)->top(); }

  ThemedWindow window{Brightness::light, QSize(420, 600)};
  // Clears itself when the route is deleted, so the actions may still test it. A test must set it
  // before it taps a row: with a null route each action would record "closed" and the order check
  // would prove nothing.
  QPointer<Route> route;
  QStringList chosen;
  QList<bool> sheetOpenWhenChosen;
};

TEST_F(AppPromoSheetTest, LauncherRowShowsTheTitleAndTheTabsLogosAndOpensTheSheet) {
  auto *launcher = new AppPromoLauncherRow(QStringLiteral("Our apps"), tabs(), &window.window);
  launcher->resize(420, launcher->heightForWidth(420));
  const SettingsListRowOptions &o = launcher->row()->options();
  EXPECT_EQ(o.title, QStringLiteral("Our apps"));
  EXPECT_EQ(o.icon, QStringLiteral("apps"));
  EXPECT_TRUE(o.showChevron);
  // The same pointer, not merely an equal pile: what the row shows at its end is the pile examined
  // below.
  EXPECT_EQ(o.trailing, launcher->logoPile());
  EXPECT_EQ(launcher->logoPile()->apps(),
            (QList<SisterApp>{SisterApp::tovrik, SisterApp::pelmo, SisterApp::skrivla}));
  EXPECT_EQ(launcher->logoPile()->size(), QSize(74, 32));

  // Calls the row's action directly, so this test does not depend on where the row lies or on
  // mouse events.
  launcher->row()->options().onTap();
  route = topRoute();
  ASSERT_NE(route, nullptr);
  auto *sheet = route->findChild<QWidget *>(QStringLiteral("appPromoSheet"));
  ASSERT_NE(sheet, nullptr);
  auto *header = sheet->findChild<CardHeaderBar *>();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->title(), QStringLiteral("Our apps"));
  const QList<AppPromoRow *> rows = sheet->findChildren<AppPromoRow *>();
  ASSERT_EQ(rows.size(), 3);
  // Dividers stand between rows only: three rows have two.
  EXPECT_EQ(sheet->findChildren<SettingsSectionDivider *>().size(), 2);
  QStringList titles;
  for (AppPromoRow *row : rows) {
    const SettingsListRowOptions &ro = row->row()->options();
    titles << ro.title;
    EXPECT_EQ(ro.subtitle, SisterAppPromo::promoSubtitleFor(row->app(), QStringLiteral("en")));
    EXPECT_EQ(ro.subtitleMaxLines, 3);
    EXPECT_TRUE(ro.showChevron);
    // Stops the test before the next line would call app() on a null pointer.
    ASSERT_NE(qobject_cast<AppLogoView *>(ro.leading), nullptr);
    EXPECT_EQ(qobject_cast<AppLogoView *>(ro.leading)->app(), row->app());
  }
  EXPECT_EQ(titles, (QStringList{"TOVRIK", "PELMO", "SKRIVLA"}));
  route->pop();
}

TEST_F(AppPromoSheetTest, TappingARowClosesTheSheetFirstThenRunsItsAction) {
  auto task = showAppPromoSheet(&window.window, tabs(), QStringLiteral("Our apps"));
  route = topRoute();
  ASSERT_NE(route, nullptr);
  // The opening transition has to end first, because the click position is computed from where the
  // row lies at that moment.
  ASSERT_TRUE(QTest::qWaitFor([&] { return route->hasOpened(); }, 5000));
  const QList<AppPromoRow *> rows = route->findChildren<AppPromoRow *>();
  ASSERT_EQ(rows.size(), 3);
  // The middle row, so that an action wired to the first or the last tab would show up as a wrong
  // key.
  AppPromoRow *second = rows[1];
  QTest::mouseClick(window.window.windowHandle(), Qt::LeftButton, {},
                    second->mapTo(&window.window, second->rect().center()));
  EXPECT_EQ(chosen, QStringList{QStringLiteral("pelmo")});
  // Exactly one entry, and it is false: the sheet had already closed when the action ran.
  EXPECT_EQ(sheetOpenWhenChosen, QList<bool>{false});
  testing::await(std::move(task));
  // The action has not run a second time by the end of the sheet's task.
  EXPECT_EQ(chosen.size(), 1);
}

TEST_F(AppPromoSheetTest, TheCloseButtonAndEscapeCloseTheSheetWithoutAnAction) {
  // Both turns use the same window, so the second one also shows that a new sheet opens normally
  // after one was closed.
  for (const bool byButton : {true, false}) {
    SCOPED_TRACE(byButton ? "close button" : "Escape");
    auto task = showAppPromoSheet(&window.window, tabs(), QStringLiteral("Our apps"));
    route = topRoute();
    ASSERT_NE(route, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return route->hasOpened(); }, 5000));
    auto *header = route->findChild<CardHeaderBar *>();
    ASSERT_NE(header, nullptr);
    if (byButton) {
      QWidget *close = header->closeButton();
      QTest::mouseClick(window.window.windowHandle(), Qt::LeftButton, {},
                        close->mapTo(&window.window, close->rect().center()));
    } else {
      QTest::keyClick(window.window.windowHandle(), Qt::Key_Escape);
    }
    // The task ends with the sheet. Waiting for it here keeps the checks below from running during
    // the closing.
    testing::await(std::move(task));
    EXPECT_EQ(topRoute(), nullptr);
    EXPECT_TRUE(chosen.isEmpty());
  }
}

TEST_F(AppPromoSheetTest, ARowOutsideAnySheetStillRunsItsAction) {
  // The row has no parent, so there is no route to close before its action; activate() must do
  // without one.
  AppPromoRow row(SisterApp::skrivla, QStringLiteral("Skrivla"), QStringLiteral("Notes"),
                  [this] { chosen.append(QStringLiteral("skrivla")); });
  row.activate();
  EXPECT_EQ(chosen, QStringList{QStringLiteral("skrivla")});
}

}  // namespace
}  // namespace frambo
