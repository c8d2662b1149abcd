#pragma once

#include "app/capture/annotation.h"

#include <QPainter>
#include <functional>

namespace frambo {

// Paints `annotation` through `draw` into a kept premultiplied image at the
// canvas's device resolution and blits it, so that a repeated frame skips
// stroking. The image is keyed by the value's identity (checked against a weak
// reference, so a new value at a reused address never hits an old entry), the
// device scale and the sub-pixel part of the device offset. Falls back to
// `draw` on the canvas when the transform rotates or shears, the canvas is
// translucent, or the value is not owned by a shared_ptr.
void paintCached(QPainter &canvas, const Annotation &annotation, double margin,
                 const std::function<void(QPainter &)> &draw);

// Number of kept images (tests).
std::size_t cachedAnnotationImageCount();
void clearAnnotationImageCache();

}  // namespace frambo
