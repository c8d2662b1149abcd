#pragma once

#include "host/display.h"
#include "host/platform/x11/x11_monitors.h"

#include <functional>
#include <optional>

namespace frambo {

// Displays from QScreen. On X11 a display's number is the name atom of its
// RandR monitor and its pixel rectangle the monitor's; elsewhere (Qt's
// offscreen platform) the number is a hash of the screen's name and the
// pixel rectangle its geometry times its scale.
class QtDisplays : public DisplaySource {
 public:
  using CurrentDisplay = std::function<std::optional<QString>()>;
  QtDisplays() = default;
  // `current` names the compositor's current output (null: none tells).
  explicit QtDisplays(CurrentDisplay current) : current_(std::move(current)) {}
  QList<HostDisplay> displays() const override;
  int mainIndex() const override;
  QPointF pointer() const override;
  Qt::MouseButtons pressedButtons() const override;
  std::optional<QString> currentDisplayName() const override { return current_ ? current_() : std::nullopt; }
  // What tells an output's pixel size where Qt does not: on Wayland Qt
  // rounds a fractional scale up, while the compositor draws at its own.
  using OutputPixels = std::function<std::optional<QSize>(const QString &name)>;
  void setOutputPixels(OutputPixels pixels) { outputPixels_ = std::move(pixels); }
  void setCurrentDisplay(CurrentDisplay current) { current_ = std::move(current); }
  // Marks every display's pictures as telling its scale (HostDisplay).
  void setImagesTellScale(bool tell) { imagesTellScale_ = tell; }

 private:
  X11MonitorCache x11Monitors_;
  CurrentDisplay current_;
  OutputPixels outputPixels_;
  bool imagesTellScale_ = false;
};

// FNV-1a of the UTF-8 name, never 0, for platforms without monitor ids.
quint32 displayIdFromName(const QString &name);

}  // namespace frambo
