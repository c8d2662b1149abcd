#include "app/capture/annotation_painting.h"
#include "app/annotations/annotations.h"
#include "app/capture/mask_painting.h"
#include "tests/app/capture/painting_test_support.h"

#include <gtest/gtest.h>

using namespace frambo;
using frambo::testing::inkBounds;
using frambo::testing::painted;

namespace {

const ToolStyle kMask = ToolStyle::defaultFor(Tool::mask);
const ToolStyle kPlain = kMask.copyWith({.look = MaskLook::straight, .caption = MaskCaption::none});

QImage paintMask(const Rect &r, const ToolStyle &s, const PaintContext &context = {}, int w = 120, int h = 120,
                 QColor screen = Qt::transparent) {
  const auto mask = std::make_shared<MaskAnnotation>(r, s);
  return painted(w, h, [&](QPainter &p) { paintAnnotation(p, *mask, context); }, screen);
}

// A mosaic with a distinct colour in every block.
QImage mosaicImage(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(10 + 20 * x, 10 + 20 * y, 99));
  return image;
}

PaintContext fourMosaics() {
  std::vector<PaintContext::Mosaic> m;
  for (const double b : {8.0, 16.0, 24.0, 32.0}) m.push_back({mosaicImage(int(256 / b), int(256 / b)), b});
  return PaintContext(std::move(m));
}

}  // namespace

TEST(PaintContext, MosaicForTakesTheNearestBlockSize) {
  const PaintContext context = fourMosaics();
  const std::pair<double, double> cases[] = {{12, 8}, {20, 16}, {28, 24}, {100, 32}, {16, 16}, {0, 8}, {-5, 8}};
  for (const auto &[asked, used] : cases) {
    const auto m = context.mosaicFor(asked);
    ASSERT_TRUE(m) << asked;
    EXPECT_EQ(m->blockSize, used) << asked;
    EXPECT_EQ(m->image.width(), int(256 / used)) << asked;
  }
  EXPECT_FALSE(PaintContext().mosaicFor(8));
}

TEST(MaskPainting, ThinMasksDrawNothingNotEvenTheStamp) {
  for (const MaskLook look : {MaskLook::straight, MaskLook::torn, MaskLook::mosaic}) {
    const ToolStyle s = kMask.copyWith({.look = look});
    EXPECT_TRUE(inkBounds(paintMask({10, 10, 10.5, 110}, s, fourMosaics())).isNull()) << enumText(look).toStdString();
    EXPECT_TRUE(inkBounds(paintMask({10, 10, 110, 10.9}, s, fourMosaics())).isNull());
  }
}

TEST(MaskPainting, StraightBoxIsTheColour) {
  const QImage image = paintMask({10, 20, 50, 60}, kPlain.copyWith({.color = 0xFF123456}));
  EXPECT_EQ(inkBounds(image), QRect(QPoint(10, 20), QPoint(49, 59)));
  EXPECT_EQ(image.pixel(10, 20), 0xFF123456u);
  EXPECT_EQ(image.pixel(49, 59), 0xFF123456u);
}

TEST(MaskPainting, MosaicKeepsToTheScreensGridAndTheRect) {
  const Rect r{5, 5, 21, 21};  // not on the 8-pixel grid
  const QImage image = paintMask(r, kPlain.copyWith({.pixelBlock = 12, .look = MaskLook::mosaic}), fourMosaics());
  const QImage blocks = mosaicImage(32, 32);
  EXPECT_EQ(qAlpha(image.pixel(4, 4)), 0);
  EXPECT_EQ(qAlpha(image.pixel(21, 21)), 0);
  EXPECT_EQ(qAlpha(image.pixel(21, 10)), 0);
  // Blocks of the screen's grid, nearest sampled: (5..7) is block 0, (8..15)
  // block 1, (16..20) block 2.
  EXPECT_EQ(image.pixel(5, 5), blocks.pixel(0, 0));
  EXPECT_EQ(image.pixel(7, 15), blocks.pixel(0, 1));
  EXPECT_EQ(image.pixel(8, 8), blocks.pixel(1, 1));
  EXPECT_EQ(image.pixel(15, 16), blocks.pixel(1, 2));
  EXPECT_EQ(image.pixel(20, 20), blocks.pixel(2, 2));
  // Without mosaics there is no box at all.
  EXPECT_TRUE(inkBounds(paintMask(r, kPlain.copyWith({.look = MaskLook::mosaic}))).isNull());
}

TEST(TornPath, CornersStayAndTheEdgeDependsOnlyOnTheSize) {
  const Rect r{10, 20, 110, 70};  // m = 50: amplitude 3, step 6
  const QPainterPath path = tornPath(r);
  // 17 steps on the long sides, 8 on the short ones: 2 x (16 + 7) jittered
  // points, the 4 corners, the start and Qt's closing line.
  EXPECT_EQ(path.elementCount(), 1 + 2 * (16 + 1) + 2 * (7 + 1) + 1 - 1);
  for (const Offset c : {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}) {
    bool found = false;
    for (int i = 0; i < path.elementCount(); ++i) found |= QPointF(path.elementAt(i)) == c.toQt();
    EXPECT_TRUE(found);
  }
  // Every jitter stays within the amplitude of its side.
  EXPECT_TRUE(QRectF(7, 17, 106, 56).contains(path.boundingRect()));
  EXPECT_FALSE(QRectF(9, 19, 102, 52).contains(path.boundingRect()));

  const QPainterPath moved = tornPath(r.shift({37, -11}));
  ASSERT_EQ(moved.elementCount(), path.elementCount());
  for (int i = 0; i < path.elementCount(); ++i) {
    EXPECT_NEAR(moved.elementAt(i).x - 37, path.elementAt(i).x, 1e-9);
    EXPECT_NEAR(moved.elementAt(i).y + 11, path.elementAt(i).y, 1e-9);
  }
  const QPainterPath resized = tornPath({10, 20, 111, 70});
  EXPECT_NE(resized.elementAt(1).y, path.elementAt(1).y);
}

TEST(MaskPainting, TornMaskLooksTheSameAfterAMove) {
  const ToolStyle s = kMask.copyWith({.color = 0xFF2040A0});  // torn, with the stamp
  const QImage a = paintMask({20, 20, 120, 80}, s, {}, 240, 200);
  const QImage b = paintMask({60, 90, 160, 150}, s, {}, 240, 200);
  EXPECT_EQ(a.copy(0, 0, 180, 110), b.copy(40, 70, 180, 110));
  // The soft black shadow reaches beyond the torn edge (jittered by up to
  // 3.6), more below than above.
  const auto shadowIn = [&](int top) {
    int sum = 0;
    for (int y = top; y < top + 6; ++y)
      for (int x = 30; x < 110; ++x) {
        EXPECT_EQ(qRed(a.pixel(x, y)), 0);
        sum += qAlpha(a.pixel(x, y));
      }
    return sum;
  };
  const int below = shadowIn(84), above = shadowIn(10);
  EXPECT_GT(above, 0);
  EXPECT_GT(below, above);
}

TEST(Caption, HashOfTheText) {
  EXPECT_EQ(captionHash(QStringLiteral("CLASSIFIED")), 0x3C90D2D9u);
  EXPECT_EQ(captionHash(QString()), 1u);  // 0 becomes 1
  EXPECT_LT(captionHash(QStringLiteral("TOP SECRET")), 1u << 30);
}

TEST(Caption, LayoutFitsTheMaskOrIsNone) {
  const auto wide = captionLayout({0, 0, 400, 40}, QStringLiteral("CLASSIFIED"), 0xFFD32F2F);
  ASSERT_TRUE(wide);
  EXPECT_NEAR(wide->fontSize, 20, 1e-9);  // half the height wins
  EXPECT_NEAR(wide->height, 20, 1e-9);
  const auto tall = captionLayout({0, 0, 200, 400}, QStringLiteral("CLASSIFIED"), 0xFFD32F2F);
  ASSERT_TRUE(tall);
  EXPECT_NEAR(tall->width, 0.72 * 200, 3);  // 72 % of the width wins (glyph advances scale within 2 %)
  EXPECT_FALSE(captionLayout({0, 0, 40, 10}, QStringLiteral("CLASSIFIED"), 0xFFD32F2F));
  EXPECT_FALSE(captionLayout({0, 0, 400, 400}, QString(), 0xFFD32F2F));
}

TEST(Caption, NoneOrTooSmallMeansNoStamp) {
  const ToolStyle straight = kMask.copyWith({.look = MaskLook::straight});
  const QImage none = paintMask({10, 10, 110, 110}, straight.copyWith({.caption = MaskCaption::none}));
  const QImage small = paintMask({10, 10, 40, 20}, straight);
  for (int y = 10; y < 110; ++y)
    for (int x = 10; x < 110; ++x) ASSERT_EQ(none.pixel(x, y), 0xFFFFFFFFu);
  for (int y = 10; y < 20; ++y)
    for (int x = 10; x < 40; ++x) ASSERT_EQ(small.pixel(x, y), 0xFFFFFFFFu);
}

TEST(Caption, WearErasesOnlyTheStamp) {
  // A white mask with a red stamp over a blue screen: the ink is worn, but
  // nowhere does the screen show through the mask, and outside the stamp's
  // layer the mask is untouched.
  const Rect r{20, 20, 220, 120};
  const ToolStyle s = kMask.copyWith({.look = MaskLook::straight});
  const QImage image = paintMask(r, s, {}, 240, 140, QColor(0, 0, 255));
  int ink = 0;
  for (int y = 0; y < 140; ++y) {
    for (int x = 0; x < 240; ++x) {
      const QRgb p = image.pixel(x, y);
      if (!r.contains({x + 0.5, y + 0.5})) {
        ASSERT_EQ(p, qRgb(0, 0, 255)) << x << "," << y;
        continue;
      }
      ASSERT_GE(qRed(p), 0xD3 - 1) << x << "," << y;  // white or ink, never the screen
      if (qGreen(p) < 0x80) ++ink;
    }
  }
  EXPECT_GT(ink, 300);
  // The corners of the mask are beyond the stamp's layer.
  for (const QPoint c : {QPoint(21, 21), QPoint(218, 21), QPoint(21, 118), QPoint(218, 118)})
    EXPECT_EQ(image.pixel(c), 0xFFFFFFFFu);

  // Same caption, same rounded width and size: the same wear elsewhere.
  const QImage again = paintMask(r.shift({0, 0}), s, {}, 240, 140, QColor(0, 0, 255));
  EXPECT_EQ(again, image);
  clearMaskPaintCaches();
  EXPECT_EQ(paintMask(r, s, {}, 240, 140, QColor(0, 0, 255)), image);  // not only a cached copy
}

TEST(Caption, WearDependsOnTheTextAndWidth) {
  const ToolStyle s = kMask.copyWith({.look = MaskLook::straight});
  const QImage classified = paintMask({0, 0, 200, 100}, s, {}, 200, 100);
  const QImage redacted = paintMask({0, 0, 200, 100}, s.copyWith({.caption = MaskCaption::redacted}), {}, 200, 100);
  EXPECT_NE(classified, redacted);
  // The stamp tilts by 6 degrees, rising to the right.
  const QImage inkOnly = painted(200, 100, [&](QPainter &p) { paintCaption(p, {0, 0, 200, 100}, s); });
  const QRect b = inkBounds(inkOnly, 100);
  int leftTop = 100, rightTop = 100;
  for (int y = 0; y < 100; ++y) {
    if (qAlpha(inkOnly.pixel(b.left() + 8, y)) > 100) leftTop = std::min(leftTop, y);
    if (qAlpha(inkOnly.pixel(b.right() - 8, y)) > 100) rightTop = std::min(rightTop, y);
  }
  EXPECT_LT(rightTop, leftTop);
}
