#pragma once

#include "host/host_services.h"
#include "host/window_list.h"

#include <QSet>

namespace frambo {

// Can this program read other applications' window titles? true: one
// shows a title; false: other windows exist and none shows one; none: no
// other application's ordinary window is on screen. Windows of this
// process and of the system's dock and window server never count.
std::optional<bool> windowNamesVisible(const std::optional<QList<WindowRecord>> &windows, qint64 ownPid);

// Whether any on-screen window, in any layer, belongs to one of the
// permission prompt's processes.
bool isPromptVisible(const QSet<qint64> &promptPids, const std::optional<QList<WindowRecord>> &windows);

// X11 has no screen-recording permission: the preflight and the request
// are granted, no prompt ever shows and there are no settings to open.
// So it is on wlroots, whose screen copy any client may use.
class X11ScreenAccess : public ScreenAccess {
 public:
  explicit X11ScreenAccess(WindowListSource *windows) : windows_(windows) {}
  bool preflight() override { return true; }
  // Never false: any client may read any window's title on X11, so
  // untitled windows are just untitled, not a sign of a withheld
  // permission.
  std::optional<bool> windowNamesVisible() override;
  void request(std::function<void(bool)> answered) override { answered(true); }
  bool isPromptVisible() override { return false; }
  void openSettings() override {}

 private:
  WindowListSource *windows_;
};

}  // namespace frambo
