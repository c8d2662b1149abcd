/*
 * Derives a badge's square from its font size and makes the changed copies. The font size is the
 * only measure of scale, so resizing means choosing a new font size and then placing the centre to
 * suit. Edits that change nothing return self().
 */
#include "app/annotations/number_annotation.h"

#include "app/annotations/annotation_handles.h"

namespace frambo {

namespace {
double sign(double v) { return v < 0 ? -1.0 : v > 0 ? 1.0 : 0.0; }
}  // namespace

Rect NumberAnnotation::bounds() const {
  const double side = 1.4 * style().fontSize();
  return Rect::fromCenter(center_, side, side);
}

std::vector<Offset> NumberAnnotation::handles() const {
  const auto c = cornerHandles(bounds());
  return {c.begin(), c.end()};
}

// Scales about the corner opposite the dragged one. With font size 20 centred on (0, 0) the box
// runs from -14 to 14; dragging corner 2 until g is 40 puts the centre at -14 + 0.7 * 40 = 14, and
// the new box runs from -14 to 42.
AnnotationPtr NumberAnnotation::withHandle(int index, Offset p) const {
  if (index < 0 || index > 3) return self();
  const Rect box = bounds();
  const double f = style().fontSize();
  const double g = scaledFontSize(box, index, p, f);
  if (g == f) return self();
  const auto corners = cornerHandles(box);
  const Offset anchor = corners[(index + 2) & 3];
  const Offset v = corners[index] - anchor;
  const Offset center = anchor + Offset(sign(v.dx) * 0.7 * g, sign(v.dy) * 0.7 * g);
  return _copy(center, number_, style().copyWith({.fontSize = g}));
}

AnnotationPtr NumberAnnotation::moved(Offset delta) const {
  if (delta == Offset()) return self();
  return _copy(center_ + delta, number_, style());
}

// The centre stays put, so a new font size grows the badge evenly on all sides, unlike a corner
// drag.
AnnotationPtr NumberAnnotation::withStyle(const ToolStyle &s) const {
  return s == style() ? self() : _copy(center_, number_, s);
}

std::shared_ptr<const NumberAnnotation> NumberAnnotation::withNumber(std::int64_t number) const {
  return number == number_ ? selfAs<NumberAnnotation>() : _copy(center_, number, style());
}

std::shared_ptr<const NumberAnnotation> NumberAnnotation::_copy(Offset center, std::int64_t number,
                                                                const ToolStyle &style) const {
  return std::make_shared<NumberAnnotation>(center, number, style);
}

}  // namespace frambo
