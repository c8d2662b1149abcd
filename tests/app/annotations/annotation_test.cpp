/*
 * Checks the geometry, hit testing and editing of the annotation kinds, and the point list under
 * the polyline and the marker. Small factories build each kind from the tool's default style with
 * one property changed, so expected numbers can be worked out from the arguments. Tables of named
 * cases cover shape-specific rules, while loops over everyKind() cover the rules that all kinds
 * share. Annotations are treated as immutable: an edit returns another value, or the very same
 * object when nothing changes.
 */
#include "app/annotations/annotations.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>

using namespace frambo;

namespace {

// Fixes the width, on which the expected bounds and tolerances depend; the other properties stay
// at the tool's defaults.
ToolStyle styleOf(Tool tool, double width = 4) { return ToolStyle::defaultFor(tool).copyWith({.width = width}); }

AnnotationPtr arrow(Offset a, Offset b, double w = 4) { return std::make_shared<ArrowAnnotation>(a, b, styleOf(Tool::arrow, w)); }
AnnotationPtr polyline(PointList pts, bool closed, double w = 4) {
  return std::make_shared<PolylineAnnotation>(std::move(pts), closed, styleOf(Tool::polyline, w));
}
AnnotationPtr rect(Rect r, double w = 4) { return std::make_shared<RectAnnotation>(r, styleOf(Tool::rect, w)); }
AnnotationPtr ellipse(Rect r, double w = 4) { return std::make_shared<EllipseAnnotation>(r, styleOf(Tool::ellipse, w)); }
AnnotationPtr mark(Tool t, Rect r, bool box = false) {
  return std::make_shared<MarkAnnotation>(t, r, ToolStyle::defaultFor(t).copyWith({.box = box}));
}
AnnotationPtr number(Offset c, double size = 20) {
  // Every number annotation made here carries the value 3, which the move test expects to find
  // again.
  return std::make_shared<NumberAnnotation>(c, 3, ToolStyle::defaultFor(Tool::number).copyWith({.fontSize = size}));
}
AnnotationPtr marker(PointList pts, double w = 18) {
  return std::make_shared<MarkerAnnotation>(std::move(pts), styleOf(Tool::marker, w));
}
AnnotationPtr mask(Rect r) { return std::make_shared<MaskAnnotation>(r, ToolStyle::defaultFor(Tool::mask)); }

// One of each kind, for the properties every kind shares.
std::vector<AnnotationPtr> everyKind() {
  // The shared-property tests loop over this list, so a new kind is covered by them only once it
  // is added here. The check has its box on and the text has a finite wrap width, so those
  // variants are included.
  return {arrow({0, 0}, {50, 20}),
          std::make_shared<LineAnnotation>(Offset(5, 5), Offset(9, 40), styleOf(Tool::line)),
          polyline({{0, 0}, {30, 0}, {30, 30}}, true),
          rect({10, 10, 60, 40}),
          ellipse({10, 10, 60, 40}),
          mark(Tool::cross, {0, 0, 40, 40}),
          mark(Tool::check, {0, 0, 40, 40}, true),
          number({20, 20}),
          std::make_shared<TextAnnotation>(Offset(5, 5), QStringLiteral("hello"), 200.0,
                                           ToolStyle::defaultFor(Tool::text)),
          marker({{0, 0}, {10, 10}}),
          mask({0, 0, 20, 20})};
}

}  // namespace

TEST(Annotation, BoundsOfEachKind) {
  struct Case {
    const char *name;
    AnnotationPtr a;
    Rect expected;
  };
  // Rectangles are given as left, top, right, bottom. The arrow's points span (10, 20) to (40, 50)
  // although its end lies above its start, and growing that by 2 x 3 = 6 gives (4, 14, 46, 56).
  // The number's square has side 1.4 x 20 = 28, so it reaches 14 each way from (100, 100). Shapes
  // without points give a zero rectangle, with no inflation.
  const Case cases[] = {
      {"arrow inflates by twice the width", arrow({10, 50}, {40, 20}, 3), {4, 14, 46, 56}},
      {"polyline without points", polyline({}, false), {0, 0, 0, 0}},
      {"polyline", polyline({{10, 10}, {20, 5}, {15, 30}}, false, 2), {6, 1, 24, 34}},
      {"rect inflates by half the width", rect({10, 10, 50, 40}, 6), {7, 7, 53, 43}},
      {"ellipse", ellipse({10, 10, 50, 40}, 2), {9, 9, 51, 41}},
      {"mark", mark(Tool::check, {0, 0, 10, 10}), {-2, -2, 12, 12}},
      {"number square of 1.4 x size", number({100, 100}, 20), {86, 86, 114, 114}},
      {"marker without points", marker({}), {0, 0, 0, 0}},
      {"marker inflates by half the width", marker({{10, 10}, {30, 20}}, 10), {5, 5, 35, 25}},
      {"mask is its rect", mask({1, 2, 3, 4}), {1, 2, 3, 4}},
  };
  for (const Case &c : cases) EXPECT_EQ(c.a->bounds(), c.expected) << c.name;
}

// Pairs of points just inside and just outside pin each limit. A one-point polyline of width 10
// has tolerance max(10, 6) + 6 = 16: 14.9 away hits, while (28, 28) is about 25.5 away and misses,
// though it lies within the bounds, which reach 30. A polyline must also contain the point in its
// bounds; an arrow need not, as (50, 12) shows. A number of size 20 has radius 14, so its limit is
// 16. A mask includes its top edge but not its right one.
TEST(Annotation, HitTestsFollowEachShape) {
  struct Case {
    const char *name;
    AnnotationPtr a;
    Offset p;
    bool hit;
  };
  // Width 4: segment tolerance max(4, 6) + 6 = 12; rect band 8.
  const Case cases[] = {
      {"arrow within tolerance", arrow({0, 0}, {100, 0}), {50, 12}, true},
      {"arrow beyond tolerance", arrow({0, 0}, {100, 0}), {50, 12.5}, false},
      {"arrow past its end", arrow({0, 0}, {100, 0}), {112.5, 0}, false},
      {"degenerate arrow as a point", arrow({5, 5}, {5, 5}), {5, 16}, true},
      {"empty polyline", polyline({}, false), {0, 0}, false},
      {"one-point polyline", polyline({{10, 10}}, false, 10), {10, 24.9}, true},
      {"one-point polyline, diagonal beyond", polyline({{10, 10}}, false, 10), {28, 28}, false},
      // Within the tolerance but outside the bounds (inflated by 2 x 4).
      {"one-point polyline outside its bounds", polyline({{10, 10}}, false), {10, 18.5}, false},
      {"open polyline misses its closing side", polyline({{0, 0}, {100, 0}, {100, 100}}, false), {50, 50}, false},
      {"closed polyline has its closing side", polyline({{0, 0}, {100, 0}, {100, 100}}, true), {50, 50}, true},
      {"closed two-point polyline", polyline({{0, 0}, {100, 0}}, true), {50, 0}, true},
      {"rect band outside", rect({100, 100, 200, 200}), {92.5, 150}, true},
      {"rect band inside", rect({100, 100, 200, 200}), {107.5, 150}, true},
      {"rect middle", rect({100, 100, 200, 200}), {150, 150}, false},
      {"rect beyond the band", rect({100, 100, 200, 200}), {91.5, 150}, false},
      // 4 wide with t = 8: the deflated rectangle is inside out.
      {"thin rect is hit all over", rect({0, 0, 4, 100}), {2, 50}, true},
      {"ellipse outline", ellipse({0, 0, 200, 100}), {200, 50}, true},
      {"ellipse middle", ellipse({0, 0, 200, 100}), {100, 50}, false},
      {"ellipse far outside", ellipse({0, 0, 200, 100}), {220, 50}, false},
      {"ellipse less than 2 wide", ellipse({0, 0, 1.5, 100}), {0.75, 0}, false},
      {"cross on its stroke", mark(Tool::cross, {0, 0, 100, 100}), {50, 50}, true},
      {"cross away from strokes, no box", mark(Tool::cross, {0, 0, 100, 100}), {50, 5}, false},
      {"cross box band", mark(Tool::cross, {0, 0, 100, 100}, true), {50, 1}, true},
      {"check on its stroke", mark(Tool::check, {0, 0, 100, 100}), {41.2, 83.2}, true},
      {"check away", mark(Tool::check, {0, 0, 100, 100}), {20, 20}, false},
      {"number within radius + 2", number({0, 0}, 20), {0, 16}, true},
      {"number beyond", number({0, 0}, 20), {0, 16.5}, false},
      {"marker within half the width", marker({{0, 0}, {100, 0}}, 18), {50, -9}, true},
      {"marker beyond", marker({{0, 0}, {100, 0}}, 18), {50, 9.5}, false},
      {"one-point marker", marker({{10, 10}}, 18), {10, 18}, true},
      {"empty marker", marker({}), {0, 0}, false},
      {"mask inside", mask({0, 0, 10, 10}), {9.9, 0}, true},
      {"mask edge is outside", mask({0, 0, 10, 10}), {10, 5}, false},
  };
  // All rows report this same line on failure, so the name is what identifies the row.
  for (const Case &c : cases) EXPECT_EQ(c.a->hitTest(c.p), c.hit) << c.name;
}

TEST(Annotation, InsideTestsOnlyForEnclosingKinds) {
  struct Case {
    const char *name;
    AnnotationPtr a;
    Offset p;
    bool inside;
  };
  // Points with x + y below 100 lie inside: (20, 20) does, (80, 80) does not.
  const PointList triangle{{0, 0}, {100, 0}, {0, 100}};
  // The ellipse's corner case gives 0.81 + 0.64 = 1.45 in the ellipse equation, above 1 and so
  // outside, though the point is in the bounding rectangle. A mark counts as enclosing its whole
  // rectangle even without a box: (50, 5) is the point that its stroke test misses. The mask
  // answers false because its plain hit test already takes the interior. Two points enclose
  // nothing, closed or not.
  const Case cases[] = {
      {"closed polygon", polyline(triangle, true), {20, 20}, true},
      {"closed polygon, outside", polyline(triangle, true), {80, 80}, false},
      {"open polygon", polyline(triangle, false), {20, 20}, false},
      {"closed two points", polyline({{0, 0}, {100, 100}}, true), {50, 50}, false},
      {"rect middle", rect({0, 0, 200, 200}), {100, 100}, true},
      {"rect outside", rect({0, 0, 200, 200}), {200, 100}, false},
      {"ellipse middle", ellipse({0, 0, 200, 100}), {100, 50}, true},
      {"ellipse corner", ellipse({0, 0, 200, 100}), {10, 10}, false},
      {"thin ellipse", ellipse({0, 0, 1, 100}), {0.5, 50}, false},
      {"mark, no box", mark(Tool::cross, {0, 0, 100, 100}), {50, 5}, true},
      {"arrow", arrow({0, 0}, {10, 10}), {5, 5}, false},
      {"mask", mask({0, 0, 10, 10}), {5, 5}, false},
  };
  for (const Case &c : cases) EXPECT_EQ(c.a->hitTestInside(c.p), c.inside) << c.name;
  // The middle of an unfilled shape is picked by the second pass only.
  EXPECT_FALSE(rect({0, 0, 200, 200})->hitTest({100, 100}));
}

TEST(Annotation, MarkStrokePoints) {
  // The cross is inset by 12% of each side: 2 + 0.12 x 100 = 14 and 2 + 0.12 x 50 = 8 for the near
  // corner, 90 and 46 for the far one. The points come in pairs, one pair for each stroke, so
  // their order matters.
  const auto cross = std::static_pointer_cast<const MarkAnnotation>(mark(Tool::cross, {0, 0, 104, 54}));
  // Deflated by 2: (2, 2, 102, 52), W = 100, H = 50.
  const std::vector<Offset> expected{{14, 8}, {90, 46}, {90, 8}, {14, 46}};
  const auto crossPoints = cross->strokePoints();
  // Stops the test here on a wrong count, since the loop below would index past the end.
  ASSERT_EQ(crossPoints.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR((crossPoints[i] - expected[i]).distance(), 0, 1e-9) << i;
  const auto check = std::static_pointer_cast<const MarkAnnotation>(mark(Tool::check, {0, 0, 204, 104}));
  // The square of side 100 centred in (2, 2, 202, 102) starts at (52, 2).
  const auto pts = check->strokePoints();
  ASSERT_EQ(pts.size(), 3u);
  // The first point lies 12% across and 55% down the square: 52 + 12 = 64 and 2 + 55 = 57. The
  // last lies 88% across, at 52 + 88 = 140. The fractions are not exact in binary, hence the small
  // tolerance.
  EXPECT_NEAR(pts[0].dx, 64, 1e-9);
  EXPECT_NEAR(pts[0].dy, 57, 1e-9);
  EXPECT_NEAR(pts[2].dx, 140, 1e-9);
  // A width of 4 deflated by 2 on each side leaves nothing to draw in, and the answer is an empty
  // list.
  EXPECT_TRUE(std::static_pointer_cast<const MarkAnnotation>(mark(Tool::check, {0, 0, 4, 40}))->strokePoints().empty());
  // The constructor refuses a tool that is not a mark.
  EXPECT_THROW(MarkAnnotation(Tool::rect, {0, 0, 1, 1}, ToolStyle()), StateError);
}

TEST(Annotation, EditsThatChangeNothingReturnTheSameValue) {
  for (const AnnotationPtr &a : everyKind()) {
    const auto name = enumName(a->tool());
    // These compare shared pointers, so the edit must return the same object; an equal copy would
    // fail.
    EXPECT_EQ(a->moved({0, 0}), a) << name;
    EXPECT_EQ(a->withStyle(a->style()), a) << name;
    // copyWith() without arguments builds a separate but equal style, so the check for no change
    // has to compare styles by value.
    EXPECT_EQ(a->withStyle(a->style().copyWith()), a) << name;
    const auto handles = a->handles();
    for (int i = 0; i < int(handles.size()); ++i) {
      // Dragging a handle to where it already is must count as no change.
      const AnnotationPtr same = a->withHandle(i, handles[i]);
      // A text's side handle on itself sets the wrap width to the text's
      // own width, which leaves its shape as it is.
      if (a->tool() == Tool::text && i >= 4) {
        EXPECT_EQ(same->bounds(), a->bounds()) << name << " handle " << i;
      } else {
        EXPECT_EQ(same, a) << name << " handle " << i;
      }
    }
    // Index -1 names no handle, and the far point would show in the result if it were used. Arrow
    // and line are left out, so nothing is claimed here about how they treat such an index.
    if (a->tool() != Tool::arrow && a->tool() != Tool::line) {
      EXPECT_EQ(a->withHandle(-1, {1000, 1000}), a) << name;
    }
  }
}

TEST(Annotation, MovesShiftGeometryAndKeepEverythingElse) {
  // The two parts differ in size and sign, so swapped axes or a lost sign would show.
  const Offset d{3, -4};
  for (const AnnotationPtr &a : everyKind()) {
    const AnnotationPtr m = a->moved(d);
    const auto name = enumName(a->tool());
    // A real move must give a new object, the counterpart of the zero move that returns the same
    // one.
    ASSERT_NE(m, a) << name;
    EXPECT_EQ(m->tool(), a->tool()) << name;
    EXPECT_EQ(m->style(), a->style()) << name;
    EXPECT_EQ(m->bounds(), a->bounds().shift(d)) << name;
    const auto before = a->handles(), after = m->handles();
    // Ends the test on a mismatch, because the loop below indexes both lists by the size of the
    // first.
    ASSERT_EQ(before.size(), after.size()) << name;
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i] + d) << name;
    EXPECT_EQ(m->moved(-d)->bounds(), a->bounds()) << name;
  }
  // The text, wrap width and number are not reachable through the common interface, so they are
  // checked on the concrete types.
  const auto t = std::make_shared<TextAnnotation>(Offset(0, 0), QStringLiteral("a"), 120.0, ToolStyle());
  const auto moved = std::static_pointer_cast<const TextAnnotation>(t->moved(d));
  EXPECT_EQ(moved->text(), t->text());
  EXPECT_EQ(moved->wrapWidth(), 120.0);
  EXPECT_EQ(moved->position(), d);
  const auto n = std::static_pointer_cast<const NumberAnnotation>(number({0, 0})->moved(d));
  EXPECT_EQ(n->number(), 3);
}

TEST(Annotation, RestylingATextScalesItsWrapWidth) {
  const ToolStyle s20 = ToolStyle::defaultFor(Tool::text);
  // Going from size 20 to 30 scales by 1.5, so a wrap width of 200 becomes 300. This relies on the
  // text tool's default size being 20. The width that means no wrapping is unchanged by the
  // scaling.
  const ToolStyle s30 = s20.copyWith({.fontSize = 30});
  struct Case {
    double wrap;
    double expected;
  };
  const double inf = TextAnnotation::kNoWrap;
  const Case cases[] = {{200, 300}, {inf, inf}};
  for (const Case &c : cases) {
    const auto t = std::make_shared<TextAnnotation>(Offset(0, 0), QStringLiteral("word"), c.wrap, s20);
    const auto r = std::static_pointer_cast<const TextAnnotation>(t->withStyle(s30));
    EXPECT_EQ(r->wrapWidth(), c.expected);
    EXPECT_EQ(r->style(), s30);
  }
  const auto nanText = std::make_shared<TextAnnotation>(Offset(0, 0), QStringLiteral("x"), std::nan(""), s20);
  // NaN is unequal even to itself, so the width is tested with isnan and not by comparison.
  EXPECT_TRUE(std::isnan(std::static_pointer_cast<const TextAnnotation>(nanText->withStyle(s30))->wrapWidth()));
  // Geometry other than the wrap width stays.
  const auto r = rect({1, 2, 3, 4});
  // The style given to the rectangle comes from the text tool; it is stored as it is and the
  // rectangle does not scale with the font size.
  const auto restyled = r->withStyle(s30);
  EXPECT_EQ(std::static_pointer_cast<const RectAnnotation>(restyled)->rect(), (Rect{1, 2, 3, 4}));
  EXPECT_EQ(restyled->style(), s30);
}

TEST(Annotation, PolylineDraftOperations) {
  // An empty draft is the edge case: removing a point returns the same object, while withLast(),
  // which otherwise replaces the last point, adds one.
  const auto empty = std::make_shared<PolylineAnnotation>(PointList(), false, styleOf(Tool::polyline));
  EXPECT_EQ(empty->withoutLast(), empty);
  EXPECT_EQ(empty->withLast({5, 6})->points(), (PointList{{5, 6}}));

  const auto two = empty->withVertex({1, 1})->withVertex({2, 2});
  EXPECT_EQ(two->points(), (PointList{{1, 1}, {2, 2}}));
  // Each call starts again from the same two points, so these lines also show that the earlier
  // edits did not alter them.
  EXPECT_EQ(two->withLast({9, 9})->points(), (PointList{{1, 1}, {9, 9}}));
  EXPECT_EQ(two->withoutLast()->points(), (PointList{{1, 1}}));
  EXPECT_EQ(two->points(), (PointList{{1, 1}, {2, 2}})) << "the original is untouched";
  EXPECT_FALSE(two->closed());
  const auto closed = two->withClosed();
  EXPECT_TRUE(closed->closed());
  // Closing a closed polyline returns the same object.
  EXPECT_EQ(closed->withClosed(), closed);
  EXPECT_EQ(closed->points(), two->points());
}

TEST(Annotation, MarkerStrokesShareTheirPointsAndKeepTheirExtent) {
  auto m = std::make_shared<const MarkerAnnotation>(PointList(), styleOf(Tool::marker, 10));
  std::vector<std::shared_ptr<const MarkerAnnotation>> steps;
  for (int i = 0; i < 1000; ++i) {
    m = m->withPoint({double(i), double(i % 7)});
    // Keeping every step alive lets the checks below look at old values after the stroke has
    // grown; steps[i] holds i + 1 points.
    steps.push_back(m);
  }
  EXPECT_EQ(m->points().size(), 1000u);
  // x runs from 0 to 999 and y from 0 to 6, and half the width of 10 adds 5 on every side.
  EXPECT_EQ(m->bounds(), (Rect{-5, -5, 1004, 11}));
  // Successive values see the same storage and each still sees only its own points.
  EXPECT_TRUE(steps[500]->points().sharesStorageWith(steps[501]->points()));
  EXPECT_EQ(steps[10]->points().size(), 11u);
  // Eleven points reach x = 10, so the right side is 10 + 5 = 15. Points added later to the shared
  // storage must not widen this value's bounds.
  EXPECT_EQ(steps[10]->bounds(), (Rect{-5, -5, 15, 11}));
  // The last point has i = 10, and 10 % 7 = 3.
  EXPECT_EQ(steps[10]->points().back(), Offset(10, 3));

  // Extending an older value must not overwrite what a newer one sees.
  const auto branch = steps[10]->withPoint({-50, -50});
  // steps[11] was grown from the same value as the branch, so its twelfth point would be the one
  // lost if the branch wrote into the shared storage.
  EXPECT_EQ(steps[11]->points().back(), Offset(11, 4));
  EXPECT_EQ(branch->points().back(), Offset(-50, -50));
  EXPECT_EQ(branch->points().size(), 12u);
  // The place after the eleventh point is already taken, so the branch has to have storage of its
  // own.
  EXPECT_FALSE(branch->points().sharesStorageWith(steps[11]->points()));
  // Only the left and top move, to -50 - 5 = -55; the right and bottom keep the extent of the
  // eleven points before it.
  EXPECT_EQ(branch->bounds(), (Rect{-55, -55, 15, 11}));
}

TEST(PointList, EditsLeaveOtherListsAlone) {
  const PointList a{{1, 1}, {2, 2}, {3, 3}};
  const PointList shorter = a.withoutLast();
  // Appending after a removal is the risky order: writing (7, 7) into the place of the removed
  // point would change the third point of a, if the two lists shared storage.
  const PointList regrown = shorter.appended({7, 7});
  EXPECT_EQ(a, (PointList{{1, 1}, {2, 2}, {3, 3}}));
  EXPECT_EQ(regrown, (PointList{{1, 1}, {2, 2}, {7, 7}}));
  // replaced() and shifted() are also called on a, and the check after them confirms its first
  // point is unchanged.
  EXPECT_EQ(a.replaced(0, {0, 0}), (PointList{{0, 0}, {2, 2}, {3, 3}}));
  EXPECT_EQ(a.shifted({1, 0}), (PointList{{2, 1}, {3, 2}, {4, 3}}));
  EXPECT_EQ(a[0], Offset(1, 1));
  // Removing the only point gives an empty list.
  EXPECT_TRUE((PointList{{1, 1}}).withoutLast().empty());
}
