/*
 * Keeps one mosaic per block size and finds the closest one for a requested size.
 */
#include "app/capture/paint_context.h"

#include <algorithm>
#include <cmath>

namespace frambo {

PaintContext::PaintContext(std::vector<Mosaic> mosaics) {
  for (Mosaic &m : mosaics) {
    // Sizes are compared exactly, so nearly equal ones both stay.
    const bool seen = std::any_of(mosaics_.begin(), mosaics_.end(),
                                  [&](const Mosaic &o) { return o.blockSize == m.blockSize; });
    if (!seen) mosaics_.push_back(std::move(m));
  }
}

std::optional<PaintContext::Mosaic> PaintContext::mosaicFor(double b) const {
  const Mosaic *best = nullptr;
  double bestDistance = 0;
  for (const Mosaic &m : mosaics_) {
    if (m.blockSize == b) return m;
    // With sizes 8, 16, 24 and 32, a request for 12 is 4 away from both 8 and 16 and gets 8.
    const double d = std::abs(m.blockSize - b);
    // Strictly nearer only, so the first of two equally near sizes wins.
    if (!best || d < bestDistance) {
      best = &m;
      bestDistance = d;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

}  // namespace frambo
