/*
 * Declares annotations defined by two end points. The base class holds the points and does the
 * measuring and editing; the final classes add only their tool and a _copy that builds their own
 * kind.
 */
#pragma once

#include "app/annotations/annotation.h"

namespace frambo {

// What arrows and lines share: two end points, the same bounds, hit test and
// handles ([start, end]).
class SegmentAnnotation : public Annotation {
 public:
  Offset start() const { return start_; }
  Offset end() const { return end_; }

  Rect bounds() const override;
  bool hitTest(Offset p) const override;
  // withHandle relies on this order.
  std::vector<Offset> handles() const override { return {start_, end_}; }
  AnnotationPtr withHandle(int index, Offset p) const override;
  AnnotationPtr moved(Offset delta) const override;
  AnnotationPtr withStyle(const ToolStyle &style) const override;

 protected:
  SegmentAnnotation(Offset start, Offset end, ToolStyle style)
      : Annotation(std::move(style)), start_(start), end_(end) {}
  // Must return a new object of the derived kind, since the base class's edits would otherwise
  // turn one kind into another.
  virtual AnnotationPtr _copy(Offset start, Offset end, const ToolStyle &style) const = 0;

 private:
  // Set once by the constructor; edits build a new annotation. The two points may coincide or lie
  // in any order, as bounds() normalises them.
  Offset start_;
  Offset end_;
};

class ArrowAnnotation final : public SegmentAnnotation {
 public:
  // `start` is the tail, `end` the tip.
  ArrowAnnotation(Offset start, Offset end, ToolStyle style)
      : SegmentAnnotation(start, end, std::move(style)) {}
  Tool tool() const override { return Tool::arrow; }

 protected:
  AnnotationPtr _copy(Offset start, Offset end, const ToolStyle &style) const override;
};

class LineAnnotation final : public SegmentAnnotation {
 public:
  LineAnnotation(Offset start, Offset end, ToolStyle style) : SegmentAnnotation(start, end, std::move(style)) {}
  Tool tool() const override { return Tool::line; }

 protected:
  AnnotationPtr _copy(Offset start, Offset end, const ToolStyle &style) const override;
};

}  // namespace frambo
