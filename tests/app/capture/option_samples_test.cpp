/*
 * Draws the small samples for the tool options onto transparent images and judges them by the
 * alpha or colour of a few pixels. Box sizes and repaint decisions are asked of the painters
 * directly, without drawing. The sampled points follow from each sample's insets and box size, so
 * a change of geometry means working them out again.
 */
#include "app/capture/overlay/option_samples.h"

#include <QImage>
#include <gtest/gtest.h>

namespace frambo {
namespace {

template <typename P>
QImage render(QSizeF box, const P &painter) {
  QImage image(box.toSize(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter canvas(&image);
  painter.paint(canvas, box);
  canvas.end();
  return image;
}

TEST(OptionSamples, BoxSizes) {
  // A width of 1 still gets a height of 2, while 7.2 and 8 come back as they are, not rounded to
  // whole pixels.
  EXPECT_EQ(StrokeIconPainter::sizeFor(20, 1), QSizeF(20, 2));
  EXPECT_EQ(StrokeIconPainter::sizeFor(72, 8), QSizeF(72, 8));
  EXPECT_EQ(StrokeIconPainter::sizeFor(20, 18 * 0.4), QSizeF(20, 7.2));  // a marker of 18 on its button
  EXPECT_EQ(OpacityIconPainter::sizeFor(72), QSizeF(72, 12));
  EXPECT_EQ(MaskLookPainter::sizeFor(40), QSizeF(40, 28));
  EXPECT_EQ(PixelBlockPainter::sizeFor(24), QSizeF(24, 24));
  EXPECT_EQ(ArrowIconPainter::sizeFor(22), QSizeF(22, 10));
  EXPECT_EQ(BubbleIconPainter::sizeFor(), QSizeF(30, 26));
}

TEST(OptionSamples, PixelBlockCellsGrowWithTheBlock) {
  // The cells lie on a straight line, 1.5 + 0.22 * block: each 8 more adds 1.76, and 32 gives 1.5
  // + 7.04 = 8.54.
  const double expected[][2] = {{8, 3.26}, {16, 5.02}, {24, 6.78}, {32, 8.54}};
  for (const auto &[block, cell] : expected) EXPECT_NEAR(PixelBlockPainter::cellFor(18, block), cell, 1e-9) << block;
}

TEST(OptionSamples, AWideStrokeKeepsItsRoundCapsInsideTheBox) {
  const QImage image = render({72, 8}, StrokeIconPainter{.color = 0xFF000000, .width = 8, .lineStyle = LineStyle::solid});
  // The centre row is covered from end to end, the corners are not (round caps).
  EXPECT_GT(qAlpha(image.pixel(1, 4)), 128);
  EXPECT_GT(qAlpha(image.pixel(70, 4)), 128);
  // With a cap of radius 4 centred at (4, 4), the corner pixel's centre (0.5, 0.5) is about 4.95
  // away and so outside the ink.
  EXPECT_LT(qAlpha(image.pixel(0, 0)), 64);
  EXPECT_LT(qAlpha(image.pixel(71, 7)), 64);
}

TEST(OptionSamples, TheOpacityBarHidesTheTrackOnlyWhenOpaque) {
  // A white track under a black bar: the track shows through as grey.
  const auto centre = [](double opacity) {
    const QImage image = render({72, 12}, OpacityIconPainter{.trackColor = 0xFFFFFFFF, .color = 0xFF000000,
                                                              .opacity = opacity});
    return qRed(image.pixel(36, 6));
  };
  EXPECT_EQ(centre(1.0), 0);
  // A quarter of black over opaque white leaves about 0.75 * 255 = 191.
  EXPECT_GT(centre(0.25), 150);
}

TEST(OptionSamples, TheMosaicCheckerAlternatesAndIsClipped) {
  const QImage image = render({40, 28}, MaskLookPainter{.color = 0xFF000000, .look = MaskLook::mosaic});
  // The height less 1.5 at both ends, cut into three rows: 25 / 3 = 8.33. The indices are row,
  // then column; (0, 0) samples pixel (5, 5).
  const double cell = (28 - 3) / 3.0;
  const auto alphaAt = [&](int i, int j) {
    return qAlpha(image.pixel(int(1.5 + (j + 0.5) * cell), int(1.5 + (i + 0.5) * cell)));
  };
  EXPECT_EQ(alphaAt(0, 0), 255);
  EXPECT_NEAR(alphaAt(0, 1), 77, 2);
  EXPECT_NEAR(alphaAt(1, 0), 77, 2);
  EXPECT_EQ(alphaAt(1, 1), 255);
  // Nothing past the rectangle inset by 1.5.
  EXPECT_EQ(qAlpha(image.pixel(39, 14)), 0);
  EXPECT_EQ(qAlpha(image.pixel(20, 27)), 0);
}

TEST(OptionSamples, BubbleSampleFitsItsBoxAndFrameNoneIsJustTheText) {
  for (TextFrame frame : {TextFrame::none, TextFrame::bubble}) {
    for (BubbleTail tail : {BubbleTail::none, BubbleTail::bottomLeft, BubbleTail::right}) {
      // The image is 2 larger than the box on each side, so ink that leaves the box lands on a
      // margin where it is seen instead of being cut off.
      QImage image(34, 30, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      QPainter canvas(&image);
      canvas.translate(2, 2);
      BubbleIconPainter{.color = 0xFF000000, .frame = frame, .tail = tail}.paint(canvas, {30, 26});
      canvas.end();
      int inked = 0;
      for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 34; ++x) {
          const bool inside = x >= 2 && x < 32 && y >= 2 && y < 28;
          if (qAlpha(image.pixel(x, y)) > 0) {
            ++inked;
            EXPECT_TRUE(inside) << int(frame) << "/" << int(tail) << " at " << x << "," << y;
          }
        }
      }
      // Without this a painter that draws nothing would pass the check above.
      EXPECT_GT(inked, 10);
    }
  }
}

TEST(OptionSamples, EqualPaintersDoNotRepaint) {
  const StrokeIconPainter a{.color = 0xFF112233, .width = 2, .lineStyle = LineStyle::dashed};
  StrokeIconPainter b = a;
  EXPECT_FALSE(b.shouldRepaint(a));
  b.lineStyle = LineStyle::dotted;
  EXPECT_TRUE(b.shouldRepaint(a));
  const BubbleEditorPainter e{.style = ToolStyle::defaultFor(Tool::text), .insets = {1, 2, 3, 4}};
  BubbleEditorPainter f = e;
  EXPECT_FALSE(f.shouldRepaint(e));
  f.insets.setLeft(5);
  EXPECT_TRUE(f.shouldRepaint(e));
}

}  // namespace
}  // namespace frambo
