#pragma once

#include "toolkit/core/geometry.h"

#include <optional>

namespace frambo {

// Where a floating child goes against an anchor point, kept 8 from every
// edge of the overlay whenever it fits. Shared by popovers and panels.
struct AnchoredLayout {
  static constexpr double margin = 8;

  Offset anchor;
  // -1: left edge at the anchor; 1: right edge at it; 0: centred on it.
  int align = -1;
  // Negative: above the anchor; zero or positive: below it.
  int direction = 1;
  double gap = 0;
  // Where the child goes when it does not fit on the preferred side; none
  // means the anchor itself.
  std::optional<Offset> flipAnchor;

  bool operator==(const AnchoredLayout &) const = default;

  // The child's top-left corner in an overlay of `overlay` size.
  Offset place(Size overlay, Size child) const;
};

}  // namespace frambo
