#include "host/platform/session_backends.h"

#include "host/platform/portal/portal_screen_access.h"
#include "host/platform/portal/portal_screenshot_grabber.h"
#include "host/platform/wayland/sway_window_list.h"
#include "host/platform/wayland/wlr_screencopy_grabber.h"
#include "host/platform/x11/x11_key_grab.h"
#include "host/platform/x11/x11_shm_grabber.h"
#include "host/platform/x11/x11_window_list.h"
#include "host/screen_permission.h"
#include "host/shortcut_probe.h"
#include "toolkit/core/debug_print.h"

#include <QGuiApplication>

namespace frambo {
namespace {

// A trial grab on the root window, with its own X connection.
class X11HotkeyProbe : public HotkeyProbe {
 public:
  std::optional<bool> isFree(std::optional<qint64> keyCode, const QStringList &modifiers) override {
    return probe_.isFree(keyCode, modifiers);
  }

 private:
  X11KeyGrabTrial trial_;
  GrabHotkeyProbe probe_{&trial_, &OwnShortcuts::shared()};
};

// Without a global-shortcut service nothing can be tried: cannot tell.
class UnknownHotkeyProbe : public HotkeyProbe {
 public:
  std::optional<bool> isFree(std::optional<qint64>, const QStringList &) override { return std::nullopt; }
};

// The capture backends of a Wayland session, in the order they are tried:
// the compositor's own interface first (no question to the user, no file
// in between), the desktop portal last.
const QList<QByteArray> kWaylandBackends{"screencopy", "kwin", "portal"};

std::unique_ptr<ScreenGrabber> makeWaylandGrabber() {
  // FRAMBO_CAPTURE_BACKEND forces one, for tests: that one or none.
  QByteArray forced = qgetenv("FRAMBO_CAPTURE_BACKEND");
  if (!forced.isEmpty() && !kWaylandBackends.contains(forced)) {
    debugPrint(QStringLiteral("[capture] FRAMBO_CAPTURE_BACKEND=%1 names no backend (screencopy, kwin, portal): "
                              "the session's own")
                   .arg(QString::fromUtf8(forced)));
    forced.clear();
  }
  const auto tried = [&forced](const char *name) { return forced.isEmpty() || forced == name; };
  QStringList why;
  QString reason;
  if (tried("screencopy")) {
    if (auto screencopy = WlrScreencopyGrabber::open(&reason)) {
      debugPrint(QStringLiteral("[capture] screen capture through the compositor's screencopy"));
      return screencopy;
    }
    why << QStringLiteral("screencopy: ") + reason;
  }
  if (tried("kwin")) {
    // KDE Plasma's org.kde.KWin.ScreenShot2 belongs here, before the portal.
    why << QStringLiteral("kwin: this build does not speak KWin's screenshot interface");
  }
  if (tried("portal")) {
    if (auto portal = PortalScreenshotGrabber::open(&reason)) {
      debugPrint(QStringLiteral("[capture] screen capture through the desktop portal's Screenshot"));
      return portal;
    }
    why << QStringLiteral("portal: ") + reason;
  }
  const QString message = QStringLiteral("no screen capture on this Wayland session: ") + why.join(QStringLiteral("; "));
  debugPrint(QStringLiteral("[capture] ") + message);
  return std::make_unique<UnavailableGrabber>(message);
}

}  // namespace

std::unique_ptr<ScreenGrabber> makeScreenGrabber(SessionType session) {
  const QString platform = QGuiApplication::platformName();
  if (const QString blocked = captureBlockedReason(session, platform); !blocked.isEmpty()) {
    debugPrint(QStringLiteral("[capture] no screen capture: ") + blocked);
    return std::make_unique<UnavailableGrabber>(QStringLiteral("no screen capture: ") + blocked);
  }
  if (session == SessionType::wayland) return makeWaylandGrabber();
  if (platform == QLatin1String("xcb")) {
    if (auto shm = X11ShmGrabber::open()) return shm;
  }
  return std::make_unique<QtScreenGrabber>();
}

std::unique_ptr<ScreenAccess> makeScreenAccess(ScreenGrabber *grabber, WindowListSource *windows) {
  if (dynamic_cast<PortalScreenshotGrabber *>(grabber) != nullptr) return std::make_unique<PortalScreenAccess>();
  return std::make_unique<X11ScreenAccess>(windows);
}

std::unique_ptr<WindowListSource> makeWindowList(SessionType session, const DisplaySource *displays) {
  if (session == SessionType::x11) return std::make_unique<X11WindowList>(displays);
  if (auto sway = SwayWindowList::open()) return sway;
  debugPrint(QStringLiteral("[capture] this compositor tells no window geometry: window captures take the display"));
  return std::make_unique<NoWindowList>();
}

std::function<std::optional<QString>()> makeCurrentDisplay(SessionType session) {
  const QByteArray sway = qgetenv("SWAYSOCK");
  if (session == SessionType::x11 || sway.isEmpty()) return {};
  return [sway] { return swayFocusedOutput(sway); };
}

std::unique_ptr<HotkeyProbe> makeHotkeyProbe(SessionType session) {
  if (session == SessionType::x11) return std::make_unique<X11HotkeyProbe>();
  return std::make_unique<UnknownHotkeyProbe>();
}

}  // namespace frambo
