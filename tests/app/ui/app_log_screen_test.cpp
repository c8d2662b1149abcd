/*
 * Checks what the log screen supplies through static methods: the label list and texts for the
 * viewer, and the rectangle that a share is anchored to.
 */
#include "app/app_log_kit/ui/app_log_screen.h"
#include "app/l10n/app_localizations.h"
#include "app/ui/app_log_screen.h"

#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace frambo {
namespace {

TEST(LogScreen, HandsTheViewerTheLabelsInDeclarationOrderAndTheCatalogueTexts) {
  const QStringList labels = LogScreen::knownLabels();
  ASSERT_EQ(labels.size(), 11);
  EXPECT_EQ(labels.first(), QStringLiteral("app"));
  EXPECT_EQ(labels.last(), QStringLiteral("toolkit"));
  EXPECT_EQ(labels.indexOf("capture"), 1);

  // The texts come from the current catalogue, so English is set before they are read.
  AppLocalizations::setCurrent(AppLocalizations::forLocale("en"));
  const AppLogTexts texts = LogScreen::texts();
  EXPECT_EQ(texts.title, QStringLiteral("App log"));
  EXPECT_EQ(texts.allLabels, texts.allLevels);
  EXPECT_EQ(texts.empty, QStringLiteral("No entries"));
  EXPECT_TRUE(texts.extraShare.isEmpty());
  EXPECT_FALSE(texts.clearFailed.isEmpty());
  EXPECT_FALSE(texts.shareFailed.isEmpty());
}

TEST(LogScreen, ShareAnchorIsThePageOrTheWindowMiddle) {
  QWidget window;
  window.resize(400, 300);
  auto *page = new QWidget(&window);
  // Without a layout the anchor is a 1x1 rectangle centred in the 400x300 window: 400 / 2 - 0.5 =
  // 199.5 and 300 / 2 - 0.5 = 149.5.
  EXPECT_EQ(LogScreen::_origin(page), Rect::fromLTWH(199.5, 149.5, 1, 1)) << "not laid out yet";
  page->setGeometry(10, 20, 200, 100);
  window.show();
  EXPECT_EQ(LogScreen::_origin(page), Rect::fromLTWH(10, 20, 200, 100));
}

}  // namespace
}  // namespace frambo
