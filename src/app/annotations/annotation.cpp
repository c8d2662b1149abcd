/*
 * Projects p onto the line through a and b, clamps the foot to the segment and measures from
 * there.
 */
#include "app/annotations/annotation.h"

#include <algorithm>

namespace frambo {

double distanceToSegment(Offset p, Offset a, Offset b) {
  const Offset v = b - a;
  const double len2 = v.distanceSquared();
  if (len2 < 1e-6) return (p - a).distance();
  const Offset w = p - a;
  const double u = std::clamp((w.dx * v.dx + w.dy * v.dy) / len2, 0.0, 1.0);
  return (p - (a + v * u)).distance();
}

}  // namespace frambo
