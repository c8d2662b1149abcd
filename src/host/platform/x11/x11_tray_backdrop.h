#pragma once

#include "plugins/tray/tray_backdrop.h"

#include <QWindow>

namespace frambo {

// Asks the X server over Qt's own connection; empty off X11. The corners of
// the glyph are clear, so those pixels are the panel as the user sees it,
// whether the tray gives the icon its background or composites it.
TrayBackdrop readX11TrayBackdrop(WId iconWindow);

}  // namespace frambo
