#pragma once

#include <QWindow>

namespace frambo {

// What the program's one window asks of the desktop's window manager
// beyond what Qt asks: the overlay's states, its level, and bringing the
// settings window to the user. Where the desktop takes no such requests
// (a Wayland compositor) nothing is asked.
class DesktopWindowState {
 public:
  virtual ~DesktopWindowState() = default;
  // Keeps the window above others or not, without re-creating it.
  virtual void setStaysAbove(WId window, bool above) = 0;
  // Before the overlay maps: on every desktop, and out of the task bar,
  // the pager and the window switcher.
  virtual void setOverlayStates(WId window) = 0;
  // The same states asked of the mapped overlay, for a window manager that
  // cleared them while it withdrew the window's previous map.
  virtual void confirmOverlayStates(WId window) = 0;
  // The window that has the keyboard focus now (another program's), 0 for
  // none or unknown.
  virtual WId activeWindow() = 0;
  // Gives the focus back to `window` where it is still on screen.
  virtual void restoreFocus(WId window) = 0;
  // Brings the window to the desktop the user is on (`mapped`: it is on
  // screen already) and gives it the focus, as a request the user made.
  virtual void moveToCurrentDesktop(WId window, bool mapped) = 0;
  virtual void activate(WId window) = 0;
};

}  // namespace frambo
