#pragma once

#include "host/display.h"

#include <QList>
#include <QString>
#include <optional>

namespace frambo {

// One on-screen window as the frontmost-window lookup and the permission
// probe read it. A value the window system did not give is none.
struct WindowRecord {
  // 0 for ordinary application windows; docks, panels, menus and the like
  // sit in other layers.
  std::optional<qint64> layer;
  std::optional<qint64> ownerPid;
  std::optional<double> alpha;
  // Points in Qt's global space (y downwards), window frame included.
  std::optional<double> x, y, width, height;
  std::optional<QString> ownerName;
  std::optional<QString> name;
};

// The window system's list of on-screen windows, desktop elements left out.
class WindowListSource {
 public:
  virtual ~WindowListSource() = default;
  // Frontmost first; none when the window system keeps no such list.
  virtual std::optional<QList<WindowRecord>> windows() = 0;
  // The process of the active window, or none.
  virtual std::optional<qint64> frontmostPid() = 0;
};

}  // namespace frambo
