#pragma once

#include "host/display.h"
#include "toolkit/channel/channel_value.h"

#include <optional>

namespace frambo {

// The display under the pointer; else the main display; else the first
// listed one; none only when there are no displays.
std::optional<HostDisplay> displayUnderCursor(const DisplaySource &source);

// The first display whose number equals `displayId`; when the number is
// absent or matches nothing, the display under the pointer.
std::optional<HostDisplay> displayById(const DisplaySource &source, std::optional<qint64> displayId);

// The eight-entry screen geometry map of `display`, in points. screenX and
// screenY are in the bottom-left-origin space of the primary display; the
// cursor values are measured from the display's top-left corner and are not
// clipped. `pointer` stands in for the source's when given.
// How many of an image's pixels make a point of `display`. Where the
// display says so (Wayland) the image's own width tells; elsewhere the
// display's scale.
double scaleOfImage(const HostDisplay &display, int imageWidth);

ChannelValue::Map geometryMap(const HostDisplay &display, const DisplaySource &source,
                              std::optional<QPointF> pointer = std::nullopt);

}  // namespace frambo
