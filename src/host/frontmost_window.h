#pragma once

#include "host/display.h"
#include "host/host_services.h"
#include "host/window_list.h"

namespace frambo {

// The frontmost ordinary window of the frontmost other application, as the
// active-window map: the chosen display's geometry map plus winX, winY,
// winW and winH (points from the display's top-left corner, not clipped).
// `windows` is frontmost first; `frontPid` is the active application's
// process. None when anything needed is missing.
std::optional<ChannelValue::Map> frontmostWindowMap(const std::optional<QList<WindowRecord>> &windows,
                                                    const DisplaySource &displays, qint64 ownPid,
                                                    std::optional<qint64> frontPid);

// The active window of a window system that tells that window alone, and
// not the process it belongs to (KWin).
struct ActiveWindowRecord {
  WindowRecord window;
  // One of this program's windows, known by what names the application.
  bool own = false;
};

// A window list that can tell only its active window, at the cost of a
// round trip to the compositor: it is asked for that on a window capture
// alone. Its windows() is none at no cost, for the permission probe reads
// the list before every capture.
class ActiveWindowSource {
 public:
  virtual ~ActiveWindowSource() = default;
  // None when the window system tells no active window.
  virtual std::optional<ActiveWindowRecord> activeWindow() = 0;
};

// The active-window map of such a window, by frontmostWindowMap's rules for
// a list of that one window: none for this program's own, since no other
// application's window is known then.
std::optional<ChannelValue::Map> activeWindowMap(const ActiveWindowRecord &active, const DisplaySource &displays);

// The active-window map of the whole display under the pointer: what a
// window capture starts from where the window system tells no window.
std::optional<ChannelValue::Map> wholeDisplayMap(const DisplaySource &displays);

class SystemFrontmostWindow : public FrontmostWindow {
 public:
  // What a window capture starts from where the window system cannot tell
  // the active window.
  enum class Untold { none, wholeDisplay };
  // `windows` may be an ActiveWindowSource as well, which then answers.
  // With `untold` wholeDisplay (Wayland, where a compositor may tell no
  // window, or refuse to), no window found gives the whole display: a list
  // that cannot be read or holds no other application's window, an active
  // window not told or this program's own.
  SystemFrontmostWindow(WindowListSource *windows, const DisplaySource *displays, Untold untold = Untold::none)
      : windows_(windows), active_(dynamic_cast<ActiveWindowSource *>(windows)), displays_(displays), untold_(untold) {}
  std::optional<ChannelValue::Map> activeWindow() override;

 private:
  std::optional<ChannelValue::Map> untold() const;

  WindowListSource *windows_;
  ActiveWindowSource *active_;
  const DisplaySource *displays_;
  Untold untold_;
};

}  // namespace frambo
