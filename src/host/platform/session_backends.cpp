#include "host/platform/session_backends.h"

#include "host/platform/wayland/sway_window_list.h"
#include "host/platform/wayland/wlr_screencopy_grabber.h"
#include "host/platform/x11/x11_key_grab.h"
#include "host/platform/x11/x11_shm_grabber.h"
#include "host/platform/x11/x11_window_list.h"
#include "host/shortcut_probe.h"
#include "plugins/hotkey/wayland/portal_hotkey_manager.h"
#include "plugins/hotkey/wayland/unbound_hotkey_manager.h"
#include "plugins/hotkey/x11/x11_hotkey_manager.h"
#include "toolkit/core/debug_print.h"

#include <QDBusConnection>
#include <QGuiApplication>

namespace frambo {
namespace {

// A portal already running answers in milliseconds; one that the bus
// starts for the question takes longer at login, but not this long.
constexpr int kPortalAnswerMs = 3000;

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

}  // namespace

std::unique_ptr<ScreenGrabber> makeScreenGrabber(SessionType session) {
  const QString platform = QGuiApplication::platformName();
  if (const QString blocked = captureBlockedReason(session, platform); !blocked.isEmpty()) {
    debugPrint(QStringLiteral("[capture] no screen capture: ") + blocked);
    return std::make_unique<UnavailableGrabber>(QStringLiteral("no screen capture: ") + blocked);
  }
  if (session == SessionType::wayland) {
    QString why;
    if (auto screencopy = WlrScreencopyGrabber::open(&why)) return screencopy;
    debugPrint(QStringLiteral("[capture] no screen capture on this Wayland session: ") + why);
    return std::make_unique<UnavailableGrabber>(QStringLiteral("no screen capture on this Wayland session: ") + why);
  }
  if (platform == QLatin1String("xcb")) {
    if (auto shm = X11ShmGrabber::open()) return shm;
  }
  return std::make_unique<QtScreenGrabber>();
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

std::shared_ptr<HotKeyManager> makeHotKeyManager(SessionType session,
                                                 std::function<void(const QString &token)> activate) {
  if (session == SessionType::x11) return std::make_shared<X11HotKeyManager>();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (PortalHotKeyManager::offered(bus, kPortalAnswerMs)) {
    return std::make_shared<PortalHotKeyManager>(bus, std::move(activate));
  }
  return std::make_shared<UnboundHotKeyManager>();
}

}  // namespace frambo
