#include "host/platform/session_backends.h"

#include "host/platform/portal/portal_screen_access.h"
#include "host/platform/portal/portal_screenshot_grabber.h"
#include "host/platform/wayland/kwin_screen_access.h"
#include "host/platform/wayland/kwin_screenshot_grabber.h"
#include "host/platform/wayland/kwin_window_list.h"
#include "host/platform/wayland/sway_window_list.h"
#include "host/platform/wayland/wlr_screencopy_grabber.h"
#include "host/platform/x11/x11_key_grab.h"
#include "host/platform/x11/x11_shm_grabber.h"
#include "host/platform/x11/x11_window_list.h"
#include "host/platform/xdg_foreign/xdg_foreign_exporter.h"
#include "host/screen_permission.h"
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

CaptureBackend captureBackendFrom(const QByteArray &forced) {
  if (forced == "screencopy") return CaptureBackend::screencopy;
  if (forced == "kwin") return CaptureBackend::kwin;
  if (forced == "portal") return CaptureBackend::portal;
  return CaptureBackend::automatic;
}

std::unique_ptr<ScreenGrabber> makeWaylandGrabber(CaptureBackend forced, const QDBusConnection &bus,
                                                  const char *waylandDisplay) {
  QStringList why;
  if (forced == CaptureBackend::automatic || forced == CaptureBackend::screencopy) {
    QString screencopyWhy;
    if (auto screencopy = WlrScreencopyGrabber::open(&screencopyWhy, waylandDisplay)) return screencopy;
    why << screencopyWhy;
  }
  // The portal, where the session's has one: captures on its own, or
  // what KWin refuses.
  const auto portal = [&why]() -> std::unique_ptr<ScreenGrabber> {
    QString portalWhy;
    if (auto grabber = PortalScreenshotGrabber::open(&portalWhy)) return grabber;
    why << QStringLiteral("portal: ") + portalWhy;
    return nullptr;
  };
  if (forced == CaptureBackend::automatic || forced == CaptureBackend::kwin) {
    KWinScreenShot2 kwin(bus);
    QString kwinWhy;
    if (const std::optional<uint> version = kwin.version(&kwinWhy)) {
      debugPrint(QStringLiteral("[capture] screen capture through KWin's ScreenShot2, version %1").arg(*version));
      return std::make_unique<KWinScreenshotGrabber>(std::move(kwin), forced == CaptureBackend::automatic ? portal() : nullptr);
    }
    why << kwinWhy;
  }
  if (forced == CaptureBackend::automatic || forced == CaptureBackend::portal) {
    if (auto grabber = portal()) {
      debugPrint(QStringLiteral("[capture] screen capture through the desktop portal's Screenshot"));
      return grabber;
    }
  }
  const QString reason = QStringLiteral("no screen capture on this Wayland session: ") + why.join(QStringLiteral("; "));
  debugPrint(QStringLiteral("[capture] ") + reason);
  return std::make_unique<UnavailableGrabber>(reason);
}

std::unique_ptr<ScreenGrabber> makeScreenGrabber(SessionType session) {
  const QString platform = QGuiApplication::platformName();
  if (const QString blocked = captureBlockedReason(session, platform, waylandPlatformPluginFound());
      !blocked.isEmpty()) {
    debugPrint(QStringLiteral("[capture] no screen capture: ") + blocked);
    return std::make_unique<UnavailableGrabber>(QStringLiteral("no screen capture: ") + blocked);
  }
  if (session == SessionType::wayland) {
    const QByteArray forcedName = qgetenv("FRAMBO_CAPTURE_BACKEND");
    const CaptureBackend forced = captureBackendFrom(forcedName);
    if (forced == CaptureBackend::automatic && !forcedName.isEmpty()) {
      debugPrint(QStringLiteral("[capture] FRAMBO_CAPTURE_BACKEND=%1 names no backend: ignored")
                     .arg(QString::fromLocal8Bit(forcedName)));
    }
    return makeWaylandGrabber(forced, QDBusConnection::sessionBus());
  }
  if (platform == QLatin1String("xcb")) {
    if (auto shm = X11ShmGrabber::open()) return shm;
  }
  return std::make_unique<QtScreenGrabber>();
}

std::unique_ptr<ScreenAccess> makeScreenAccess(ScreenGrabber *grabber, WindowListSource *windows) {
  if (dynamic_cast<UnavailableGrabber *>(grabber) != nullptr) return std::make_unique<UnavailableScreenAccess>();
  if (auto *portal = dynamic_cast<PortalScreenshotGrabber *>(grabber)) {
    auto access = std::make_unique<PortalScreenAccess>();
    portal->setAccess(access.get());
    return access;
  }
  if (auto *kwin = dynamic_cast<KWinScreenshotGrabber *>(grabber)) {
    return std::make_unique<KWinScreenAccess>(kwin, kwin->fallback() != nullptr ? std::make_unique<PortalScreenAccess>()
                                                                              : nullptr);
  }
  return std::make_unique<X11ScreenAccess>(windows);
}

std::unique_ptr<WindowListSource> makeWindowList(SessionType session, const DisplaySource *displays) {
  if (session == SessionType::x11) return std::make_unique<X11WindowList>(displays);
  // Forcing KWin's screenshots forces its window too, and forcing the
  // portal's the lookup of a desktop that has only the portal (GNOME): no
  // window is told (tests run those inside sway).
  const CaptureBackend forced = captureBackendFrom(qgetenv("FRAMBO_CAPTURE_BACKEND"));
  if (forced == CaptureBackend::portal) {
    debugPrint(QStringLiteral("[capture] the portal tells no window: window captures take the display"));
    return std::make_unique<NoWindowList>();
  }
  if (forced != CaptureBackend::kwin) {
    if (auto sway = SwayWindowList::open()) return sway;
  }
  QString why;
  if (auto kwin = KWinWindowList::open(QDBusConnection::sessionBus(), &why)) {
    debugPrint(QStringLiteral("[capture] window captures take KWin's active window"));
    return kwin;
  }
  debugPrint(QStringLiteral("[capture] this compositor tells no window geometry (%1): window captures take the display")
                 .arg(why));
  return std::make_unique<NoWindowList>();
}

std::function<std::optional<QString>()> makeCurrentDisplay(SessionType session) {
  const QByteArray sway = qgetenv("SWAYSOCK");
  if (session == SessionType::x11 || sway.isEmpty()) return {};
  return [sway] { return swayFocusedOutput(sway); };
}

std::shared_ptr<PortalFileChooser> sessionFileChooser() {
  // Never freed: a dialog's answer may still arrive while statics go.
  static auto *chooser = new std::shared_ptr<PortalFileChooser>([] {
    const QByteArray forcedName = qgetenv("FRAMBO_DIALOG_BACKEND");
    const DialogBackend forced = dialogBackendFrom(forcedName);
    if (forced == DialogBackend::automatic && !forcedName.isEmpty()) {
      debugPrint(QStringLiteral("[save] FRAMBO_DIALOG_BACKEND=%1 names no backend: ignored")
                     .arg(QString::fromLocal8Bit(forcedName)));
    }
    auto made = std::make_shared<PortalFileChooser>(QDBusConnection::sessionBus(), forced);
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
      made->setWaylandExporter(std::make_shared<XdgForeignExporter>());
    }
    return made;
  }());
  return *chooser;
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
