/*
 * Implements the two annotations made of a point list: polylines, edited point by point, and
 * marker strokes, which grow at the end. Both store the extent of their bare points, so bounds()
 * need not walk the list, and add the stroke's margin when asked. The polyline measures its extent
 * afresh for each copy, while the marker carries it along where it can. Operations return new
 * objects, or the same one when there is nothing to change.
 */
#include "app/annotations/path_annotations.h"

#include <algorithm>

namespace frambo {

namespace {

// Starts from the first point rather than an empty Rect, so the origin is not drawn into the
// extent.
Rect extentOf(const PointList &points) {
  if (points.empty()) return {};
  Rect r(points[0].dx, points[0].dy, points[0].dx, points[0].dy);
  for (const Offset &p : points) r = r.expandToInclude({p.dx, p.dy, p.dx, p.dy});
  return r;
}

// Whether some segment between consecutive points (and, when `closing`, the
// one from the last back to the first) lies within t of p; a single point
// counts on its own.
bool nearPath(const PointList &pts, Offset p, double t, bool closing) {
  // The loop below needs two points, so a lone dot is measured here. With `closing` set the list
  // must not be empty, as back() and front() are read.
  if (pts.size() == 1) return (p - pts[0]).distance() <= t;
  for (std::size_t i = 1; i < pts.size(); ++i)
    if (distanceToSegment(p, pts[i - 1], pts[i]) <= t) return true;
  return closing && distanceToSegment(p, pts.back(), pts.front()) <= t;
}

}  // namespace

// points_ is declared before extent_ and so is initialised first; extentOf must read the member,
// because the parameter has been moved from by then.
PolylineAnnotation::PolylineAnnotation(PointList points, bool closed, ToolStyle style)
    : Annotation(std::move(style)), points_(std::move(points)), closed_(closed), extent_(extentOf(points_)) {}

Rect PolylineAnnotation::bounds() const {
  return points_.empty() ? Rect() : extent_.inflate(2 * style().width());
}

bool PolylineAnnotation::hitTest(Offset p) const {
  if (points_.empty() || !bounds().contains(p)) return false;
  const double w = style().width();
  return nearPath(points_, p, std::max(w, 6.0) + 1.5 * w, closed_ && points_.size() >= 3);
}

// Even-odd rule: counts the edges crossed by a ray from p towards larger x. In a square from 0 to
// 10 with p at (5, 5), only the edge at x = 10 lies ahead, so the count is odd and p is inside.
// Where the outline overlaps itself, a region crossed twice counts as outside.
bool PolylineAnnotation::hitTestInside(Offset p) const {
  const std::size_t n = points_.size();
  if (!closed_ || n < 3 || !bounds().contains(p)) return false;
  bool inside = false;
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const Offset a = points_[i], b = points_[j];
    // The first test skips edges with both ends on the same side of p, horizontal ones included,
    // so the division never meets zero. A vertex level with p counts as not above it, so two edges
    // meeting there are not miscounted.
    if ((a.dy > p.dy) != (b.dy > p.dy) && p.dx < (b.dx - a.dx) * (p.dy - a.dy) / (b.dy - a.dy) + a.dx)
      inside = !inside;
  }
  return inside;
}

AnnotationPtr PolylineAnnotation::withHandle(int index, Offset p) const {
  // The negative test must come before the cast to size_t, and both before points_[index].
  if (index < 0 || std::size_t(index) >= points_.size() || points_[index] == p) return self();
  return _copy(points_.replaced(index, p), closed_, style());
}

AnnotationPtr PolylineAnnotation::moved(Offset delta) const {
  if (delta == Offset()) return self();
  return _copy(points_.shifted(delta), closed_, style());
}

AnnotationPtr PolylineAnnotation::withStyle(const ToolStyle &s) const {
  return s == style() ? self() : _copy(points_, closed_, s);
}

std::shared_ptr<const PolylineAnnotation> PolylineAnnotation::withVertex(Offset p) const {
  return _copy(points_.appended(p), closed_, style());
}

std::shared_ptr<const PolylineAnnotation> PolylineAnnotation::withLast(Offset p) const {
  if (points_.empty()) return _copy(PointList{p}, closed_, style());
  if (points_.back() == p) return selfAs<PolylineAnnotation>();
  return _copy(points_.replaced(points_.size() - 1, p), closed_, style());
}

std::shared_ptr<const PolylineAnnotation> PolylineAnnotation::withoutLast() const {
  if (points_.empty()) return selfAs<PolylineAnnotation>();
  // The shorter list shares storage with this one, which keeps its last point.
  return _copy(points_.withoutLast(), closed_, style());
}

std::shared_ptr<const PolylineAnnotation> PolylineAnnotation::withClosed() const {
  return closed_ ? selfAs<PolylineAnnotation>() : _copy(points_, true, style());
}

std::shared_ptr<const PolylineAnnotation> PolylineAnnotation::_copy(PointList points, bool closed,
                                                                    const ToolStyle &style) const {
  return std::make_shared<PolylineAnnotation>(std::move(points), closed, style);
}

MarkerAnnotation::MarkerAnnotation(PointList points, ToolStyle style)
    : Annotation(std::move(style)), points_(std::move(points)), extent_(extentOf(points_)) {}

// Takes the extent on trust: it must be exactly that of `points`, or bounds() and hitTest go
// wrong.
MarkerAnnotation::MarkerAnnotation(PointList points, const Rect &extent, ToolStyle style)
    : Annotation(std::move(style)), points_(std::move(points)), extent_(extent) {}

Rect MarkerAnnotation::bounds() const {
  return points_.empty() ? Rect() : extent_.inflate(style().width() / 2);
}

bool MarkerAnnotation::hitTest(Offset p) const {
  if (points_.empty() || !bounds().contains(p)) return false;
  // The reach equals the margin in bounds(), so the test above turns away far points without
  // walking a long stroke.
  return nearPath(points_, p, style().width() / 2, false);
}

AnnotationPtr MarkerAnnotation::moved(Offset delta) const {
  if (delta == Offset()) return self();
  return std::make_shared<MarkerAnnotation>(points_.shifted(delta), style());
}

AnnotationPtr MarkerAnnotation::withStyle(const ToolStyle &s) const {
  if (s == style()) return self();
  // Points and extent do not depend on the style and are reused. make_shared cannot reach the
  // private constructor, hence the plain new.
  return std::shared_ptr<MarkerAnnotation>(new MarkerAnnotation(points_, extent_, s));
}

// Widens the known extent by one point instead of measuring the whole stroke again; the first
// point makes an extent of zero size at p.
std::shared_ptr<const MarkerAnnotation> MarkerAnnotation::withPoint(Offset p) const {
  const Rect extent = points_.empty() ? Rect(p.dx, p.dy, p.dx, p.dy)
                                      : extent_.expandToInclude({p.dx, p.dy, p.dx, p.dy});
  return std::shared_ptr<MarkerAnnotation>(new MarkerAnnotation(points_.appended(p), extent, style()));
}

}  // namespace frambo
