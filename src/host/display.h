#pragma once

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QString>
#include <optional>

namespace frambo {

// One display as the host sees it. Lengths are points in Qt's global space
// (origin at the top-left of the virtual desktop, y downwards).
struct HostDisplay {
  QString name;
  std::optional<quint32> displayId;  // none when the display cannot be numbered
  QRect geometry;                    // points
  double scale = 1.0;                // device pixels per point
  QRect pixelRect;                   // device pixels in the X root window
  QPointer<QScreen> screen;          // empty for fake displays
  // A picture of it tells its scale by its own width: the compositor copies
  // an output at its own pixel size, while Qt rounds a fractional scale up.
  bool imageTellsScale = false;
};

// Where displays, the pointer and the mouse buttons come from. The real one
// asks Qt afresh on every call; tests use a fake.
class DisplaySource {
 public:
  virtual ~DisplaySource() = default;
  // In the system's order; the first is the primary display.
  virtual QList<HostDisplay> displays() const = 0;
  // The index of the main display in displays(), or -1 when there is none.
  virtual int mainIndex() const = 0;
  // The pointer in global points.
  virtual QPointF pointer() const = 0;
  virtual Qt::MouseButtons pressedButtons() const = 0;
  // The name of the display the compositor treats as current (its focused
  // output), where the window system tells; it wins over the pointer,
  // which a Wayland client sees only over its own windows.
  virtual std::optional<QString> currentDisplayName() const { return std::nullopt; }
};

}  // namespace frambo
