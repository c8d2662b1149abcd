/*
 * Paints annotations, and one bare bubble, on a transparent canvas and reads pixels back: where
 * the ink lies, its exact colour where it is opaque and its alpha where it is translucent. Since
 * the canvas starts empty, alpha 0 means that nothing was painted at that place, and the bounds of
 * the inked pixels show how far a shape reaches. The expected values follow from the default
 * styles plus the fields a test changes, so a changed default colour or width shows up here as
 * well.
 */
#include "app/capture/annotation_painting.h"
#include "app/annotations/annotations.h"
#include "tests/app/capture/painting_test_support.h"

#include <gtest/gtest.h>

using namespace frambo;
using frambo::testing::inkBounds;
using frambo::testing::painted;

namespace {

QImage paint(const AnnotationPtr &a, int w = 100, int h = 100) {
  return painted(w, h, [&](QPainter &p) { paintAnnotation(p, *a, PaintContext()); });
}

const ToolStyle kRect = ToolStyle::defaultFor(Tool::rect);

}  // namespace

TEST(ArrowPainting, InkCoversShaftAndHeadOnly) {
  // A QRect built from two points includes both, so the expected ink covers x 8 to 21 and y 17 to
  // 22: the head's edges at 17.6 and 22.4 touch pixel rows 17 and 22.
  const QImage image = paint(std::make_shared<ArrowAnnotation>(Offset(10, 20), Offset(22, 20),
                                                               ToolStyle::defaultFor(Tool::arrow)));
  // The shaft's round cap reaches 2 before the tail; the head is 4.8 wide
  // (17.6 to 22.4) and ends at the tip.
  EXPECT_EQ(inkBounds(image), QRect(QPoint(8, 17), QPoint(21, 22)));
  // Half a unit is too short for an arrow, and then nothing is painted, not even a dot for the
  // round cap.
  EXPECT_TRUE(inkBounds(paint(std::make_shared<ArrowAnnotation>(Offset(10, 20), Offset(10.5, 20),
                                                                ToolStyle::defaultFor(Tool::arrow))))
                  .isNull());
}

TEST(FillPainting, RectFillFollowsFillAndOpacity) {
  const Rect r{10, 10, 90, 90};
  const QImage outline = paint(std::make_shared<RectAnnotation>(r, kRect));
  // (50, 50) is the middle of the rectangle, far from its edges, while (50, 10) lies on the top
  // edge and shows the outline.
  EXPECT_EQ(qAlpha(outline.pixel(50, 50)), 0);
  EXPECT_EQ(outline.pixel(50, 10), 0xFFFB8C00u);

  // The opacity applies to the fill alone: the middle drops to 0.55 x 255 = 140.25, while the
  // outline stays at alpha 255.
  const QImage filled = paint(std::make_shared<RectAnnotation>(r, kRect.copyWith({.fill = true, .opacity = 0.55})));
  EXPECT_NEAR(qAlpha(filled.pixel(50, 50)), 0.55 * 255, 1);
  EXPECT_EQ(filled.pixel(50, 10), 0xFFFB8C00u);
}

TEST(FillPainting, OnlyClosedPolylinesOfThreePointsAreFilled) {
  const ToolStyle fill = ToolStyle::defaultFor(Tool::polyline).copyWith({.fill = true});
  // At y = 40 the triangle's sides stand at x = 25 and x = 75, so ink at (50, 40) can come only
  // from the fill and not from a stroke.
  const PointList triangle{{10, 10}, {90, 10}, {50, 90}};
  EXPECT_GT(qAlpha(paint(std::make_shared<PolylineAnnotation>(triangle, true, fill)).pixel(50, 40)), 0);
  EXPECT_EQ(qAlpha(paint(std::make_shared<PolylineAnnotation>(triangle, false, fill)).pixel(50, 40)), 0);
  // Marked as closed, but two points enclose nothing. (50, 50) is on the diagonal stroke and (70,
  // 30) about 28 away from it, so only the first has ink.
  const QImage two = paint(std::make_shared<PolylineAnnotation>(PointList{{10, 10}, {90, 90}}, true, fill));
  EXPECT_EQ(qAlpha(two.pixel(70, 30)), 0);
  EXPECT_GT(qAlpha(two.pixel(50, 50)), 0);
}

TEST(PolylinePainting, OnePointIsARoundDot) {
  const ToolStyle s = ToolStyle::defaultFor(Tool::polyline).copyWith({.width = 10});
  const QImage dot = paint(std::make_shared<PolylineAnnotation>(PointList{{50, 50}}, false, s));
  // The threshold of 128 drops rim pixels that are half covered or less, so a dot of width 10
  // around (50, 50) measures pixels 45 to 54 on both axes.
  EXPECT_EQ(inkBounds(dot, 128), QRect(45, 45, 10, 10));
  EXPECT_LT(qAlpha(dot.pixel(45, 45)), 30);  // round, not square
  // An empty point list is accepted as input and leaves the canvas untouched.
  EXPECT_TRUE(inkBounds(paint(std::make_shared<PolylineAnnotation>(PointList(), false, s))).isNull());
}

TEST(MarkerPainting, TranslucentSolidAndEvenWhereItCrossesItself) {
  const ToolStyle s = ToolStyle::defaultFor(Tool::marker).copyWith({.width = 10, .line = LineStyle::dashed});
  const QImage dot = paint(std::make_shared<MarkerAnnotation>(PointList{{50, 50}}, s));
  // A fully covered marker pixel has an alpha of only about 140, so half coverage is near 70 here,
  // not 128 as for opaque ink.
  EXPECT_EQ(inkBounds(dot, 70), QRect(45, 45, 10, 10));

  // A cross-shaped stroke: the crossing is no darker, and no dash applies.
  const QImage cross =
      paint(std::make_shared<MarkerAnnotation>(PointList{{10, 50}, {90, 50}, {50, 10}, {50, 90}}, s));
  // (20, 50) lies on the first segment alone, while the third segment crosses it at (50, 50). Two
  // strokes blended one over the other would give 0.55 + 0.45 x 0.55, about 0.80 or alpha 203, at
  // the crossing.
  const int alpha = qAlpha(cross.pixel(20, 50));
  EXPECT_NEAR(alpha, 0.55 * 255, 1);
  EXPECT_EQ(qAlpha(cross.pixel(50, 50)), alpha);
  for (int x = 10; x < 90; ++x) ASSERT_EQ(qAlpha(cross.pixel(x, 50)), alpha) << x;
}

TEST(MarkPainting, BoxOnlyWhenSetAndNeverFilled) {
  // fill is set here, yet (80, 80) inside the box has to stay empty, which shows that a mark
  // ignores the field.
  const ToolStyle s = ToolStyle::defaultFor(Tool::check).copyWith({.fill = true});
  const Rect r{10, 10, 90, 90};
  const QImage plain = paint(std::make_shared<MarkAnnotation>(Tool::check, r, s));
  const QImage boxed = paint(std::make_shared<MarkAnnotation>(Tool::check, r, s.copyWith({.box = true})));
  EXPECT_EQ(qAlpha(plain.pixel(50, 10)), 0);
  EXPECT_EQ(boxed.pixel(50, 10), 0xFF43A047u);
  EXPECT_EQ(qAlpha(boxed.pixel(80, 80)), 0);
  // The stroke runs through the check's middle point.
  const auto pts = std::static_pointer_cast<const MarkAnnotation>(
                       std::make_shared<MarkAnnotation>(Tool::check, r, s))->strokePoints();
  EXPECT_EQ(plain.pixel(int(pts[1].dx), int(pts[1].dy) - 1), 0xFF43A047u);

  const QImage cross = paint(std::make_shared<MarkAnnotation>(Tool::cross, r, ToolStyle::defaultFor(Tool::cross)));
  EXPECT_EQ(cross.pixel(50, 50), 0xFFE53935u);  // where the two strokes meet
  EXPECT_EQ(qAlpha(cross.pixel(50, 20)), 0);
}

TEST(NumberPainting, DiscsOfRadius14And13WithLabelAt16_1) {
  // At font size 20 the badge has an outer radius of 14, so around (50, 50) it spans 36 to 64, the
  // 28 pixels expected of the ink bounds below.
  const auto badge = std::make_shared<NumberAnnotation>(Offset(50, 50), 12,
                                                        ToolStyle::defaultFor(Tool::number).copyWith({.fontSize = 20}));
  const TextStyle label = numberLabelStyle(*badge);
  EXPECT_NEAR(label.fontSize, 16.1, 1e-12);
  EXPECT_EQ(label.weight, 700);
  EXPECT_EQ(label.color, 0xFFFFFFFFu);

  const QImage image = paint(badge);
  // The ring from 13 to 14 is the quarter-alpha black; inside it the colour.
  EXPECT_NEAR(qAlpha(image.pixel(63, 50)), 0x40, 4);
  // Pixel 63 covers x from 63 to 64, which is 13 to 14 from the centre and so lies in the ring;
  // pixel 64 is just outside the badge.
  EXPECT_EQ(qRed(image.pixel(63, 50)), 0);
  EXPECT_EQ(qAlpha(image.pixel(64, 50)), 0);
  EXPECT_EQ(image.pixel(61, 50), 0xFFFB8C00u);
  EXPECT_EQ(inkBounds(image), QRect(36, 36, 28, 28));
  // White digits around the centre, inside a box about the label's size.
  QRect white;
  // Only pure white counts, so edge pixels blended with the badge colour are left out and the box
  // may come out a little small, which the tolerances below allow for.
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x)
      if (image.pixel(x, y) == 0xFFFFFFFFu) white = white.united(QRect(x, y, 1, 1));
  // Without this, a label that was not drawn would be measured as an empty rectangle.
  ASSERT_FALSE(white.isNull());
  EXPECT_NEAR(white.center().x(), 50, 1.5);
  EXPECT_NEAR(white.center().y(), 50, 1.5);
  EXPECT_NEAR(white.height(), 0.73 * 16.1, 2);  // the digits' cap height
}

TEST(TextPainting, EmptyTextDrawsNotEvenItsBubble) {
  // A bubble frame is asked for, so skipping just the glyphs would still leave ink on the canvas.
  const ToolStyle bubble = ToolStyle::defaultFor(Tool::text).copyWith({.frame = TextFrame::bubble});
  EXPECT_TRUE(inkBounds(paint(std::make_shared<TextAnnotation>(Offset(20, 20), QString(), TextAnnotation::kNoWrap,
                                                               bubble)))
                  .isNull());
}

TEST(TextPainting, GlyphsAtTheirSizeWithAShadowBelow) {
  const ToolStyle s = ToolStyle::defaultFor(Tool::text).copyWith({.color = 0xFFFFFFFF, .fontSize = 40});
  const auto text = std::make_shared<TextAnnotation>(Offset(10, 10), QStringLiteral("H"), TextAnnotation::kNoWrap, s);
  const QImage image = paint(text, 80, 80);
  QRect white;
  // Red above 200 keeps the dark shadow out of the box, and alpha above 200 keeps out the faint
  // edges of the glyph.
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x)
      if (qRed(image.pixel(x, y)) > 200 && qAlpha(image.pixel(x, y)) > 200) white = white.united(QRect(x, y, 1, 1));
  ASSERT_FALSE(white.isNull());
  EXPECT_NEAR(white.height(), 0.73 * 40, 2.5);  // laid out in pixels, not points
  // The shadow: dark and translucent just under the glyph, none far away.
  const QRgb under = image.pixel(white.center().x() - 6, white.bottom() + 2);
  EXPECT_GT(qAlpha(under), 20);
  EXPECT_LT(qRed(under), 40);
  EXPECT_EQ(qAlpha(image.pixel(white.center().x(), white.bottom() + 12)), 0);

  // A bubble has no shadow: under the glyph only the bubble's white.
  const auto inBubble = std::make_shared<TextAnnotation>(
      Offset(10, 10), QStringLiteral("H"), TextAnnotation::kNoWrap,
      s.copyWith({.color = 0xFF000000, .frame = TextFrame::bubble, .tail = BubbleTail::none}));
  // The probe point still comes from the first image. That works because both texts have the same
  // letter, position and size, so the glyph's lower edge is in the same place.
  const QImage b = paint(inBubble, 80, 80);
  EXPECT_EQ(b.pixel(white.center().x() - 6, white.bottom() + 2), 0xFFFFFFFFu);
}

TEST(BubblePainting, WhiteInsideOutlinedInTheColour) {
  const ToolStyle s = ToolStyle::defaultFor(Tool::text).copyWith({.frame = TextFrame::bubble, .tail = BubbleTail::bottom});
  const Rect textRect{30, 30, 70, 50};
  const QImage image = painted(100, 100, [&](QPainter &p) {
    // paintBubble is called without paintAnnotation around it, so the test sets antialiasing
    // itself.
    p.setRenderHint(QPainter::Antialiasing);
    paintBubble(p, textRect, s);
  });
  EXPECT_EQ(image.pixel(50, 40), 0xFFFFFFFFu);
  // Padding 0.3 x 20 = 6 above the text: the outline (width 2) sits at y = 24.
  EXPECT_EQ(image.pixel(50, 24), 0xFFFB8C00u);
  // With a width of 2 around y = 24 the outline covers 23 to 25, so row 21 is clear of it.
  EXPECT_EQ(qAlpha(image.pixel(50, 21)), 0);
  // The tail points 14 below the padded box (bottom 56).
  EXPECT_GT(qAlpha(image.pixel(50, 66)), 0);
  // The tip is at 56 + 14 = 70: row 66 is inside the tail, and row 73 is past the tip and its
  // outline.
  EXPECT_EQ(qAlpha(image.pixel(50, 73)), 0);
}
