#pragma once

#include "host/desktop_window_state.h"

namespace frambo {

// The EWMH requests, over Qt's own X connection; nothing where the program
// is not an X client or no window manager runs.
class X11WindowState : public DesktopWindowState {
 public:
  // _NET_WM_STATE_ABOVE.
  void setStaysAbove(WId window, bool above) override;
  // Sticky, skip task bar and pager: the window manager reads them when
  // the window maps.
  void setOverlayStates(WId window) override;
  // _NET_WM_STATE client messages: the way to change a mapped window's
  // states.
  void confirmOverlayStates(WId window) override;
  // _NET_ACTIVE_WINDOW of the root.
  WId activeWindow() override;
  // Asked as the pager would, only while the window is viewable.
  void restoreFocus(WId window) override;
  // Source indication: pager, so focus-stealing prevention lets it
  // through. Before the window is mapped its desktop is set directly,
  // which the window manager reads at map time.
  void moveToCurrentDesktop(WId window, bool mapped) override;
  void activate(WId window) override;
};

}  // namespace frambo
