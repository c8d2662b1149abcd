#pragma once

#include "host/display.h"
#include "host/window_list.h"

namespace frambo {

// The EWMH window list of the window manager (_NET_CLIENT_LIST_STACKING,
// _NET_ACTIVE_WINDOW), read afresh on every call over Qt's connection.
// Window types stand in for layers; the frame extents are part of the
// rectangle, which is turned from root-window pixels into points with the
// displays' scales. None without X11 or without an EWMH window manager.
class X11WindowList : public WindowListSource {
 public:
  explicit X11WindowList(const DisplaySource *displays) : displays_(displays) {}
  std::optional<QList<WindowRecord>> windows() override;
  std::optional<qint64> frontmostPid() override;

 private:
  const DisplaySource *displays_;
};

// Root-window pixels to points: through the display whose pixel rectangle
// holds the top-left corner, else the first it overlaps, else unchanged.
QRectF pointsFromPixels(const QRectF &pixels, const QList<HostDisplay> &displays);

}  // namespace frambo
