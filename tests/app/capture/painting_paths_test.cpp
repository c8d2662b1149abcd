/*
 * Checks the geometry that exists before any painting: how a path is cut into dashes and dots, and
 * where an arrow's shaft and heads lie. Dashes are judged by the lengths of the separate subpaths,
 * which the helpers measure, so no pixels are involved. The rule behind the numbers is that a
 * pattern is stretched or squeezed until a whole number of repeats fits, with a gap after the last
 * piece on a closed outline but none on an open line.
 */
#include "app/capture/annotation_painting.h"

#include <QPolygonF>
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using namespace frambo;

namespace {

// Adds up straight distances between neighbouring points, so a curved dash comes out slightly
// short. Fewer than two points give 0.
double lengthOf(const QPolygonF &p) {
  double l = 0;
  for (qsizetype i = 1; i < p.size(); ++i) l += std::hypot(p[i].x() - p[i - 1].x(), p[i].y() - p[i - 1].y());
  return l;
}

// Keeps the order of the subpaths, so entry i is the i-th dash or dot along the path.
std::vector<double> pieceLengths(const QPainterPath &path) {
  std::vector<double> out;
  for (const QPolygonF &p : path.toSubpathPolygons()) out.push_back(lengthOf(p));
  return out;
}

QPainterPath line(double length) {
  QPainterPath p;
  p.moveTo(0, 0);
  p.lineTo(length, 0);
  return p;
}

}  // namespace

TEST(DashedPath, ShortLineIsOneStretchedDash) {
  // Dash 6, gap 4, span 14: one repeat stretched by 1.4 gives a dash to 8.4.
  const std::array<double, 2> pattern{3, 2};
  const QPainterPath dashes = dashedPath(line(10), pattern, 2);
  const auto polygons = dashes.toSubpathPolygons();
  ASSERT_EQ(polygons.size(), 1);
  EXPECT_NEAR(polygons[0].first().x(), 0, 1e-9);
  EXPECT_NEAR(polygons[0].last().x(), 8.4, 1e-9);
}

TEST(DashedPath, LineStylesOnOpenLines) {
  // Dashed at width 2 has dashes of 6 and gaps of 4: a length of 100 gives span 104, n =
  // round(10.4) = 10 and k = 1.04, so the first dash is 6.24. For length 1 at width 4 the span is
  // 9 against a total of 20, which would round to 0, but one piece is still made.
  struct Case {
    LineStyle style;
    double length, width;
    std::size_t pieces;
    double firstPiece;
  };
  // span = length + last gap; n = round(span / total); k = span / (n total).
  const Case cases[] = {
      {LineStyle::dashed, 100, 2, 10, 6 * 1.04},
      {LineStyle::dotted, 100, 4, 13, 0.4 * (108.0 / (13 * 8.4))},
      {LineStyle::dashDot, 100, 2, 14, 6 * (104.0 / (7 * 14.2))},
      {LineStyle::dashed, 1, 4, 1, 1},  // the dash is cut at the line's end
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(enumText(c.style).toStdString() + " " + std::to_string(c.length));
    const auto lengths = pieceLengths(styledPath(line(c.length), c.style, c.width));
    // Stops on a wrong count, so that lengths[0] is not read from an empty list.
    ASSERT_EQ(lengths.size(), c.pieces);
    EXPECT_NEAR(lengths[0], c.firstPiece, 1e-6);
  }
}

TEST(DashedPath, DashDotAlternatesDashesAndDots) {
  const auto lengths = pieceLengths(styledPath(line(100), LineStyle::dashDot, 2));
  // One repeat is dash 6, gap 4, dot 0.2 and gap 4, together 14.2. 104 / 14.2 = 7.3 rounds to 7
  // repeats, which puts the dots at the odd places.
  const double k = 104.0 / (7 * 14.2);
  for (std::size_t i = 0; i < lengths.size(); ++i) EXPECT_NEAR(lengths[i], (i % 2 ? 0.2 : 6) * k, 1e-6) << i;
}

TEST(DashedPath, ClosedOutlineHasWholeRepeatsWithoutSeam) {
  QPainterPath rect;
  rect.addRect(0, 0, 103, 50);  // perimeter 306: 31 repeats of 10, squeezed
  const auto dashes = dashedPath(rect, std::array<double, 2>{3, 2}, 2);
  const auto lengths = pieceLengths(dashes);
  ASSERT_EQ(lengths.size(), 31u);
  const double k = 306.0 / 310;
  for (const double l : lengths) EXPECT_NEAR(l, 6 * k, 1e-6);
  // The last gap ends exactly at the start again.
  const QPolygonF last = dashes.toSubpathPolygons().last();
  // The outline starts at (0, 0), so the distance from the last dash's end to the origin is the
  // closing gap, 4k or about 3.95.
  EXPECT_NEAR(std::hypot(last.last().x(), last.last().y()), 4 * k, 1e-6);
}

TEST(DashedPath, EveryContourIsStretchedOnItsOwn) {
  QPainterPath two = line(10);
  two.moveTo(0, 20);
  two.lineTo(100, 20);
  const auto lengths = pieceLengths(dashedPath(two, std::array<double, 2>{3, 2}, 2));
  // The line of 10 gives one dash stretched by 1.4 and the line of 100 ten stretched by 1.04; one
  // stretch shared by both would miss these lengths.
  ASSERT_EQ(lengths.size(), 1u + 10u);
  EXPECT_NEAR(lengths[0], 8.4, 1e-9);
  EXPECT_NEAR(lengths[1], 6 * 1.04, 1e-6);
}

TEST(DashedPath, KeepsTheInputAndSolidIsThePathItself) {
  const QPainterPath path = line(50);
  const QPainterPath copy = path;
  (void)dashedPath(path, std::array<double, 2>{3, 2}, 2);
  EXPECT_EQ(path, copy);
  EXPECT_EQ(styledPath(path, LineStyle::solid, 4), path);
  // A zero width gives a pattern of no length: the line stays whole rather
  // than repeating without end.
  EXPECT_EQ(styledPath(path, LineStyle::dashed, 0), path);
}

TEST(DashedPath, CurvesAreMeasuredAlongTheirOutline) {
  QPainterPath circle;
  circle.addEllipse(QPointF(0, 0), 50, 50);
  const auto lengths = pieceLengths(dashedPath(circle, std::array<double, 2>{3, 2}, 2));
  // Circumference 314.16: 31 repeats.
  ASSERT_EQ(lengths.size(), 31u);
  // 6 x 314.16 / 310 is about 6.08. The tolerance is wider than for straight lines because the
  // curve is measured through short straight pieces.
  EXPECT_NEAR(lengths[0], 6 * (2 * M_PI * 50) / 310, 0.05);
}

TEST(ArrowGeometry, HeadFollowsLengthAndWidth) {
  const ToolStyle style = ToolStyle::defaultFor(Tool::arrow);  // width 4
  const auto g = arrowGeometry({10, 20}, {22, 20}, style);
  ASSERT_TRUE(g);
  // The arrow is 12 long and its head takes 6 of that, so the shaft ends at x = 22 - 6 = 16.
  EXPECT_DOUBLE_EQ(g->headLength, 6);
  EXPECT_DOUBLE_EQ(g->headWidth, 4.8);
  EXPECT_EQ(g->shaftStart, Offset(10, 20));
  EXPECT_EQ(g->shaftEnd, Offset(16, 20));
  EXPECT_EQ(g->tipHead[0], Offset(22, 20));
  EXPECT_NEAR(g->tipHead[1].dy, 22.4, 1e-12);
  EXPECT_NEAR(g->tipHead[2].dy, 17.6, 1e-12);
  EXPECT_FALSE(g->tailHead);

  const auto both = arrowGeometry({10, 20}, {22, 20}, style.copyWith({.heads = ArrowHeads::both}));
  ASSERT_TRUE(both && both->tailHead);
  // Two heads share the 12: with 4 each, 4 remain for the shaft, which now starts at 10 + 4 = 14.
  EXPECT_DOUBLE_EQ(both->headLength, 4);
  EXPECT_EQ(both->shaftStart, Offset(14, 20));
  EXPECT_EQ((*both->tailHead)[0], Offset(10, 20));

  // A long arrow's head is capped at 4.5 widths.
  EXPECT_DOUBLE_EQ(arrowGeometry({0, 0}, {0, 300}, style)->headLength, 18);
  // An arrow this short has no geometry, so callers must test the result before using it.
  EXPECT_FALSE(arrowGeometry({0, 0}, {0.5, 0}, style));
}
