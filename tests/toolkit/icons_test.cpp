/*
 * Checks that icon names resolve to glyphs of the icon font and that painting puts them where
 * asked. Names go through StockIcons::glyph to a codepoint, with 0 for an unknown name, and the
 * codepoints are compared both with the loaded font and with the list installed by the system's
 * font package. Painting is judged by its pixels: an icon is drawn on a transparent image and the
 * bounds of what became visible are measured. The last test swaps the debug print hook to see how
 * a missing font file is reported.
 */
#include "toolkit/core/debug_print.h"
#include "toolkit/icons/stock_icons.h"

#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace frambo;

namespace {

// The glyph names the overlay and the screens ask for by identifier.
const char *const kNamedInTheProgram[] = {
    "content_copy", "save_alt", "ios_share", "bookmark_add_outlined", "bookmark_remove_outlined",
    "close", "expand_more", "format_bold", "format_italic", "format_underline",
    "format_strikethrough", "format_color_fill", "format_size", "crop_square", "keyboard_control",
    "remove", "opacity", "grid_on", "arrow_forward", "approval", "chat_bubble", "undo", "redo",
    "highlight_alt", "north_east", "timeline", "circle_outlined", "title", "looks_one_outlined",
    "brush", "sticky_note_2_outlined", "check", "delete_outline", "signal_cellular_alt",
    "label_outline", "arrow_downward", "arrow_upward", "content_copy_outlined", "share_outlined",
    "save_alt_outlined", "more_vert", "search",
};

// Starts fully transparent, so any pixel with alpha above 0 must have come from the painter.
QImage blank() {
  QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

// Unites a 1x1 rectangle for each visible pixel. A null QRect adds nothing to a union, so the
// result hugs the ink, and stays empty when nothing was painted.
QRect inkBounds(const QImage &image) {
  QRect bounds;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 0) bounds |= QRect(x, y, 1, 1);
  return bounds;
}

}  // namespace

TEST(StockIcons, EveryKnownNameIsAGlyphOfTheFont) {
  ASSERT_TRUE(StockIcons::fontAvailable());
  const QFontMetrics metrics(StockIcons::font(24));
  // This loop catches a name the program uses but the table lacks; the next one catches a table
  // entry the font has no glyph for.
  for (const char *name : kNamedInTheProgram)
    EXPECT_NE(StockIcons::glyph(QString::fromLatin1(name)), 0u) << name;
  for (const QString &name : StockIcons::names()) {
    const char32_t codepoint = StockIcons::glyph(name);
    ASSERT_NE(codepoint, 0u) << name.toStdString();
    EXPECT_TRUE(metrics.inFontUcs4(codepoint)) << name.toStdString();
  }
}

// The generated table must agree with the package it was taken from.
TEST(StockIcons, CodepointsMatchThePackagedList) {
  QFile file(QStringLiteral("/usr/share/fonts-material-design-icons-iconfont/scss/_variables.scss"));
  // Needs the font package installed on the machine; without its list the test fails here instead
  // of being skipped.
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  QHash<QString, char32_t> packaged;
  // Matches entries such as "close": e5cd, capturing the name and the hex digits. The raw string
  // has its own delimiter because the pattern contains a parenthesis followed by a quote, which
  // would end a plain one.
  const QRegularExpression entry(QStringLiteral(R"re("([a-z0-9_]+)":\s*([0-9a-f]+))re"));
  for (auto it = entry.globalMatch(QString::fromUtf8(file.readAll())); it.hasNext();) {
    const auto match = it.next();
    packaged.insert(match.captured(1), char32_t(match.captured(2).toUInt(nullptr, 16)));
  }
  // Guards against a changed file format: if the pattern matched nothing, the loop below would
  // skip every name and compare nothing.
  ASSERT_GT(packaged.size(), 1000);
  int direct = 0;
  for (const QString &name : StockIcons::names()) {
    if (!packaged.contains(name)) continue;  // a fallback name
    ++direct;
    EXPECT_EQ(StockIcons::glyph(name), packaged.value(name)) << name.toStdString();
  }
  // Fallback names are skipped above, so this makes sure that enough names were really compared.
  EXPECT_GT(direct, 50);
}

TEST(StockIcons, MissingVariantsFallBackAndUnknownNamesAreZero) {
  const std::pair<const char *, const char *> fallbacks[] = {
      {"bookmark_add_outlined", "bookmark_add"},
      {"bookmark_remove_outlined", "bookmark_remove"},
      {"content_copy_outlined", "content_copy"},
      {"save_alt_outlined", "save_alt"},
      {"share_outlined", "share"},
  };
  // A variant must give the same codepoint as the plain name, which differs only by the missing
  // "_outlined".
  for (const auto &[variant, filled] : fallbacks)
    EXPECT_EQ(StockIcons::glyph(QString::fromLatin1(variant)), StockIcons::glyph(QString::fromLatin1(filled)))
        << variant;
  EXPECT_EQ(StockIcons::glyph(u"no_such_icon"), 0u);
  EXPECT_EQ(StockIcons::glyph(u""), 0u);
  // Lookup is case-sensitive: "close" is known, "Close" is not.
  EXPECT_EQ(StockIcons::glyph(u"Close"), 0u);
}

TEST(StockIcons, PaintsTheGlyphCentredInItsBox) {
  for (const char *name : {"close", "crop_square", "expand_more"}) {
    SCOPED_TRACE(name);
    QImage image = blank();
    {
      // The inner block ends the painter before the image is read, so all drawing is finished by
      // then.
      QPainter p(&image);
      StockIcons::paint(p, QRectF(8, 8, 32, 32), QString::fromLatin1(name), QColor(200, 0, 0));
    }
    const QRect ink = inkBounds(image);
    ASSERT_FALSE(ink.isEmpty());
    // The box covers pixels 8 to 39; the allowed area runs from 7 to 40, one pixel more on each
    // side for antialiased edges.
    EXPECT_TRUE(QRect(7, 7, 34, 34).contains(ink)) << ink.x() << "," << ink.y() << " " << ink.width()
                                                   << "x" << ink.height();
    // Converted to QRectF because QRect::center() rounds to whole pixels. The box's centre is 8 +
    // 32 / 2 = 24.
    const QPointF centre = QRectF(ink).center();
    EXPECT_NEAR(centre.x(), 24.0, 2.0);
    EXPECT_NEAR(centre.y(), 24.0, 2.0);
    EXPECT_GE(std::max(ink.width(), ink.height()), 16);  // sized to the box, not a text glyph
    // Edge pixels are partly transparent, so the colour is read from the most opaque pixel, where
    // converting back from premultiplied form loses nothing.
    QRgb strongest = 0;
    for (int y = ink.top(); y <= ink.bottom(); ++y)
      for (int x = ink.left(); x <= ink.right(); ++x)
        if (qAlpha(image.pixel(x, y)) > qAlpha(strongest)) strongest = image.pixel(x, y);
    EXPECT_EQ(strongest, qRgba(200, 0, 0, 255));
  }

  QImage untouched = blank();
  {
    QPainter p(&untouched);
    StockIcons::paint(p, QRectF(8, 8, 32, 32), u"no_such_icon", Qt::red);
  }
  // An unknown name must leave the image untouched, without a placeholder box.
  EXPECT_TRUE(inkBounds(untouched).isEmpty());
}

TEST(StockIcons, AMissingFontFileIsLoggedNotFatal) {
  QStringList lines;
  const DebugPrintHook previous = setDebugPrintHook([&](const QString &line) { lines << line; });
  const QString family = StockIcons::loadFontFile(QStringLiteral("/nonexistent/MaterialIcons.ttf"));
  // Restored before the checks, since the ASSERT below may return early and the hook refers to the
  // local list.
  setDebugPrintHook(previous);
  EXPECT_TRUE(family.isEmpty());
  // Exactly one line is expected, and the check also protects the first() calls, which need a list
  // that is not empty.
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines.first().startsWith(QStringLiteral("[icons] "))) << lines.first().toStdString();
  EXPECT_TRUE(lines.first().contains(QStringLiteral("/nonexistent/MaterialIcons.ttf")));
}
