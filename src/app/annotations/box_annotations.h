#pragma once

#include "app/annotations/annotation.h"

#include <vector>

namespace frambo {

// What the kinds drawn in a rectangle share (rect, ellipse, mark, mask): the
// rect's eight handles, reshaping by them, and drafting by two corners.
class BoxAnnotation : public Annotation {
 public:
  const Rect &rect() const { return rect_; }

  // The stroke reaches half its width outside the rect.
  Rect bounds() const override { return rect_.inflate(style().width() / 2); }
  std::vector<Offset> handles() const override;
  AnnotationPtr withHandle(int index, Offset p) const override;
  AnnotationPtr moved(Offset delta) const override;
  AnnotationPtr withStyle(const ToolStyle &style) const override;

  // The annotation drawn from corner a to corner b (normalised).
  AnnotationPtr withCorners(Offset a, Offset b) const;

 protected:
  BoxAnnotation(const Rect &rect, ToolStyle style) : Annotation(std::move(style)), rect_(rect) {}
  virtual AnnotationPtr _copy(const Rect &rect, const ToolStyle &style) const = 0;

  // A band of half-width t around the outline of the rect.
  bool hitBand(Offset p, double t) const;

 private:
  AnnotationPtr copyIfChanged(const Rect &rect) const;
  Rect rect_;
};

class RectAnnotation final : public BoxAnnotation {
 public:
  RectAnnotation(const Rect &rect, ToolStyle style) : BoxAnnotation(rect, std::move(style)) {}
  Tool tool() const override { return Tool::rect; }
  bool hitTest(Offset p) const override;
  bool hitTestInside(Offset p) const override { return rect().contains(p); }

 protected:
  AnnotationPtr _copy(const Rect &rect, const ToolStyle &style) const override;
};

class EllipseAnnotation final : public BoxAnnotation {
 public:
  EllipseAnnotation(const Rect &rect, ToolStyle style) : BoxAnnotation(rect, std::move(style)) {}
  Tool tool() const override { return Tool::ellipse; }
  bool hitTest(Offset p) const override;
  bool hitTestInside(Offset p) const override;

 protected:
  AnnotationPtr _copy(const Rect &rect, const ToolStyle &style) const override;
};

// A cross or a check mark in a rectangle, with an optional rounded box.
class MarkAnnotation final : public BoxAnnotation {
 public:
  // `tool` must be Tool::cross or Tool::check.
  MarkAnnotation(Tool tool, const Rect &rect, ToolStyle style);
  Tool tool() const override { return tool_; }
  bool hitTest(Offset p) const override;
  bool hitTestInside(Offset p) const override { return rect().contains(p); }

  // The points the strokes run through, inside the rect deflated by half the
  // stroke width: a cross has two strokes (0-1 and 2-3), a check one stroke
  // through three points. None when that rectangle is empty.
  std::vector<Offset> strokePoints() const;

 protected:
  AnnotationPtr _copy(const Rect &rect, const ToolStyle &style) const override;

 private:
  Tool tool_;
};

// A redaction box. Unlike the others it covers exactly its rect.
class MaskAnnotation final : public BoxAnnotation {
 public:
  MaskAnnotation(const Rect &rect, ToolStyle style) : BoxAnnotation(rect, std::move(style)) {}
  Tool tool() const override { return Tool::mask; }
  Rect bounds() const override { return rect(); }
  bool hitTest(Offset p) const override { return rect().contains(p); }

 protected:
  AnnotationPtr _copy(const Rect &rect, const ToolStyle &style) const override;
};

}  // namespace frambo
