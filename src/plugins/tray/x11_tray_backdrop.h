#pragma once

#include <QList>
#include <QRgb>
#include <QWindow>
#include <optional>

namespace frambo {

// What an X tray tells about the panel behind an icon window.
struct TrayBackdrop {
  std::optional<QRgb> ink;  // the tray manager's _NET_SYSTEM_TRAY_COLORS "normal" colour
  QList<QRgb> panel;        // the screen's pixels at the icon window's corners
  bool embedded = false;    // the icon window sits, viewable, inside a tray
};

// Asks the X server over Qt's own connection; empty off X11. The corners of
// the glyph are clear, so those pixels are the panel as the user sees it,
// whether the tray gives the icon its background or composites it.
TrayBackdrop readX11TrayBackdrop(WId iconWindow);

}  // namespace frambo
