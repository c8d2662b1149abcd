/*
 * Geometry for dragging handles: it places them on a rect, applies a dragged handle to the rect or
 * font size, and constrains points to angles, squares or the screen area.
 */
#include "app/annotations/annotation_handles.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace frambo {

// Clockwise from the top left, corners at even indexes and edge middles at odd ones; the cases of
// rectWithHandle depend on this order.
std::array<Offset, 8> rectHandles(const Rect &r) {
  const Offset c = r.center();
  return {{{r.left, r.top},
           {c.dx, r.top},
           {r.right, r.top},
           {r.right, c.dy},
           {r.right, r.bottom},
           {c.dx, r.bottom},
           {r.left, r.bottom},
           {r.left, c.dy}}};
}

std::array<Offset, 4> cornerHandles(const Rect &r) {
  return {{r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}};
}

Rect rectWithHandle(const Rect &rect, int index, Offset p) {
  double l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
  switch (index) {
    case 0: l = p.dx; t = p.dy; break;
    case 1: t = p.dy; break;
    case 2: t = p.dy; r = p.dx; break;
    case 3: r = p.dx; break;
    case 4: r = p.dx; b = p.dy; break;
    case 5: b = p.dy; break;
    case 6: b = p.dy; l = p.dx; break;
    case 7: l = p.dx; break;
    default: return rect;
  }
  return Rect::fromPoints({l, t}, {r, b});
}

double scaledFontSize(const Rect &rect, int index, Offset p, double size) {
  if (index < 0 || index > 3) return size;
  const auto corners = cornerHandles(rect);
  // Two steps round the four corners is the opposite one: index 3 gives 5 & 3 = 1.
  const Offset anchor = corners[(index + 2) & 3];
  const double d0 = (corners[index] - anchor).distance();
  if (!(d0 > 0)) return size;
  // Size 20 with a diagonal of 100 and p 150 from the anchor gives 30.
  return std::clamp(std::round(size * (p - anchor).distance() / d0), 10.0, 120.0);
}

// Trims edges without moving the rect, so one wholly outside comes back with crossed edges.
Rect keepInside(const Rect &rect, Size size, double margin) {
  return {std::max(rect.left, margin), std::max(rect.top, margin), std::min(rect.right, size.width - margin),
          std::min(rect.bottom, size.height - margin)};
}

Offset snapAngle(Offset anchor, Offset p) {
  const Offset v = p - anchor;
  const double length = v.distance();
  if (length < 1e-6) return p;
  constexpr double step = std::numbers::pi / 4;
  // A direction of 50 degrees snaps to 45; the length stays.
  return anchor + Offset::fromDirection(std::round(v.direction() / step) * step, length);
}

Offset squareCorner(Offset anchor, Offset p) {
  const Offset v = p - anchor;
  const double s = std::max(std::abs(v.dx), std::abs(v.dy));
  // An offset of (30, -10) becomes (30, -30).
  return anchor + Offset(v.dx < 0 ? -s : s, v.dy < 0 ? -s : s);
}

}  // namespace frambo
