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

class SystemFrontmostWindow : public FrontmostWindow {
 public:
  SystemFrontmostWindow(WindowListSource *windows, const DisplaySource *displays)
      : windows_(windows), displays_(displays) {}
  std::optional<ChannelValue::Map> activeWindow() override;

 private:
  WindowListSource *windows_;
  const DisplaySource *displays_;
};

}  // namespace frambo
