#pragma once

#include "host/host_services.h"
#include "host/window_list.h"

namespace frambo {

// A session where nothing gates the screen: X11 has no screen-recording
// permission, and wlroots' screen copy serves any client. The preflight
// and the request are granted, no prompt ever shows and there are no
// settings to open.
class UngatedScreenAccess : public ScreenAccess {
 public:
  explicit UngatedScreenAccess(WindowListSource *windows) : windows_(windows) {}
  bool preflight() override { return true; }
  // Never false: any client may read any window's title here, so untitled
  // windows are just untitled, not a sign of a withheld permission.
  std::optional<bool> windowNamesVisible() override;
  void request(std::function<void(bool)> answered) override { answered(true); }
  bool isPromptVisible() override { return false; }
  void openSettings() override {}

 private:
  WindowListSource *windows_;
};

}  // namespace frambo
