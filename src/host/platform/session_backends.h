#pragma once

#include "host/host_services.h"
#include "host/platform/session.h"
#include "host/screen_grabber.h"
#include "host/window_list.h"

#include <functional>
#include <memory>
#include <optional>

namespace frambo {

// The backends of one session kind, made once at start (after the
// application object). Each logs once what it could not have.
// On a Wayland session: the compositor's screencopy, KWin's interface, the
// desktop portal, whichever comes first; FRAMBO_CAPTURE_BACKEND
// (screencopy, kwin, portal) forces one.
std::unique_ptr<ScreenGrabber> makeScreenGrabber(SessionType session);
// The screen-recording permission that goes with `grabber`: the portal's,
// or none to ask for (X11, wlroots).
std::unique_ptr<ScreenAccess> makeScreenAccess(ScreenGrabber *grabber, WindowListSource *windows);
std::unique_ptr<WindowListSource> makeWindowList(SessionType session, const DisplaySource *displays);
std::unique_ptr<HotkeyProbe> makeHotkeyProbe(SessionType session);
// What names the compositor's current output (sway's IPC); null where the
// pointer decides (X11) or nothing tells.
std::function<std::optional<QString>()> makeCurrentDisplay(SessionType session);

// A grabber that cannot capture on this session and says why.
class UnavailableGrabber : public ScreenGrabber {
 public:
  explicit UnavailableGrabber(QString why) : why_(std::move(why)) {}
  GrabResult grab(const HostDisplay &) override { return {std::nullopt, why_}; }
  bool composited() const override { return false; }

 private:
  QString why_;
};

// A session whose window system keeps no window list (a Wayland
// compositor without an interface that tells): the capture falls back to
// the display.
class NoWindowList : public WindowListSource {
 public:
  std::optional<QList<WindowRecord>> windows() override { return std::nullopt; }
  std::optional<qint64> frontmostPid() override { return std::nullopt; }
};

}  // namespace frambo
