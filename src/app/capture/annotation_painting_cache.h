#pragma once

#include "app/annotations/annotation.h"

#include <QPainter>
#include <cstdint>
#include <functional>

namespace frambo {

// Paints `annotation` through `draw` into a kept premultiplied image at the
// canvas's device resolution and blits it, so that a repeated frame skips
// stroking, text layout and blurs. The image is keyed by the value's
// identity (checked against a weak reference, so a new value at a reused
// address never hits an old entry), `variant` (whatever besides the value
// the drawing reads, such as the mosaic image under a mask; 0 for nothing),
// the device scale and the sub-pixel part of the device offset.
//
// `bounds` gives the logical area the drawing stays within; it is asked only
// when the image is made. Returns false, having drawn nothing, when the
// painting cannot be kept: the transform rotates or shears, the canvas is
// translucent, the value is not owned by a shared_ptr, or its area is empty
// or too large. The caller then draws directly.
bool paintCached(QPainter &canvas, const Annotation &annotation, std::uint64_t variant,
                 const std::function<Rect()> &bounds, const std::function<void(QPainter &)> &draw);

// Number of kept images (tests).
std::size_t cachedAnnotationImageCount();
void clearAnnotationImageCache();

}  // namespace frambo
