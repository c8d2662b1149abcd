#pragma once

#include "host/desktop_window_state.h"
#include "host/host_services.h"
#include "host/screen_grabber.h"
#include "host/window_list.h"

#include <QStringList>
#include <functional>
#include <optional>

namespace frambo {

// What a session without the facility gets: each answers that it cannot,
// so the callers take their fallbacks.

// A grabber that cannot capture on this session and says why.
class UnavailableGrabber : public ScreenGrabber {
 public:
  explicit UnavailableGrabber(QString why) : why_(std::move(why)) {}
  GrabResult grab(const HostDisplay &) override { return {std::nullopt, why_}; }
  bool composited() const override { return false; }

 private:
  QString why_;
};

// A session on which no screen can be captured at all: nothing is
// granted and nothing can change that, so no prompt and no settings.
class UnavailableScreenAccess : public ScreenAccess {
 public:
  bool preflight() override { return false; }
  std::optional<bool> windowNamesVisible() override { return std::nullopt; }
  void request(std::function<void(bool)> answered) override { answered(false); }
  bool isPromptVisible() override { return false; }
  void openSettings() override {}
};

// A session whose window system keeps no window list (a Wayland
// compositor without an interface that tells): the capture falls back to
// the display.
class NoWindowList : public WindowListSource {
 public:
  std::optional<QList<WindowRecord>> windows() override { return std::nullopt; }
  std::optional<qint64> frontmostPid() override { return std::nullopt; }
};

// Without a global-shortcut service nothing can be tried: cannot tell.
class UnknownHotkeyProbe : public HotkeyProbe {
 public:
  std::optional<bool> isFree(std::optional<qint64>, const QStringList &) override { return std::nullopt; }
};

// A desktop that takes no window requests beyond Qt's (a Wayland
// compositor): nothing is asked.
class NoWindowState : public DesktopWindowState {
 public:
  void setStaysAbove(WId, bool) override {}
  void setOverlayStates(WId) override {}
  void confirmOverlayStates(WId) override {}
  WId activeWindow() override { return 0; }
  void restoreFocus(WId) override {}
  void moveToCurrentDesktop(WId, bool) override {}
  void activate(WId) override {}
};

}  // namespace frambo
