// The our-apps row of the About and Settings tabs: the other three apps in
// the current language, each opening its site through the URL launcher.
#include "app/app_ui_kit/app_promo_section.h"
#include "app/app_ui_kit/app_promo_texts.h"
#include "app/app_ui_kit/ink.h"
#include "app/app_ui_kit/settings.h"
#include "app/l10n/app_locale.h"
#include "app/ui/our_apps.h"
#include "tests/app/app_ui_kit/render_support.h"
#include "tests/support/fake_url_launcher.h"
#include "toolkit/core/errors.h"
#include "toolkit/core/plugin_registry.h"
#include "toolkit/nav/navigator.h"
#include "toolkit/nav/route.h"

#include <QTest>
#include <gtest/gtest.h>

namespace frambo {
namespace {

// Builds the row with ourAppsRow and the bare tabs with ourAppsTabs, then checks what they show
// and what a tap launches. A fake launcher registered in PluginRegistry records the addresses it
// is asked to open, so a tap can be followed from the row through the sheet to the site. The
// launcher and the installed language are process-wide, so TearDown puts both back after each
// test.
class OurAppsTest : public ::testing::Test {
 protected:
  void SetUp() override { PluginRegistry::set<UrlLauncher>(launcher); }
  void TearDown() override {
    installAppLocalizations(QStringLiteral("en"), {});
    PluginRegistry::set<UrlLauncher>(nullptr);
  }

  std::shared_ptr<testing::FakeUrlLauncher> launcher = std::make_shared<testing::FakeUrlLauncher>();
  testing::ThemedWindow window{Brightness::light, QSize(420, 600)};
};

TEST_F(OurAppsTest, ListsTheThreeOtherAppsInTheCurrentLanguage) {
  installAppLocalizations(QStringLiteral("ru"), {});
  AppPromoLauncherRow *row = ourAppsRow(&window.window);
  EXPECT_EQ(row->title(), QString::fromUtf8("Наши приложения"));
  QStringList names;
  QList<SisterApp> apps;
  for (const AppPromoTab &tab : row->tabs()) {
    names << tab.title;
    apps << tab.app;
    EXPECT_EQ(tab.subtitle, SisterAppPromo::promoSubtitleFor(tab.app, QStringLiteral("ru")));
  }
  EXPECT_EQ(names, (QStringList{"Tovrik", "Pelmo", "Skrivla"}));
  EXPECT_FALSE(apps.contains(SisterApp::frambo));
  EXPECT_EQ(row->logoPile()->apps(), apps);
  EXPECT_EQ(row->logoPile()->sizeHint(), QSize(74, 32));
}

TEST_F(OurAppsTest, TheSecondRowOfTheSheetClosesItAndOpensThatAppsSite) {
  installAppLocalizations(QStringLiteral("en"), {});
  AppPromoLauncherRow *row = ourAppsRow(&window.window);
  // In no layout here, so the row gets its size by hand before the click; its height depends on
  // its width.
  row->resize(420, row->heightForWidth(420));
  row->show();
  QTest::mouseClick(row->row()->mainSurface(), Qt::LeftButton);
  QPointer<Route> sheet = Navigator::rootOf(&window.window)->top();
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->hasOpened(); }, 5000));
  const QList<AppPromoRow *> rows = sheet->findChildren<AppPromoRow *>();
  ASSERT_EQ(rows.size(), 3);
  QTest::mouseClick(rows[1]->row()->mainSurface(), Qt::LeftButton);
  EXPECT_FALSE(sheet->isActive());
  EXPECT_EQ(launcher->launched, QList<QUrl>{SisterApp(SisterApp::pelmo).url()});
  // The check above takes its expected value from url(), so this literal is what pins the address.
  // value(0) yields an empty QUrl on an empty list.
  EXPECT_EQ(launcher->launched.value(0), QUrl(QStringLiteral("https://frambo.app/pelmo/")));
}

TEST_F(OurAppsTest, ARefusedSiteIsIgnoredAMissingLauncherReachesTheUncaughtHook) {
  QStringList uncaught;
  const auto previous = ToolkitErrors::setOnUncaught([&](const QString &error) {
    uncaught << error;
    return true;
  });
  // A refused launch is still recorded, which shows that the tap did reach the launcher.
  launcher->refusedSchemes.insert(QStringLiteral("https"));
  const QList<AppPromoTab> tabs = ourAppsTabs(QStringLiteral("en"));
  tabs[2].action();
  EXPECT_EQ(launcher->launched, QList<QUrl>{SisterApp(SisterApp::skrivla).url()});
  EXPECT_TRUE(uncaught.isEmpty());

  PluginRegistry::set<UrlLauncher>(nullptr);
  // These tabs were built while a launcher was registered, yet the tap fails: the action looks the
  // launcher up when it runs.
  tabs[0].action();
  // Restored before the assert, which leaves the function on failure: the hook refers to the local
  // uncaught and must not outlive it.
  ToolkitErrors::setOnUncaught(previous);
  ASSERT_EQ(uncaught.size(), 1);
  EXPECT_TRUE(uncaught[0].contains(QStringLiteral("no URL launcher"))) << uncaught[0].toStdString();
}

}  // namespace
}  // namespace frambo
