#pragma once

#include "toolkit/core/geometry.h"

#include <QPainter>
#include <QPainterPath>
#include <QRgb>
#include <cstdint>
#include <optional>

namespace frambo {

// The soft shadow a shape casts when raised `elevation` logical pixels above
// the canvas: a tight shadow shifted downwards under the key light and a
// wider ambient one around it, both of `color` (its alpha scales them).
// `path` is given relative to `anchor`. With an opaque occluder the shadow
// is cut away under the shape itself; a transparent one keeps it there.
//
// `shapeKey` names the shape of `path` (two paths with the same key must be
// the same shape): the blurred shadow is then kept per key, colour,
// elevation and scale and only moved on later paints, which is what lets
// the overlay repaint many shadowed shapes per frame. Without a key, or
// under a rotating transform, the shadow is blurred on every paint.
void paintElevationShadow(QPainter &painter, const QPainterPath &path, Offset anchor, QRgb color, double elevation,
                          bool transparentOccluder, std::optional<std::uint64_t> shapeKey = std::nullopt);

// How far the shadow reaches beyond the shape, in logical pixels.
double elevationShadowExtent(double elevation);

// Drops every kept shadow (tests, low memory).
void clearShadowCache();

}  // namespace frambo
