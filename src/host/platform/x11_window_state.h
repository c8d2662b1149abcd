#pragma once

#include <QWidget>

namespace frambo {

// Asks the window manager to keep the window above others (EWMH
// _NET_WM_STATE_ABOVE) or not, without re-creating it. Nothing on other
// platforms or without a window manager.
void setX11StaysAbove(WId window, bool above);

}  // namespace frambo
