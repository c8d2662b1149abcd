/*
 * Chooses the display a capture concerns and describes it in the numbers the channel carries.
 * displayById() falls back on displayUnderCursor(), so both end in the same chain of choices.
 * Nothing is kept between calls; the source is asked each time.
 */
#include "host/display_lookup.h"

namespace frambo {
namespace {

// Half-open in Qt's top-down space, which is the bottom-up system test of
// the pointer against a frame turned upside down.
bool pointerIn(const QRect &frame, const QPointF &p) {
  // Adds the width instead of using QRect::right(), which is one less. With displays at 0 and
  // 1920, both 1920 wide, x = 1919.5 belongs to the first and 1920 to the second, leaving no gap
  // or overlap.
  return p.x() >= frame.x() && p.x() < frame.x() + frame.width() && p.y() >= frame.y() &&
         p.y() < frame.y() + frame.height();
}

}  // namespace

std::optional<HostDisplay> displayUnderCursor(const DisplaySource &source) {
  const QList<HostDisplay> list = source.displays();
  // A name that matches no listed display is not an error: the pointer decides next.
  if (const std::optional<QString> current = source.currentDisplayName()) {
    for (const HostDisplay &d : list) {
      if (d.name == *current) return d;
    }
  }
  const QPointF p = source.pointer();
  for (const HostDisplay &d : list) {
    if (pointerIn(d.geometry, p)) return d;
  }
  const int main = source.mainIndex();
  if (main >= 0 && main < list.size()) return list.at(main);
  if (!list.isEmpty()) return list.first();
  return std::nullopt;
}

std::optional<HostDisplay> displayById(const DisplaySource &source, std::optional<qint64> displayId) {
  if (displayId) {
    for (const HostDisplay &d : source.displays()) {
      // Compared as 64-bit values, so a negative or oversized number matches nothing instead of
      // wrapping round to another display's.
      if (d.displayId && static_cast<qint64>(*d.displayId) == *displayId) return d;
    }
  }
  return displayUnderCursor(source);
}

double scaleOfImage(const HostDisplay &display, int imageWidth) {
  if (!display.imageTellsScale || display.geometry.width() <= 0 || imageWidth <= 0) return display.scale;
  // A width that agrees with the scale after rounding keeps the exact scale: 1707 points at 1.5
  // give 2561 pixels, and dividing back would yield slightly more than 1.5. Otherwise the picture
  // decides: 1920 pixels over 1280 points make 1.5, even if the display says 2.
  if (imageWidth == qRound(display.geometry.width() * display.scale)) return display.scale;
  return double(imageWidth) / display.geometry.width();
}

ChannelValue::Map geometryMap(const HostDisplay &display, const DisplaySource &source,
                              std::optional<QPointF> pointer) {
  const QPointF p = pointer ? *pointer : source.pointer();
  const QList<HostDisplay> list = source.displays();
  const QRect &g = display.geometry;
  // The bottom-up space has its origin at the primary display's bottom edge.
  const double primaryBottom = list.isEmpty() ? g.y() + g.height()
                                              : list.first().geometry.y() + list.first().geometry.height();
  ChannelValue::Map map;
  map.insert(QStringLiteral("scale"), display.scale);
  map.insert(QStringLiteral("displayId"), static_cast<qint64>(display.displayId.value_or(0)));
  map.insert(QStringLiteral("screenX"), static_cast<double>(g.x()));
  // Measures up to the display's bottom edge. With a primary display of height 1080 at y = 0, a
  // 1440-point one whose top is also at 0 gets 1080 - 1440 = -360.
  map.insert(QStringLiteral("screenY"), primaryBottom - (g.y() + g.height()));
  map.insert(QStringLiteral("screenW"), static_cast<double>(g.width()));
  map.insert(QStringLiteral("screenH"), static_cast<double>(g.height()));
  map.insert(QStringLiteral("cursorX"), p.x() - g.x());
  map.insert(QStringLiteral("cursorY"), p.y() - g.y());
  return map;
}

}  // namespace frambo
