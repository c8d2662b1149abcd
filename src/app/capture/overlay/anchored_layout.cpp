#include "app/capture/overlay/anchored_layout.h"

#include <algorithm>

namespace frambo {

Offset AnchoredLayout::place(Size overlay, Size child) const {
  const double w = child.width, h = child.height;
  double x = align == -1 ? anchor.dx : align == 1 ? anchor.dx - w : anchor.dx - w / 2;
  double y = direction < 0 ? anchor.dy - gap - h : anchor.dy + gap;
  const Offset flip = flipAnchor.value_or(anchor);
  if (direction < 0 && y < margin) {
    y = flip.dy + gap;
  } else if (direction > 0 && y + h > overlay.height - margin) {
    y = flip.dy - gap - h;
  }
  x = std::clamp(x, margin, std::max(margin, overlay.width - w - margin));
  y = std::clamp(y, margin, std::max(margin, overlay.height - h - margin));
  return {x, y};
}

}  // namespace frambo
