/*
 * Computes where a card or popup goes in a window and how large it may be, from plain numbers with
 * no widget involved. For an anchor of kind near, both cardMaxSize and placeCard hand over to
 * PopupAtAnchorLayoutDelegate, so the size limit and the position come from the same area. The
 * size limit has to be applied before placing, because placement only moves a card and never
 * shrinks it. sheetFocalAlignment turns the anchor's focal point into the origin of the opening
 * animation.
 */
#include "app/app_ui_kit/sheet_layout.h"

#include <algorithm>

namespace frambo {

namespace {
// Clamp that keeps the lower bound when the range is empty (a box larger
// than the window sticks to the top or left edge).
double clampLow(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

// Gap between a card and the window's edge; the 16 in cardMaxSize is this gap on both sides.
constexpr double edge = 8;
}  // namespace

Rect PopupAtAnchorLayoutDelegate::_area(Size window) const {
  return Rect(padding_.left + edge, padding_.top + edge, window.width - padding_.right - edge,
              window.height - padding_.bottom - edge);
}

Size PopupAtAnchorLayoutDelegate::maxChildSize(Size window) const {
  const Rect area = _area(window);
  return {std::max(0.0, area.width()), std::max(0.0, area.height())};
}

Offset PopupAtAnchorLayoutDelegate::getPositionForChild(Size window, Size child) const {
  const Rect area = _area(window);
  double x = anchor_.left;
  // With an anchor from 300 to 340, a child 200 wide and the area ending at 392, 300 + 200 is too
  // far right, so x becomes 340 - 200 = 140.
  if (anchor_.left + child.width > area.right) x = anchor_.right - child.width;
  double y = anchor_.bottom + 2;
  // Room above is not checked here. When neither side fits, the clamp below pulls the child back
  // into the area, where it may cover the anchor.
  if (y + child.height > area.bottom) y = anchor_.top - child.height - 2;
  x = clampLow(x, area.left, area.right - child.width);
  y = clampLow(y, area.top, area.bottom - child.height);
  return {x, y};
}

bool PopupAtAnchorLayoutDelegate::shouldRelayout(const PopupAtAnchorLayoutDelegate &old) const {
  return !(old.anchor_ == anchor_) || old.padding_.left != padding_.left || old.padding_.top != padding_.top ||
         old.padding_.right != padding_.right || old.padding_.bottom != padding_.bottom;
}

Size cardMaxSize(const std::optional<SheetAnchor> &anchor, Size window, ViewPadding padding) {
  if (!anchor) {
    return {std::max(0.0, window.width - padding.left - padding.right),
            std::max(0.0, window.height - padding.top - padding.bottom)};
  }
  if (anchor->kind() == SheetAnchor::Kind::near) {
    return PopupAtAnchorLayoutDelegate(anchor->rect(), padding).maxChildSize(window);
  }
  return {std::max(0.0, window.width - 16), std::max(0.0, window.height - 16)};
}

Offset placeCard(const std::optional<SheetAnchor> &anchor, Size window, Size card, ViewPadding padding) {
  if (!anchor) {
    const double w = window.width - padding.left - padding.right;
    const double h = window.height - padding.top - padding.bottom;
    return {padding.left + (w - card.width) / 2, padding.top + (h - card.height) / 2};
  }
  double left = 0;
  double top = 0;
  switch (anchor->kind()) {
    case SheetAnchor::Kind::near:
      return PopupAtAnchorLayoutDelegate(anchor->rect(), padding).getPositionForChild(window, card);
    case SheetAnchor::Kind::centeredAt:
      left = anchor->point().dx - card.width / 2;
      top = anchor->point().dy - card.height / 2;
      break;
    case SheetAnchor::Kind::inside: {
      const Rect r = anchor->rect().deflate(12);
      const Offset a = anchor->alignment();
      // Maps the alignment from -1..1 to a share 0..1 of the free room: with 100 to spare, dx of
      // -1, 0 and 1 shift the card by 0, 50 and 100.
      left = r.left + (r.width() - card.width) * (a.dx + 1) / 2;
      top = r.top + (r.height() - card.height) * (a.dy + 1) / 2;
      break;
    }
  }
  // clampLow accepts an upper bound below the lower one, which happens when the card is larger
  // than the window; std::clamp is undefined for that.
  return {clampLow(left, edge, window.width - card.width - edge), clampLow(top, edge, window.height - card.height - edge)};
}

Offset sheetFocalAlignment(const std::optional<SheetAnchor> &anchor, Size window) {
  // The empty window is sorted out first because its width or height is a divisor below.
  if (!anchor || window.isEmpty()) return {0, 0};
  const Offset f = anchor->focalPoint();
  // A focal point at 300 in a window 1200 wide gives 300 / 1200 * 2 - 1 = -0.5; points outside the
  // window end at its edge.
  return {std::clamp(f.dx / window.width * 2 - 1, -1.0, 1.0), std::clamp(f.dy / window.height * 2 - 1, -1.0, 1.0)};
}

SheetAnchor SheetAnchor::centeredAt(Offset point) {
  SheetAnchor a;
  a.kind_ = Kind::centeredAt;
  a.point_ = point;
  return a;
}

SheetAnchor SheetAnchor::near(Rect rect) {
  SheetAnchor a;
  a.kind_ = Kind::near;
  a.rect_ = rect;
  return a;
}

SheetAnchor SheetAnchor::inside(Rect rect, Offset alignment) {
  SheetAnchor a;
  a.kind_ = Kind::inside;
  a.rect_ = rect;
  a.alignment_ = alignment;
  return a;
}

Offset SheetAnchor::focalPoint() const {
  switch (kind_) {
    case Kind::centeredAt:
      return point_;
    case Kind::near:
      return rect_.center();
    case Kind::inside:
      return {rect_.left + rect_.width() * (alignment_.dx + 1) / 2, rect_.top + rect_.height() * (alignment_.dy + 1) / 2};
  }
  return point_;
}

}  // namespace frambo
