#pragma once

#include "toolkit/core/geometry.h"

#include <array>

namespace frambo {

// Eight handles: 0 top-left, 1 top-centre, 2 top-right, 3 centre-right,
// 4 bottom-right, 5 bottom-centre, 6 bottom-left, 7 centre-left. Even indices
// are corners; (i + 4) & 7 is the handle opposite i.
std::array<Offset, 8> rectHandles(const Rect &rect);

// Four corners: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left;
// (i + 2) & 3 is the opposite corner.
std::array<Offset, 4> cornerHandles(const Rect &rect);

// `rect` with handle `index` of rectHandles dragged to p, normalised, so a
// handle dragged past the opposite side flips the rectangle. Any other index
// changes nothing.
Rect rectWithHandle(const Rect &rect, int index, Offset p);

// The font size after dragging corner `index` of cornerHandles(rect) to p:
// scaled by the distance to the opposite corner, whole, within 10 to 120.
double scaledFontSize(const Rect &rect, int index, Offset p, double size);

// Pulls each side inside (margin, size - margin). Not normalised: a
// rectangle wholly outside comes back crossed.
Rect keepInside(const Rect &rect, Size size, double margin);

// Shift constraints: p turned about the anchor to the nearest multiple of
// 45 degrees, and p moved outwards so that it and the anchor span a square.
Offset snapAngle(Offset anchor, Offset p);
Offset squareCorner(Offset anchor, Offset p);

}  // namespace frambo
