/*
 * Plain value types for points, extents and rectangles in doubles, with conversions to and from
 * Qt. Rect stores its four edges rather than an origin and a size, so width() and height() are
 * differences and go negative when edges are crossed. Crossed edges stay crossed through shift()
 * and toQt(); normalized() and fromPoints() put them in order.
 */
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <algorithm>
#include <cmath>

namespace frambo {

// Logical-pixel geometry of the capture model. Kept apart from Qt's types so
// that rectangles may be crossed (right < left) and containment is half-open.

struct Offset {
  double dx = 0;
  double dy = 0;

  constexpr Offset() = default;
  constexpr Offset(double x, double y) : dx(x), dy(y) {}

  double distance() const { return std::hypot(dx, dy); }
  double distanceSquared() const { return dx * dx + dy * dy; }
  // Radians from the positive x axis. With y growing downwards, as in Qt, (0, 1) points down and
  // gives pi/2.
  double direction() const { return std::atan2(dy, dx); }
  bool isFinite() const { return std::isfinite(dx) && std::isfinite(dy); }

  constexpr Offset operator+(Offset o) const { return {dx + o.dx, dy + o.dy}; }
  constexpr Offset operator-(Offset o) const { return {dx - o.dx, dy - o.dy}; }
  constexpr Offset operator-() const { return {-dx, -dy}; }
  constexpr Offset operator*(double k) const { return {dx * k, dy * k}; }
  constexpr Offset operator/(double k) const { return {dx / k, dy / k}; }
  Offset &operator+=(Offset o) { dx += o.dx; dy += o.dy; return *this; }
  Offset &operator-=(Offset o) { dx -= o.dx; dy -= o.dy; return *this; }
  // Compares the doubles exactly, with no tolerance for rounding.
  constexpr bool operator==(const Offset &) const = default;

  static Offset fromDirection(double radians, double distance = 1.0) {
    return {distance * std::cos(radians), distance * std::sin(radians)};
  }
  static Offset fromQt(QPointF p) { return {p.x(), p.y()}; }
  QPointF toQt() const { return {dx, dy}; }
};

struct Size {
  double width = 0;
  double height = 0;

  constexpr Size() = default;
  constexpr Size(double w, double h) : width(w), height(h) {}

  // Negated as a whole so that a NaN side also counts as empty, which testing width <= 0 || height
  // <= 0 would miss.
  bool isEmpty() const { return !(width > 0 && height > 0); }
  double shortestSide() const { return std::min(std::abs(width), std::abs(height)); }
  constexpr Size operator*(double k) const { return {width * k, height * k}; }
  constexpr bool operator==(const Size &) const = default;
  QSizeF toQt() const { return {width, height}; }
};

struct Rect {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;

  constexpr Rect() = default;
  constexpr Rect(double l, double t, double r, double b) : left(l), top(t), right(r), bottom(b) {}

  static constexpr Rect fromLTRB(double l, double t, double r, double b) { return {l, t, r, b}; }
  static constexpr Rect fromLTWH(double l, double t, double w, double h) { return {l, t, l + w, t + h}; }
  // The rectangle spanned by two corners, normalised.
  static Rect fromPoints(Offset a, Offset b) {
    // Corners (10, 5) and (2, 8) give left 2, top 5, right 10, bottom 8.
    return {std::min(a.dx, b.dx), std::min(a.dy, b.dy), std::max(a.dx, b.dx), std::max(a.dy, b.dy)};
  }
  static Rect fromCenter(Offset c, double w, double h) {
    return {c.dx - w / 2, c.dy - h / 2, c.dx + w / 2, c.dy + h / 2};
  }
  static Rect fromQt(const QRectF &r) { return {r.left(), r.top(), r.right(), r.bottom()}; }

  double width() const { return right - left; }
  double height() const { return bottom - top; }
  Size size() const { return {width(), height()}; }
  Offset topLeft() const { return {left, top}; }
  Offset topRight() const { return {right, top}; }
  Offset bottomLeft() const { return {left, bottom}; }
  Offset bottomRight() const { return {right, bottom}; }
  Offset center() const { return {(left + right) / 2, (top + bottom) / 2}; }
  // Uses magnitudes, so a crossed rectangle of width -30 and height 20 gives 20.
  double shortestSide() const { return std::min(std::abs(width()), std::abs(height())); }
  double longestSide() const { return std::max(std::abs(width()), std::abs(height())); }

  // Empty when it has no positive area (also true for crossed rectangles).
  bool isEmpty() const { return !(left < right && top < bottom); }
  bool isFinite() const {
    return std::isfinite(left) && std::isfinite(top) && std::isfinite(right) && std::isfinite(bottom);
  }
  // The left and top edges belong to the rectangle, the right and bottom ones do not, so a point
  // on the shared edge of two neighbours falls in just one. A crossed rectangle contains no point.
  bool contains(Offset p) const { return p.dx >= left && p.dx < right && p.dy >= top && p.dy < bottom; }
  // Touching is not overlapping: 0..10 and 10..20 share only an edge.
  bool overlaps(const Rect &o) const {
    return !(right <= o.left || o.right <= left || bottom <= o.top || o.bottom <= top);
  }

  Rect normalized() const {
    return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  }
  Rect shift(Offset d) const { return {left + d.dx, top + d.dy, right + d.dx, bottom + d.dy}; }
  Rect translate(double x, double y) const { return shift({x, y}); }
  // Width and height grow by 2d. Deflating by more than half a side crosses the edges: a width of
  // 10 deflated by 6 becomes -2.
  Rect inflate(double d) const { return {left - d, top - d, right + d, bottom + d}; }
  Rect deflate(double d) const { return inflate(-d); }
  // Disjoint inputs give a crossed rectangle, not a zero one: 0..10 with 20..30 gives left 20 and
  // right 10, which isEmpty() reports as empty.
  Rect intersect(const Rect &o) const {
    return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
  }
  // An empty o still counts, so including a default Rect pulls the origin into the result.
  Rect expandToInclude(const Rect &o) const {
    return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
  }
  // Scales about the origin, not the centre, so the position moves too.
  Rect scale(double k) const { return {left * k, top * k, right * k, bottom * k}; }

  constexpr bool operator==(const Rect &) const = default;
  QRectF toQt() const { return QRectF(QPointF(left, top), QPointF(right, bottom)); }
};

}  // namespace frambo
