#pragma once

// Where cards and popups go: pure geometry in window coordinates.

#include "app/app_ui_kit/sheets.h"

namespace frambo {

// The insets the system keeps free at the window's edges.
struct ViewPadding {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// The single-child layout rule of popups and of cards near a rectangle.
class PopupAtAnchorLayoutDelegate {
 public:
  PopupAtAnchorLayoutDelegate(Rect anchor, ViewPadding padding) : anchor_(anchor), padding_(padding) {}

  // The window less the view padding less 8 on every side.
  Rect _area(Size window) const;
  // At most the area's size, never negative.
  Size maxChildSize(Size window) const;
  // Below the anchor with a gap of 2 (above when it does not fit), left-
  // aligned (right-aligned when it would overflow), clamped into the area.
  Offset getPositionForChild(Size window, Size child) const;
  bool shouldRelayout(const PopupAtAnchorLayoutDelegate &old) const;

 private:
  Rect anchor_;
  ViewPadding padding_;
};

// The card's largest outer size for an anchor (before its own 480 and
// 0.85 x height limits).
Size cardMaxSize(const std::optional<SheetAnchor> &anchor, Size window, ViewPadding padding);
// The card's top-left corner.
Offset placeCard(const std::optional<SheetAnchor> &anchor, Size window, Size card, ViewPadding padding);
// The opening animation's origin as an alignment of the window (-1..1).
Offset sheetFocalAlignment(const std::optional<SheetAnchor> &anchor, Size window);

}  // namespace frambo
