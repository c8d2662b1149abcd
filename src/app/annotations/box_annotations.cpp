/*
 * Builds the edited copies and answers the hit tests for annotations that live in a rectangle. An
 * edit works out a new rect or style; if nothing changed it hands back self(), otherwise it goes
 * through the virtual _copy, so the result keeps its concrete kind and the original stays
 * untouched. Hit tests measure from the outline, with half the stroke width plus 6 units of slack.
 */
#include "app/annotations/box_annotations.h"

#include "app/annotations/annotation_handles.h"
#include "toolkit/core/errors.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace frambo {

std::vector<Offset> BoxAnnotation::handles() const {
  const auto h = rectHandles(rect_);
  return {h.begin(), h.end()};
}

// Handle drags, moves and corner drafts all end here, so a caller can tell from the returned
// pointer that nothing changed.
AnnotationPtr BoxAnnotation::copyIfChanged(const Rect &rect) const {
  return rect == rect_ ? self() : _copy(rect, style());
}

AnnotationPtr BoxAnnotation::withHandle(int index, Offset p) const {
  return copyIfChanged(rectWithHandle(rect_, index, p));
}

AnnotationPtr BoxAnnotation::moved(Offset delta) const { return copyIfChanged(rect_.shift(delta)); }

AnnotationPtr BoxAnnotation::withStyle(const ToolStyle &s) const {
  return s == style() ? self() : _copy(rect_, s);
}

AnnotationPtr BoxAnnotation::withCorners(Offset a, Offset b) const { return copyIfChanged(Rect::fromPoints(a, b)); }

// Inside the rect grown by t but not inside the rect shrunk by t. A stroke width of 4 gives t = 8,
// so points up to 8 units either side of an edge hit.
bool BoxAnnotation::hitBand(Offset p, double t) const {
  return rect_.inflate(t).contains(p) && !rect_.deflate(t).contains(p);
}

bool RectAnnotation::hitTest(Offset p) const { return hitBand(p, style().width() / 2 + 6); }

AnnotationPtr RectAnnotation::_copy(const Rect &rect, const ToolStyle &style) const {
  return std::make_shared<RectAnnotation>(rect, style);
}

namespace {

// p relative to the ellipse's centre in units of its radii; none when the box
// is too thin to be hit at all.
struct EllipseFrame {
  double rx, ry, nx, ny;
};

std::optional<EllipseFrame> ellipseFrame(const Rect &rect, Offset p) {
  const double rx = rect.width() / 2, ry = rect.height() / 2;
  // Written as a negated test so that NaN radii are refused too; it also keeps the divisions below
  // away from zero.
  if (!(rx >= 1 && ry >= 1)) return std::nullopt;
  const Offset d = p - rect.center();
  return EllipseFrame{rx, ry, d.dx / rx, d.dy / ry};
}

}  // namespace

bool EllipseAnnotation::hitTest(Offset p) const {
  const auto f = ellipseFrame(rect(), p);
  if (!f) return false;
  // k is 1 on the outline. The slack is divided by the smaller radius: with radii 100 and 50 and
  // width 4 it is 8 / 50 = 0.16, which is 8 units on the short axis and 16 on the long one.
  const double k = std::sqrt(f->nx * f->nx + f->ny * f->ny);
  return std::abs(k - 1) <= (style().width() / 2 + 6) / std::min(f->rx, f->ry);
}

bool EllipseAnnotation::hitTestInside(Offset p) const {
  const auto f = ellipseFrame(rect(), p);
  return f && f->nx * f->nx + f->ny * f->ny <= 1;
}

AnnotationPtr EllipseAnnotation::_copy(const Rect &rect, const ToolStyle &style) const {
  return std::make_shared<EllipseAnnotation>(rect, style);
}

MarkAnnotation::MarkAnnotation(Tool tool, const Rect &rect, ToolStyle style)
    : BoxAnnotation(rect, std::move(style)), tool_(tool) {
  // _copy passes on a tool that has already passed this check, so copies never throw here.
  if (tool != Tool::cross && tool != Tool::check)
    throw StateError(QStringLiteral("A mark is a cross or a check, not %1").arg(enumText(tool)));
}

std::vector<Offset> MarkAnnotation::strokePoints() const {
  const Rect r = rect().deflate(style().width() / 2);
  if (r.left >= r.right || r.top >= r.bottom || !r.isFinite()) return {};
  const double w = r.width(), h = r.height();
  if (tool_ == Tool::cross) {
    return {{r.left + 0.12 * w, r.top + 0.12 * h},
            {r.right - 0.12 * w, r.bottom - 0.12 * h},
            {r.right - 0.12 * w, r.top + 0.12 * h},
            {r.left + 0.12 * w, r.bottom - 0.12 * h}};
  }
  // The check keeps its proportions in a centred square of the shorter side. In a 100 x 50 area s
  // is 50 and the points are (31, 27.5), (45, 42) and (69, 8) from its top left.
  const double s = std::min(w, h);
  const double l = r.left + (w - s) / 2, t = r.top + (h - s) / 2;
  return {{l + 0.12 * s, t + 0.55 * s}, {l + 0.4 * s, t + 0.84 * s}, {l + 0.88 * s, t + 0.16 * s}};
}

bool MarkAnnotation::hitTest(Offset p) const {
  const double t = style().width() / 2 + 6;
  const auto pts = strokePoints();
  // Indexes pts unchecked, so the size tests below must come first: strokePoints may return
  // nothing.
  const auto near = [&](std::size_t a, std::size_t b) { return distanceToSegment(p, pts[a], pts[b]) <= t; };
  if (tool_ == Tool::check && pts.size() == 3 && (near(0, 1) || near(1, 2))) return true;
  if (tool_ == Tool::cross && pts.size() == 4 && (near(0, 1) || near(2, 3))) return true;
  return style().box() && hitBand(p, t);
}

AnnotationPtr MarkAnnotation::_copy(const Rect &rect, const ToolStyle &style) const {
  return std::make_shared<MarkAnnotation>(tool_, rect, style);
}

AnnotationPtr MaskAnnotation::_copy(const Rect &rect, const ToolStyle &style) const {
  return std::make_shared<MaskAnnotation>(rect, style);
}

}  // namespace frambo
