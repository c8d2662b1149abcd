/*
 * Geometry and edits shared by two-point annotations. Edits pass new end points or a new style to
 * the virtual _copy, which rebuilds the same kind, and return self() when nothing changes.
 */
#include "app/annotations/segment_annotations.h"

#include <algorithm>

namespace frambo {

Rect SegmentAnnotation::bounds() const {
  return Rect::fromPoints(start_, end_).inflate(2 * style().width());
}

bool SegmentAnnotation::hitTest(Offset p) const {
  const double w = style().width();
  // Thin strokes get a floor of 6: width 2 gives 6 + 3 = 9 units of reach, width 10 gives 10 + 15
  // = 25.
  return distanceToSegment(p, start_, end_) <= std::max(w, 6.0) + 1.5 * w;
}

AnnotationPtr SegmentAnnotation::withHandle(int index, Offset p) const {
  // Index 0 moves the start, any other index the end.
  if (index == 0) return p == start_ ? self() : _copy(p, end_, style());
  return p == end_ ? self() : _copy(start_, p, style());
}

AnnotationPtr SegmentAnnotation::moved(Offset delta) const {
  if (delta == Offset()) return self();
  return _copy(start_ + delta, end_ + delta, style());
}

AnnotationPtr SegmentAnnotation::withStyle(const ToolStyle &s) const {
  return s == style() ? self() : _copy(start_, end_, s);
}

AnnotationPtr ArrowAnnotation::_copy(Offset start, Offset end, const ToolStyle &style) const {
  return std::make_shared<ArrowAnnotation>(start, end, style);
}

AnnotationPtr LineAnnotation::_copy(Offset start, Offset end, const ToolStyle &style) const {
  return std::make_shared<LineAnnotation>(start, end, style);
}

}  // namespace frambo
