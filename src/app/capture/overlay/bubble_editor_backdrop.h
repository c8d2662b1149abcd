#pragma once

#include "app/capture/overlay/option_samples.h"
#include "toolkit/core/geometry.h"

#include <QWidget>

namespace frambo {

// The speech bubble behind the in-place text field. A sibling under the
// field rather than part of it: the tail and the stroke reach past the
// field's box, and the field clips what it paints.
class BubbleEditorBackdrop : public QWidget {
 public:
  explicit BubbleEditorBackdrop(QWidget *parent);

  // Places it around `area`, the field's padded box in the parent's
  // coordinates; the painter's insets lead from it back to the text. The
  // field shows and hides it.
  void place(const Rect &area, const BubbleEditorPainter &painter);
  const std::optional<BubbleEditorPainter> &painter() const { return painter_; }
  // The padded box the bubble is drawn around, in the parent's coordinates.
  const Rect &area() const { return area_; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  std::optional<BubbleEditorPainter> painter_;
  Rect area_;
};

}  // namespace frambo
