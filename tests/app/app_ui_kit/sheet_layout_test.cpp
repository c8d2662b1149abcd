// Where cards and popups are placed: the anchor rules at the window's edges.
#include "app/app_ui_kit/sheet_layout.h"

#include <gtest/gtest.h>

namespace frambo {
namespace {

// Checks the pure geometry behind cards and popups, with no widgets involved: an anchor, a window
// size and a child size go in, a position, size limit or alignment comes out. Tables of cases
// cover cards and popups at the window's edges, where a position is flipped to the other side or
// clamped. Both keep 8 from the edges, and padding narrows the usable area further.
TEST(SheetPlacement, CardsFollowTheirAnchorAndStayEightInside) {
  const Size window(800, 600);
  const Size card(300, 200);
  struct Case {
    const char *what;
    std::optional<SheetAnchor> anchor;
    Offset expected;
  };
  // Centred at the bottom-right corner, the card is clamped to 800 - 300 - 8 = 492 and 600 - 200 -
  // 8 = 392. Inside a rectangle it keeps 12 from the edges: 600 - 12 - 300 = 288. Near one it sits
  // 2 away: 130 + 2 = 132 below, or 500 - 2 - 200 = 298 above.
  const Case cases[] = {
      {"no anchor: centred", std::nullopt, {250, 200}},
      {"centred at a point", SheetAnchor::centeredAt({400, 300}), {250, 200}},
      {"centred at the top-left corner", SheetAnchor::centeredAt({0, 0}), {8, 8}},
      {"centred at the bottom-right corner", SheetAnchor::centeredAt({800, 600}), {492, 392}},
      {"inside, top-left", SheetAnchor::inside(Rect::fromLTWH(100, 100, 500, 400), {-1, -1}), {112, 112}},
      {"inside, bottom-right", SheetAnchor::inside(Rect::fromLTWH(100, 100, 500, 400), {1, 1}), {288, 288}},
      // Smaller than the card: placed by the alignment against the deflated
      // rectangle, then kept 8 inside the window.
      {"inside a small rectangle, centred", SheetAnchor::inside(Rect::fromLTWH(0, 0, 100, 80), {0, 0}), {8, 8}},
      {"inside a small rectangle, right", SheetAnchor::inside(Rect::fromLTWH(600, 0, 100, 80), {1, -1}), {388, 12}},
      {"near, below", SheetAnchor::near(Rect::fromLTWH(100, 100, 50, 30)), {100, 132}},
      {"near the bottom edge: above", SheetAnchor::near(Rect::fromLTWH(100, 500, 50, 30)), {100, 298}},
      {"near the right edge: right-aligned", SheetAnchor::near(Rect::fromLTWH(700, 100, 50, 30)), {450, 132}},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(placeCard(c.anchor, window, card, {}), c.expected) << c.what;
  }
}

TEST(SheetPlacement, CardLimitsDependOnTheAnchor) {
  const Size window(800, 600);
  EXPECT_EQ(cardMaxSize(std::nullopt, window, {}), Size(800, 600));
  EXPECT_EQ(cardMaxSize(SheetAnchor::centeredAt({1, 1}), window, {}), Size(784, 584));
  EXPECT_EQ(cardMaxSize(SheetAnchor::inside(Rect::fromLTWH(0, 0, 9, 9), {0, 0}), window, {}), Size(784, 584));
  // With an anchor, 8 on both sides and the padding come off: 800 - 10 - 30 - 16 = 744 and 600 -
  // 20 - 40 - 16 = 524.
  EXPECT_EQ(cardMaxSize(SheetAnchor::near(Rect::fromLTWH(0, 0, 9, 9)), window, {10, 20, 30, 40}), Size(744, 524));
}

TEST(SheetPlacement, FocalAlignmentIsClampedAndCentredWithoutAnAnchor) {
  const Size window(800, 600);
  EXPECT_EQ(sheetFocalAlignment(std::nullopt, window), Offset(0, 0));
  // The focal point is mapped from the window to -1..1: 200 / 800 * 2 - 1 = -0.5 and 450 / 600 * 2
  // - 1 = 0.5.
  EXPECT_EQ(sheetFocalAlignment(SheetAnchor::centeredAt({200, 450}), window), Offset(-0.5, 0.5));
  EXPECT_EQ(sheetFocalAlignment(SheetAnchor::centeredAt({-100, 900}), window), Offset(-1, 1));
  EXPECT_EQ(sheetFocalAlignment(SheetAnchor::near(Rect::fromLTWH(0, 0, 400, 300)), window), Offset(-0.5, -0.5));
  // An inside anchor uses the point its alignment picks, here the corner (400, 300), which is the
  // window's centre. A near anchor uses the rectangle's centre.
  EXPECT_EQ(sheetFocalAlignment(SheetAnchor::inside(Rect::fromLTWH(0, 0, 400, 300), {1, 1}), window), Offset(0, 0));
  // An empty window gives the centre, since there is no size to divide by.
  EXPECT_EQ(sheetFocalAlignment(SheetAnchor::centeredAt({1, 1}), Size(0, 0)), Offset(0, 0));
}

TEST(PopupAtAnchorLayout, PlacesBelowOrAboveAndClampsIntoTheArea) {
  const Size window(400, 300);
  struct Case {
    const char *what;
    Rect anchor;
    ViewPadding padding;
    Size child;
    Offset expected;
  };
  // The second case fits on neither side: 152 + 200 passes the lower limit of 292, and above would
  // start at 150 - 2 - 200 = -52, so it is clamped to 8. In the third, 300 + 150 passes 392, so
  // the right edges align at 360 - 150 = 210.
  const Case cases[] = {
      {"zero-size anchor at the centre: 2 below", Rect::fromLTWH(200, 150, 0, 0), {}, {100, 80}, {200, 152}},
      {"no room below: ends 2 above", Rect::fromLTWH(200, 150, 0, 0), {}, {100, 200}, {200, 8}},
      {"too wide on the right: right edges aligned", Rect::fromLTWH(300, 50, 60, 20), {}, {150, 40}, {210, 72}},
      {"right-aligned still out: clamped to the area", Rect::fromLTWH(380, 50, 10, 20), {}, {392, 40}, {8, 72}},
      {"no padding: 8 from the bottom", Rect::fromLTWH(20, 200, 10, 80), {}, {50, 150}, {20, 48}},
      {"padding moves the area", Rect::fromLTWH(0, 0, 10, 10), {10, 20, 0, 0}, {50, 50}, {18, 28}},
  };
  for (const Case &c : cases) {
    const PopupAtAnchorLayoutDelegate d(c.anchor, c.padding);
    EXPECT_EQ(d.getPositionForChild(window, c.child), c.expected) << c.what;
  }
  const PopupAtAnchorLayoutDelegate d(Rect::fromLTWH(0, 0, 1, 1), {});
  EXPECT_EQ(d._area(window), Rect(8, 8, 392, 292));
  // 10 - 16 would be negative, so the limit stops at zero.
  EXPECT_EQ(d.maxChildSize(Size(10, 10)), Size(0, 0));
  // Either a new anchor or new padding asks for a relayout; equal values in a separate delegate do
  // not.
  EXPECT_TRUE(d.shouldRelayout(PopupAtAnchorLayoutDelegate(Rect::fromLTWH(0, 0, 2, 1), {})));
  EXPECT_TRUE(d.shouldRelayout(PopupAtAnchorLayoutDelegate(Rect::fromLTWH(0, 0, 1, 1), {0, 1, 0, 0})));
  EXPECT_FALSE(d.shouldRelayout(PopupAtAnchorLayoutDelegate(Rect::fromLTWH(0, 0, 1, 1), {})));
}

}  // namespace
}  // namespace frambo
