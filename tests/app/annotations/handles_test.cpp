/*
 * Pins down the geometry behind dragging handles, first in the free functions that move, limit,
 * snap and scale, then in the annotations' withHandle and withCorners. Annotations are immutable
 * here: an edit yields a new object, and an edit that changes nothing yields the very same one.
 * EXPECT_EQ on two shared pointers compares addresses, so such lines test identity and not merely
 * equal content. The handle index carries the meaning throughout, which makes the order of the
 * handle lists part of the contract.
 */
#include "app/annotations/annotation_handles.h"
#include "app/annotations/annotations.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace frambo;

// Both lists run clockwise from the top-left, with y growing downwards. Among the eight, even
// indices are corners and odd ones are side midpoints; among the four, index 2 is the bottom-right
// corner. The drag tests below depend on these numbers.
TEST(Handles, RectAndCornerHandlesAreInTheirOrder) {
  const Rect r{10, 20, 50, 60};
  const auto h = rectHandles(r);
  const std::array<Offset, 8> expected{{{10, 20}, {30, 20}, {50, 20}, {50, 40}, {50, 60}, {30, 60}, {10, 60}, {10, 40}}};
  EXPECT_EQ(h, expected);
  const std::array<Offset, 4> corners{{{10, 20}, {50, 20}, {50, 60}, {10, 60}}};
  EXPECT_EQ(cornerHandles(r), corners);
}

TEST(Handles, RectWithHandleMovesItsSidesAndFlips) {
  const Rect r{10, 10, 50, 50};
  struct Case {
    int index;
    Offset p;
    Rect expected;
  };
  // A corner moves two sides and a midpoint only one, so the other coordinate of p is ignored:
  // handle 3 at (0, 999) changes just the right side. That side lands at 0, left of 10, and the
  // sides are swapped to give 0..10. Indices 8 and -1 match no handle and leave the rect as it is.
  const Case cases[] = {
      {0, {60, 70}, {50, 50, 60, 70}},  // past the opposite corner: flipped
      {0, {0, 5}, {0, 5, 50, 50}},
      {1, {30, 80}, {10, 50, 50, 80}},
      {2, {70, 0}, {10, 0, 70, 50}},
      {3, {0, 999}, {0, 10, 10, 50}},
      {4, {20, 30}, {10, 10, 20, 30}},
      {5, {999, 5}, {10, 5, 50, 10}},
      {6, {0, 60}, {0, 10, 50, 60}},
      {7, {45, 0}, {45, 10, 50, 50}},
      {8, {0, 0}, {10, 10, 50, 50}},
      {-1, {0, 0}, {10, 10, 50, 50}},
  };
  for (const Case &c : cases) EXPECT_EQ(rectWithHandle(r, c.index, c.p), c.expected) << "handle " << c.index;
}

TEST(Handles, KeepInsidePullsSidesInWithoutNormalising) {
  // With a margin of 2 in a 100 x 80 area the sides may run from 2 to 98 and from 2 to 78. Left
  // and top are only raised, right and bottom only lowered, so 10 stays.
  EXPECT_EQ(keepInside({-5, 10, 120, 90}, {100, 80}, 2), (Rect{2, 10, 98, 78}));
  // For a rect wholly outside, left stays at 200 while right drops to 100. Callers must expect
  // such a crossed result.
  const Rect outside = keepInside({200, 200, 300, 300}, {100, 80}, 0);
  EXPECT_EQ(outside, (Rect{200, 200, 100, 80}));
  EXPECT_GT(outside.left, outside.right);
}

TEST(Handles, ShiftConstraints) {
  // Snapping turns the point about the anchor and keeps its distance: (10, 1) lands on the x axis
  // at sqrt(101), not at 10.
  const Offset s = snapAngle({0, 0}, {10, 1});
  EXPECT_NEAR(s.dx, std::sqrt(101.0), 1e-12);
  EXPECT_NEAR(s.dy, 0, 1e-12);
  // With no distance there is no direction to snap, so the point comes back unchanged.
  EXPECT_EQ(snapAngle({4, 4}, {4, 4}), Offset(4, 4));
  const Offset diag = snapAngle({10, 10}, {20, 21});
  EXPECT_NEAR(diag.dx - 10, diag.dy - 10, 1e-9);
  EXPECT_NEAR((diag - Offset(10, 10)).distance(), std::hypot(10, 11), 1e-9);
  const Offset up = snapAngle({0, 0}, {-1, -30});
  EXPECT_NEAR(up.dx, 0, 1e-9);
  EXPECT_NEAR(up.dy, -std::hypot(1, 30), 1e-9);

  struct Case {
    Offset anchor, p, expected;
  };
  // The longer side sets the size and each axis keeps its own direction: from (10, 10) to (4, 12)
  // is -6 by 2, which becomes -6 by 6 and ends at (4, 16). An axis with no movement counts as
  // positive, so (0, 2) gives (2, 2).
  const Case cases[] = {{{0, 0}, {3, -5}, {5, -5}},
                        {{0, 0}, {0, 2}, {2, 2}},
                        {{10, 10}, {4, 12}, {4, 16}},
                        {{0, 0}, {-3, -1}, {-3, -3}}};
  for (const Case &c : cases) EXPECT_EQ(squareCorner(c.anchor, c.p), c.expected);
}

TEST(Handles, ScaledFontSizeByCornerDistance) {
  const Rect box{0, 0, 10, 10};  // corner 2 (10, 10) against anchor (0, 0)
  struct Case {
    Offset p;
    double expected;
  };
  // The size of 20 is multiplied by the new distance from the anchor over the old one, rounded to
  // a whole number and held within 10 to 120. For (100, 100) the ratio is 10, and 200 is cut to
  // 120. For (10.2, 10) it is about 1.01, and 20.2 rounds back to 20.
  const Case cases[] = {{{20, 20}, 40}, {{100, 100}, 120}, {{1000, 1000}, 120}, {{1, 1}, 10},
                        {{0.5, 0.5}, 10}, {{13, 13}, 26}, {{10.2, 10}, 20}};
  for (const Case &c : cases) EXPECT_EQ(scaledFontSize(box, 2, c.p, 20), c.expected) << c.p.dx;
  // A box of zero size would mean dividing by zero, so the size is returned untouched.
  EXPECT_EQ(scaledFontSize({5, 5, 5, 5}, 0, {50, 50}, 20), 20) << "no distance to scale by";
}

TEST(Handles, BoxKindsReshapeByTheirRect) {
  const ToolStyle style = ToolStyle::defaultFor(Tool::check);
  const auto check = std::make_shared<MarkAnnotation>(Tool::check, Rect{10, 10, 50, 50}, style);
  // Check and cross share one class, so a reshaped copy has to carry its tool along.
  const auto moved = std::static_pointer_cast<const MarkAnnotation>(check->withHandle(0, {60, 70}));
  EXPECT_EQ(moved->tool(), Tool::check);
  EXPECT_EQ(moved->rect(), (Rect{50, 50, 60, 70}));
  EXPECT_EQ(check->handles().size(), 8u);
  EXPECT_EQ(check->handles()[4], Offset(50, 50)) << "handles sit on the rect, not the inflated bounds";

  // The corners may come in any order; the resulting rect is sorted.
  const auto drawn = std::static_pointer_cast<const MarkAnnotation>(check->withCorners({30, 5}, {0, 20}));
  EXPECT_EQ(drawn->rect(), (Rect{0, 5, 30, 20}));
  EXPECT_EQ(drawn->tool(), Tool::check);
  const auto mask = std::make_shared<MaskAnnotation>(Rect{0, 0, 10, 10}, ToolStyle::defaultFor(Tool::mask));
  EXPECT_EQ(std::static_pointer_cast<const MaskAnnotation>(mask->withHandle(4, {20, 30}))->rect(), (Rect{0, 0, 20, 30}));
  // Corners equal to the present rect must give back the same object.
  EXPECT_EQ(mask->withCorners({0, 0}, {10, 10}), mask);
}

TEST(Handles, SegmentsAndPolylines) {
  const auto line = std::make_shared<LineAnnotation>(Offset(0, 0), Offset(10, 10), ToolStyle());
  EXPECT_EQ(std::static_pointer_cast<const LineAnnotation>(line->withHandle(0, {5, 5}))->start(), Offset(5, 5));
  // Index 0 is the start, and any other index, even 7, moves the end. A polyline differs: an index
  // outside its points changes nothing.
  const auto other = std::static_pointer_cast<const LineAnnotation>(line->withHandle(7, {1, 2}));
  EXPECT_EQ(other->end(), Offset(1, 2));
  EXPECT_EQ(other->start(), Offset(0, 0));

  const auto poly = std::make_shared<PolylineAnnotation>(PointList{{0, 0}, {1, 1}, {2, 2}}, true, ToolStyle());
  EXPECT_EQ(poly->withHandle(-1, {9, 9}), poly);
  EXPECT_EQ(poly->withHandle(3, {9, 9}), poly);
  const auto edited = std::static_pointer_cast<const PolylineAnnotation>(poly->withHandle(1, {9, 9}));
  EXPECT_EQ(edited->points(), (PointList{{0, 0}, {9, 9}, {2, 2}}));
  EXPECT_TRUE(edited->closed());
  // The edit worked on a copy of the points, so the original keeps its own.
  EXPECT_EQ(poly->points(), (PointList{{0, 0}, {1, 1}, {2, 2}}));

  const auto marker = std::make_shared<MarkerAnnotation>(PointList{{0, 0}}, ToolStyle::defaultFor(Tool::marker));
  // A freehand marker offers no handles, and asking to move one returns the marker itself.
  EXPECT_TRUE(marker->handles().empty());
  EXPECT_EQ(marker->withHandle(0, {5, 5}), marker);
}

TEST(Handles, NumberCornerDragScalesAboutTheOppositeCorner) {
  const auto n = std::make_shared<NumberAnnotation>(Offset(100, 100), 7, ToolStyle::defaultFor(Tool::number));
  // Bounds (86, 86, 114, 114); corner 2 is (114, 114), its anchor (86, 86).
  const Offset anchor{86, 86};
  struct Case {
    double factor;
    double expected;
  };
  // The factor scales the drag distance, and 20 x factor is then rounded and limited as in
  // scaledFontSize: 10 gives 120, 0.05 gives 10, and 1.02 gives 20.4, which rounds to 20.
  const Case cases[] = {{2, 40}, {10, 120}, {0.05, 10}, {1.02, 20}};
  for (const Case &c : cases) {
    const AnnotationPtr r = n->withHandle(2, anchor + Offset(28, 28) * c.factor);
    EXPECT_EQ(r->style().fontSize(), c.expected) << c.factor;
    if (c.expected == 20) {
      EXPECT_EQ(r, n) << "the same size is no change";
      continue;
    }
    const auto badge = std::static_pointer_cast<const NumberAnnotation>(r);
    // The badge is defined by its centre, so growing it about a corner must also shift the centre.
    // At size 40 the box is 56 wide, and the centre moves from 100 to 114.
    EXPECT_EQ(badge->bounds().topLeft(), anchor) << c.factor;
    EXPECT_EQ(badge->number(), 7);
  }
  // Dragging the top-left corner keeps the bottom-right one.
  const auto up = n->withHandle(0, {58, 58});
  // The pointer at (58, 58) is 56 from the anchor on each axis instead of 28, hence twice the
  // size.
  EXPECT_EQ(up->style().fontSize(), 40);
  EXPECT_EQ(up->bounds().bottomRight(), Offset(114, 114));
  EXPECT_EQ(n->handles().size(), 4u);
  // Only indices 0 to 3 exist, so 4 is out of range and returns the badge itself.
  EXPECT_EQ(n->withHandle(4, {0, 0}), n);
}

TEST(Handles, TextCornerDragScalesTheFontAndKeepsTheOppositeCorner) {
  const auto t = std::make_shared<TextAnnotation>(Offset(100, 100), QStringLiteral("Some words here"), 150.0,
                                                  ToolStyle::defaultFor(Tool::text));
  const Rect b = t->bounds();
  // Four corners come first, then the right side as 4 and the left side as 5.
  ASSERT_EQ(t->handles().size(), 6u);
  const Offset farCorner = b.bottomRight() + (b.bottomRight() - b.topLeft());  // twice the distance
  const auto big = std::static_pointer_cast<const TextAnnotation>(t->withHandle(2, farCorner));
  EXPECT_EQ(big->style().fontSize(), 40);
  // The wrap width grows with the font, 150 to 300, so that the lines keep breaking at about the
  // same words.
  EXPECT_EQ(big->wrapWidth(), 300);
  EXPECT_NEAR(big->bounds().left, b.left, 1e-9);
  EXPECT_NEAR(big->bounds().top, b.top, 1e-9);

  // The centre lies half the diagonal from the fixed bottom-right corner, which halves 20 to 10.
  const auto small = std::static_pointer_cast<const TextAnnotation>(t->withHandle(0, b.center()));
  EXPECT_EQ(small->style().fontSize(), 10);
  EXPECT_NEAR(small->bounds().right, b.right, 1e-9);
  EXPECT_NEAR(small->bounds().bottom, b.bottom, 1e-9);
  // So small a pull still rounds to size 20, and the same object is returned.
  EXPECT_EQ(t->withHandle(2, b.bottomRight() + Offset(0.1, 0)), t);
}

TEST(Handles, TextSideDragSetsTheWrapWidth) {
  const ToolStyle bubble = ToolStyle::defaultFor(Tool::text).copyWith({.frame = TextFrame::bubble});
  // The plain text and the bubble surround their text with different space, so both run through
  // the same checks.
  for (const ToolStyle &style : {ToolStyle::defaultFor(Tool::text), bubble}) {
    const auto t = std::make_shared<TextAnnotation>(Offset(100, 100), QStringLiteral("a few words to wrap"),
                                                    TextAnnotation::kNoWrap, style);
    const Rect b = t->bounds();
    // The drag sets the outer width, while wrapWidth covers the text alone. The difference is 4
    // for plain text and 18 for the bubble, so an outer width of 120 leaves 116 or 102.
    const double pad = b.width() - t->textRect().width();

    const auto right = std::static_pointer_cast<const TextAnnotation>(t->withHandle(4, {b.left + 120, 0}));
    EXPECT_NEAR(right->wrapWidth(), 120 - pad, 1e-9);
    EXPECT_EQ(right->position(), t->position());

    // The left side moves; the right side stays where it was.
    const auto left = std::static_pointer_cast<const TextAnnotation>(t->withHandle(5, {b.right - 120, 0}));
    EXPECT_NEAR(left->wrapWidth(), 120 - pad, 1e-9);
    EXPECT_NEAR(left->bounds().right, b.right, 1e-9);
    EXPECT_GT(left->layout().lineCount(), 1);

    // However far past the other side, never below twice the font size.
    const auto crushed = std::static_pointer_cast<const TextAnnotation>(t->withHandle(4, {b.left + 3, 0}));
    // An outer width of 3 less the padding is negative, so the lower limit applies: twice the font
    // size of 20.
    EXPECT_EQ(crushed->wrapWidth(), 40);
    const auto flipped = std::static_pointer_cast<const TextAnnotation>(t->withHandle(5, {b.right + 10, 0}));
    EXPECT_EQ(flipped->wrapWidth(), 40);
  }
}
