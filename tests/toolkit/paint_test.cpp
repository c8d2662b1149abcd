/*
 * Checks the paint helpers by drawing into small premultiplied images and reading the pixels back,
 * and the LRU cache by its costs. The blur is measured against the mass and variance a Gaussian
 * should give and against its own transpose. Layers and shadows are compared with the same drawing
 * made another way. The shadow cache is shared state, so its test empties it first and picks its
 * keys with care.
 */
#include "toolkit/paint/blur.h"
#include "toolkit/paint/lru_cache.h"
#include "toolkit/paint/paint_layer.h"
#include "toolkit/paint/shadow.h"

#include <QPainter>
#include <gtest/gtest.h>
#include <cmath>

using namespace frambo;

namespace {

// A new QImage holds uninitialised pixels, so the fill is needed for a known start.
QImage blank(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

}  // namespace

TEST(GaussianBlur, SpreadsLikeAGaussianAndKeepsTheMass) {
  for (const double sigma : {1.5, 4.0, 9.0}) {
    SCOPED_TRACE(sigma);
    QImage image = blank(101, 101);
    // The temporary painter ends with this statement, so none is active on the image when it is
    // blurred.
    QPainter(&image).fillRect(45, 45, 11, 11, Qt::white);  // a square of mass 121
    gaussianBlur(image, sigma);
    double mass = 0, varX = 0;
    for (int y = 0; y < 101; ++y)
      for (int x = 0; x < 101; ++x) {
        const double a = qAlpha(image.pixel(x, y)) / 255.0;
        mass += a;
        varX += a * (x - 50) * (x - 50);
      }
    EXPECT_NEAR(mass, 121, 121 * 0.03);
    // The square's own variance (121 - 1) / 12 plus the blur's sigma^2.
    EXPECT_NEAR(varX / mass, 10 + sigma * sigma, 0.12 * (10 + sigma * sigma));
    // Symmetric, and premultiplied colour follows alpha.
    EXPECT_EQ(image.pixel(50 - 8, 50), image.pixel(50 + 8, 50));
    EXPECT_EQ(image.pixel(50, 50 - 8), image.pixel(50, 50 + 8));
    const QRgb p = image.pixel(50, 50 + 8);
    EXPECT_NEAR(qRed(p), qAlpha(p), 1);
  }
}

TEST(GaussianBlur, ColumnsBlurLikeRows) {
  // Random premultiplied noise in a tall, narrow image whose windows reach
  // past both ends: blurring its transpose and transposing back must give
  // the same pixels, up to the rounding of the passes' other order.
  QImage image = blank(23, 61);
  std::uint32_t state = 7;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      state = state * 1103515245u + 12345u;
      // Scaling by a keeps every channel within alpha, as premultiplied pixels require: a = 200
      // and a middle byte of 255 give c = 200, green 100 and blue 134.
      const int a = int(state >> 24), c = int((state >> 16) & 0xFF) * a / 255;
      image.setPixel(x, y, qRgba(c, c / 2, a - c / 3, a));
    }
  for (const double sigma : {1.2, 3.0, 14.0}) {
    SCOPED_TRACE(sigma);
    // This matrix swaps x and y, turning 23 by 61 into 61 by 23; applying it again restores the
    // layout.
    QImage rows = image, columns = image.transformed(QTransform(0, 1, 1, 0, 0, 0));
    gaussianBlur(rows, sigma);
    gaussianBlur(columns, sigma);
    columns = columns.transformed(QTransform(0, 1, 1, 0, 0, 0));
    ASSERT_EQ(rows.size(), columns.size());
    int worst = 0;
    for (int y = 0; y < rows.height(); ++y)
      for (int x = 0; x < rows.width(); ++x)
        for (int shift = 0; shift < 32; shift += 8)
          worst = std::max(worst, std::abs(int(rows.pixel(x, y) >> shift & 0xFF) - int(columns.pixel(x, y) >> shift & 0xFF)));
    EXPECT_LE(worst, 3);
    // A blur that did nothing would pass the comparison above, so the image must also have
    // changed.
    EXPECT_NE(rows, image);
  }
}

TEST(GaussianBlur, TinySigmaLeavesTheImage) {
  QImage image = blank(9, 9);
  image.setPixel(4, 4, 0xFFFFFFFF);
  const QImage before = image;
  gaussianBlur(image, 0.1);
  EXPECT_EQ(image, before);
}

// The budget is 10. Entries 1 and 2 use 8, and adding 3 would make 12, so 2 goes, since the lookup
// has made 1 more recent.
TEST(LruCache, EvictsTheLeastRecentlyUsedByCost) {
  LruCache<int, QString> cache(10);
  cache.insert(1, QStringLiteral("a"), 4);
  cache.insert(2, QStringLiteral("b"), 4);
  QString v;
  ASSERT_TRUE(cache.find(1, v));  // 1 is now the most recent
  cache.insert(3, QStringLiteral("c"), 4);
  EXPECT_FALSE(cache.find(2, v));
  EXPECT_TRUE(cache.find(1, v));
  EXPECT_EQ(v, QStringLiteral("a"));
  EXPECT_TRUE(cache.find(3, v));
  cache.insert(4, QStringLiteral("huge"), 11);  // costlier than the cache: not kept
  EXPECT_FALSE(cache.find(4, v));
  EXPECT_EQ(cache.size(), 2u);
  // 8 - 4 + 6 is exactly 10, so 1 stays; counting the old cost as well would give 14 and push it
  // out.
  cache.insert(3, QStringLiteral("c2"), 6);  // replacing frees the old cost
  EXPECT_TRUE(cache.find(1, v));
  EXPECT_TRUE(cache.find(3, v));
  EXPECT_EQ(v, QStringLiteral("c2"));
}

TEST(PaintLayer, LandsWhereDirectDrawingWould) {
  QImage direct = blank(60, 60), layered = blank(60, 60);
  const auto draw = [](QPainter &p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::red);
    p.drawEllipse(QPointF(5, 3), 8, 5);
  };
  {
    QPainter p(&direct);
    p.translate(30, 20);
    p.rotate(20);
    p.scale(1.5, 1.5);
    draw(p);
  }
  {
    QPainter p(&layered);
    p.translate(30, 20);
    p.rotate(20);
    p.scale(1.5, 1.5);
    // The bounds are in the painter's own coordinates and must enclose the ellipse, which spans -3
    // to 13 by -2 to 8.
    PaintLayer layer(QRectF(-10, -10, 30, 30), deviceTransformOf(p));
    ASSERT_FALSE(layer.isEmpty());
    draw(layer.painter());
    const QPoint origin = layer.origin();
    drawDeviceImage(p, origin, layer.finish());
    // The caller's transform is kept.
    EXPECT_EQ(p.worldTransform().dx(), 30);
  }
  EXPECT_EQ(layered, direct);
  EXPECT_TRUE(PaintLayer(QRectF(0, 0, 0, 10), QTransform()).isEmpty());
}

TEST(ElevationShadow, CachedShadowMovesWithItsShape) {
  clearShadowCache();
  QPainterPath square;
  square.addRect(0, 0, 20, 20);
  const auto shadowAt = [&](Offset anchor, std::optional<std::uint64_t> key) {
    QImage image = blank(100, 100);
    QPainter p(&image);
    paintElevationShadow(p, square, anchor, 0xFF000000, 4, true, key);
    return image;
  };
  const QImage a = shadowAt({20, 20}, 7), b = shadowAt({50, 40}, 7);
  // The anchors differ by (30, 20), so the same shift must line up the two images pixel for pixel.
  EXPECT_EQ(a.copy(0, 0, 50, 60), b.copy(30, 20, 50, 60));
  EXPECT_EQ(shadowAt({20, 20}, std::nullopt), a);  // the same as blurring afresh
  // Soft, darker under the shape than above it, and under it with a
  // transparent occluder.
  EXPECT_GT(qAlpha(a.pixel(30, 42)), qAlpha(a.pixel(30, 17)));
  // The square covers rows 20 to 39, so rows 17 and 42 are equally far outside it and differ only
  // by the shadow's downward shift.
  EXPECT_GT(qAlpha(a.pixel(30, 17)), 0);
  EXPECT_GT(qAlpha(a.pixel(30, 30)), 0);
  EXPECT_EQ(qAlpha(a.pixel(30, 30 + int(elevationShadowExtent(4)) + 12)), 0);

  QImage opaque = blank(100, 100);
  {
    QPainter p(&opaque);
    // A key other than 7 keeps the shadow cached for the transparent occluder from being used
    // here.
    paintElevationShadow(p, square, {20, 20}, 0xFF000000, 4, false, 8);
  }
  EXPECT_EQ(qAlpha(opaque.pixel(30, 30)), 0);
  EXPECT_EQ(opaque.pixel(30, 45), a.pixel(30, 45));
}
