// The tray glyph that stands out from the panel behind it.
#include "plugins/tray/tray_glyph.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace frambo {
namespace {

struct Case {
  const char *what;
  std::optional<QRgb> ink;
  QList<QRgb> panel;
  TrayGlyph glyph;
};

TEST(TrayGlyph, StandsOutFromThePanel) {
  const QList<Case> cases{
      {"near-black panel", {}, {0x1F1F1F, 0x1F1F1F, 0x1F1F1F, 0x1F1F1F}, TrayGlyph::light},
      {"desktop-blue panel", {}, {0x336699, 0x336699}, TrayGlyph::light},
      {"light grey panel", {}, {0xEFEFEF, 0xEFEFEF, 0xEFEFEF, 0xEFEFEF}, TrayGlyph::dark},
      {"toolkit-default beige", {}, {0xDCDAD5}, TrayGlyph::dark},
      {"slight noise is one colour", {}, {0x202020, 0x262424, 0x1C1E20, 0x222222}, TrayGlyph::light},
      {"a gradient is not one colour", {}, {0x202020, 0x202020, 0xE0E0E0, 0xE0E0E0}, TrayGlyph::outlined},
      {"one channel apart", {}, {0x802020, 0x202020}, TrayGlyph::outlined},
      {"nothing seen", {}, {}, TrayGlyph::outlined},
      // The tray's colours name the ink it wants, and beat the pixels.
      {"light ink", 0xEEEEEC, {0xEFEFEF}, TrayGlyph::light},
      {"dark ink", 0x2E3436, {0x101010}, TrayGlyph::dark},
      {"dark ink, nothing seen", 0x000000, {}, TrayGlyph::dark},
  };
  for (const Case &c : cases) EXPECT_EQ(trayGlyphFor(c.ink, c.panel), c.glyph) << c.what;
}

TEST(TrayGlyph, EachGlyphIsAnImageOfItsOwn) {
  const QString mask = QStringLiteral("assets/tray_icon_macos_36.png");
  EXPECT_EQ(trayGlyphAsset(TrayGlyph::dark, mask), mask);
  // Pixel (18,18) is the dot in the middle; (0,0) is clear in every glyph,
  // where the panel is read.
  const auto at = [](const QString &asset, int x, int y) {
    const QImage image(QStringLiteral(":/") + asset);
    EXPECT_FALSE(image.isNull()) << asset.toStdString();
    return image.convertToFormat(QImage::Format_ARGB32).pixel(x, y);
  };
  for (const TrayGlyph g : {TrayGlyph::light, TrayGlyph::dark, TrayGlyph::outlined}) {
    EXPECT_EQ(qAlpha(at(trayGlyphAsset(g, mask), 0, 0)), 0);
    EXPECT_EQ(qAlpha(at(trayGlyphAsset(g, mask), 18, 18)), 255);
  }
  EXPECT_GT(qGray(at(trayGlyphAsset(TrayGlyph::light, mask), 18, 18)), 200);
  EXPECT_LT(qGray(at(trayGlyphAsset(TrayGlyph::outlined, mask), 18, 18)), 30);
  // The outline: light just outside the dot (radius 4.5 about the centre).
  const QRgb ring = at(trayGlyphAsset(TrayGlyph::outlined, mask), 18, 23);
  EXPECT_GT(qAlpha(ring), 150);
  EXPECT_GT(qGray(ring), 200);
  EXPECT_EQ(qAlpha(at(mask, 18, 23)), 0);
}

}  // namespace
}  // namespace frambo
