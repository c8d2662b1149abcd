#pragma once

#include <QWidget>

namespace frambo {

// Asks the window manager to keep the window above others (EWMH
// _NET_WM_STATE_ABOVE) or not, without re-creating it. Nothing on other
// platforms or without a window manager.
void setX11StaysAbove(WId window, bool above);

// Puts the overlay's states on a window before it is mapped: on every
// desktop, and out of the task bar, the pager and the window switcher.
// The window manager reads them when the window maps.
void setX11OverlayStates(WId window);

// Brings a window to the desktop the user is on and gives it the focus, as
// a request the user made (source indication: pager), so focus-stealing
// prevention lets it through. Before the window is mapped its desktop is
// set directly, which the window manager reads at map time.
void moveX11WindowToCurrentDesktop(WId window, bool mapped);
void activateX11Window(WId window);

}  // namespace frambo
