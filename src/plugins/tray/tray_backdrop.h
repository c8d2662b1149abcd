#pragma once

#include <QList>
#include <QRgb>
#include <optional>

namespace frambo {

// What an X tray tells about the panel behind an icon window.
struct TrayBackdrop {
  std::optional<QRgb> ink;  // the tray manager's _NET_SYSTEM_TRAY_COLORS "normal" colour
  QList<QRgb> panel;        // the screen's pixels at the icon window's corners
  bool embedded = false;    // the icon window sits, viewable, inside a tray
};

}  // namespace frambo
