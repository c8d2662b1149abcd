#pragma once

#include "app/annotations/annotation.h"

#include <cstdint>

namespace frambo {

// A numbered badge: a disc of radius 0.7 x fontSize around `center`.
class NumberAnnotation final : public Annotation {
 public:
  NumberAnnotation(Offset center, std::int64_t number, ToolStyle style)
      : Annotation(std::move(style)), center_(center), number_(number) {}

  Tool tool() const override { return Tool::number; }
  Offset center() const { return center_; }
  std::int64_t number() const { return number_; }
  double radius() const { return 0.7 * style().fontSize(); }

  Rect bounds() const override;
  bool hitTest(Offset p) const override { return (p - center_).distance() <= radius() + 2; }
  // The corners of the bounds square; dragging one scales the badge about
  // the opposite corner.
  std::vector<Offset> handles() const override;
  AnnotationPtr withHandle(int index, Offset p) const override;
  AnnotationPtr moved(Offset delta) const override;
  AnnotationPtr withStyle(const ToolStyle &style) const override;

  // Renumbering after a badge is deleted builds new badges.
  std::shared_ptr<const NumberAnnotation> withNumber(std::int64_t number) const;

 private:
  std::shared_ptr<const NumberAnnotation> _copy(Offset center, std::int64_t number, const ToolStyle &style) const;

  Offset center_;
  std::int64_t number_;
};

}  // namespace frambo
