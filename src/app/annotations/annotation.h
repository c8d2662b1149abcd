#pragma once

#include "app/annotations/tool.h"
#include "app/annotations/tool_style.h"
#include "toolkit/core/geometry.h"

#include <memory>
#include <vector>

namespace frambo {

class Annotation;

// Annotations are shared immutable values. An edit returns a new value; an
// edit that changes nothing returns the same pointer, so callers compare by
// identity to see that nothing changed.
using AnnotationPtr = std::shared_ptr<const Annotation>;

// One mark on the captured screen, in logical pixels of the display.
// Always owned by a shared_ptr (make it with std::make_shared): the edits
// return the annotation itself when nothing changes.
class Annotation : public std::enable_shared_from_this<Annotation> {
 public:
  virtual ~Annotation() = default;

  virtual Tool tool() const = 0;
  const ToolStyle &style() const { return style_; }
  virtual Rect bounds() const = 0;

  // Whether p touches the visible mark.
  virtual bool hitTest(Offset p) const = 0;
  // Whether p lies inside an area the mark encloses, filled or not.
  virtual bool hitTestInside(Offset p) const { return false; }

  // Handle points; the index of a handle is its meaning.
  virtual std::vector<Offset> handles() const { return {}; }
  virtual AnnotationPtr withHandle(int index, Offset p) const { return self(); }

  virtual AnnotationPtr moved(Offset delta) const = 0;
  virtual AnnotationPtr withStyle(const ToolStyle &style) const = 0;

 protected:
  explicit Annotation(ToolStyle style) : style_(std::move(style)) {}

  AnnotationPtr self() const { return shared_from_this(); }
  template <typename T>
  std::shared_ptr<const T> selfAs() const {
    return std::static_pointer_cast<const T>(shared_from_this());
  }

 private:
  ToolStyle style_;
};

// Distance from p to the segment a-b; a segment shorter than 1e-3 counts as
// the point a.
double distanceToSegment(Offset p, Offset a, Offset b);

}  // namespace frambo
