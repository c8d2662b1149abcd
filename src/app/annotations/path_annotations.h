#pragma once

#include "app/annotations/annotation.h"
#include "app/annotations/point_list.h"

namespace frambo {

// Connected segments through `points` in drawing order; a closed polyline
// also joins the last point to the first.
class PolylineAnnotation final : public Annotation {
 public:
  PolylineAnnotation(PointList points, bool closed, ToolStyle style);

  Tool tool() const override { return Tool::polyline; }
  const PointList &points() const { return points_; }
  bool closed() const { return closed_; }

  Rect bounds() const override;
  bool hitTest(Offset p) const override;
  bool hitTestInside(Offset p) const override;
  std::vector<Offset> handles() const override { return points_.toVector(); }
  AnnotationPtr withHandle(int index, Offset p) const override;
  AnnotationPtr moved(Offset delta) const override;
  AnnotationPtr withStyle(const ToolStyle &style) const override;

  // Draft operations while the polyline is being drawn.
  std::shared_ptr<const PolylineAnnotation> withVertex(Offset p) const;
  // The moving end of the segment being drawn: the last point replaced, or
  // the single point p when there are none.
  std::shared_ptr<const PolylineAnnotation> withLast(Offset p) const;
  std::shared_ptr<const PolylineAnnotation> withoutLast() const;
  std::shared_ptr<const PolylineAnnotation> withClosed() const;

 private:
  std::shared_ptr<const PolylineAnnotation> _copy(PointList points, bool closed, const ToolStyle &style) const;

  PointList points_;
  bool closed_;
  Rect extent_;  // of the points, before inflating by the stroke
};

// A translucent freehand highlighter stroke. Strokes run to thousands of
// points: withPoint shares the earlier points and keeps the extent running.
class MarkerAnnotation final : public Annotation {
 public:
  MarkerAnnotation(PointList points, ToolStyle style);

  Tool tool() const override { return Tool::marker; }
  const PointList &points() const { return points_; }

  Rect bounds() const override;
  bool hitTest(Offset p) const override;
  AnnotationPtr moved(Offset delta) const override;
  AnnotationPtr withStyle(const ToolStyle &style) const override;

  std::shared_ptr<const MarkerAnnotation> withPoint(Offset p) const;

 private:
  MarkerAnnotation(PointList points, const Rect &extent, ToolStyle style);

  PointList points_;
  Rect extent_;
};

}  // namespace frambo
