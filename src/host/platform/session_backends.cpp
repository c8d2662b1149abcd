/*
 * Assembles a session's services by going through an ordered list of backends and taking each
 * service from the first one that has it. backendsOf() sets the order, firstOffered() calls the
 * offers that may decline, and firstValue() reads the plain values. makeSessionBackends() settles
 * the grabber first, then the window list, then the screen access, which is built from both. The
 * list itself lives on inside makeHotkeyManager, whose offers run only when it is called.
 */
#include "host/platform/session_backends.h"

#include "host/platform/kwin/kwin_backend.h"
#include "host/platform/null/null_backend.h"
#include "host/platform/portal/portal_backend.h"
#include "host/platform/wlroots/wlroots_backend.h"
#include "host/platform/x11/x11_backend.h"
#include "host/platform/x11/x11_window_state.h"
#include "host/platform/xdg_foreign/xdg_foreign_exporter.h"
#include "toolkit/core/debug_print.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <vector>

namespace frambo {
namespace {

using Backends = std::vector<SessionBackend>;

// The backends of a session, in the order they are asked.
Backends backendsOf(SessionType session, CaptureBackend forced, const DisplaySource *displays,
                    const QDBusConnection &bus, const char *waylandDisplay = nullptr) {
  // An X11 session has this single backend; the forced choice, the bus and the Wayland display
  // play no part in it.
  if (session == SessionType::x11) return {makeX11Backend(displays)};
  Backends backends;
  // An X11 client on XWayland asks XWayland's window manager as on X11.
  if (onXWayland(session, QGuiApplication::platformName())) {
    // Only windowState is set, so being first in the list decides that one service and leaves the
    // others to the backends below.
    SessionBackend xwayland;
    xwayland.windowState = [] { return std::make_unique<X11WindowState>(); };
    backends.push_back(std::move(xwayland));
  }
  backends.push_back(makeWlrootsBackend(forced, waylandDisplay));
  backends.push_back(makeKWinBackend(forced, bus));
  backends.push_back(makePortalBackend(forced, bus));
  backends.push_back(makeNullBackend());
  return backends;
}

// The first offer of `offer` that answers, in the backends' order.
template <typename Offer, typename... Args>
auto firstOffered(const Backends &backends, Offer SessionBackend::*offer, Args &&...args)
    -> decltype((backends.front().*offer)(args...)) {
  // The arguments are passed as lvalues, not forwarded, so a backend that declines cannot leave a
  // moved-from argument to the next.
  for (const SessionBackend &backend : backends) {
    if (!(backend.*offer)) continue;
    // A null pointer or empty optional counts as declining. The first real answer ends the loop,
    // so later backends are not asked.
    if (auto made = (backend.*offer)(args...)) return made;
  }
  return {};
}

// A value that is present ends the search even when it is false: optional<bool>(false) wins over a
// later true. Where no backend sets one, the type's default comes back, such as false or an empty
// TrayBackend.
template <typename Value>
Value firstValue(const Backends &backends, std::optional<Value> SessionBackend::*value) {
  for (const SessionBackend &backend : backends) {
    if (backend.*value) return *(backend.*value);
  }
  return Value{};
}

CaptureChoice captureOf(SessionType session, const Backends &backends) {
  // Checked before the list, so on XWayland no backend's capture offer runs and the result carries
  // blockedOnXWayland with the reason.
  if (const QString blocked =
          captureBlockedReason(session, QGuiApplication::platformName(), waylandPlatformPluginFound());
      !blocked.isEmpty()) {
    debugPrint(QStringLiteral("[capture] no screen capture: ") + blocked);
    return noCapture(QStringLiteral("no screen capture: ") + blocked, CaptureAvailability::blockedOnXWayland);
  }
  QStringList why;
  std::optional<CaptureChoice> choice = firstOffered(backends, &SessionBackend::capture, &why);
  // Every list ends in a backend that always answers.
  Q_ASSERT(choice);
  return std::move(*choice);
}

CaptureBackend forcedCaptureBackend(SessionType session) {
  // Outside Wayland the variable is not even read, so setting it there neither forces a backend
  // nor logs anything.
  if (session != SessionType::wayland) return CaptureBackend::automatic;
  const QByteArray forcedName = qgetenv("FRAMBO_CAPTURE_BACKEND");
  const CaptureBackend forced = captureBackendFrom(forcedName);
  // On XWayland nothing captures, so nothing is forced to.
  if (forced == CaptureBackend::automatic && !forcedName.isEmpty() &&
      !onXWayland(session, QGuiApplication::platformName())) {
    debugPrint(QStringLiteral("[capture] FRAMBO_CAPTURE_BACKEND=%1 names no backend: ignored")
                   .arg(QString::fromLocal8Bit(forcedName)));
  }
  return forced;
}

}  // namespace

// The match is exact and case-sensitive: "kwin" forces KWin, "KWin" gives automatic.
CaptureBackend captureBackendFrom(const QByteArray &forced) {
  if (forced == "screencopy") return CaptureBackend::screencopy;
  if (forced == "kwin") return CaptureBackend::kwin;
  if (forced == "portal") return CaptureBackend::portal;
  return CaptureBackend::automatic;
}

SessionBackends makeSessionBackends(SessionType session, const DisplaySource *displays) {
  return makeSessionBackends(session, forcedCaptureBackend(session), displays);
}

SessionBackends makeSessionBackends(SessionType session, CaptureBackend forced, const DisplaySource *displays) {
  // Shared because the hotkey lambda below captures it and may run long after this function has
  // returned.
  auto backends = std::make_shared<const Backends>(backendsOf(session, forced, displays, QDBusConnection::sessionBus()));
  SessionBackends out;
  out.session = session;
  CaptureChoice capture = captureOf(session, *backends);
  out.capture = capture.availability;
  out.grabber = std::move(capture.grabber);
  // Taken after the grabber has moved into out. It points at the grabber object itself, so moving
  // out keeps it valid, but replacing out.grabber would leave it dangling.
  if (capture.quick) out.trayMenuPicture = out.grabber.get();
  QStringList why;
  out.windows = firstOffered(*backends, &SessionBackend::windows, &why);
  // Must follow the window list, since the access is given a raw pointer to it; out keeps the
  // ownership. The pointer is null when no backend offered a list.
  out.access = capture.access(out.windows.get());
  out.hotkeyProbe = firstOffered(*backends, &SessionBackend::hotkeyProbe);
  // Each call goes through the list again, and the result is null when no backend offers a
  // manager.
  out.makeHotkeyManager = [backends](ActivationHandler activate) {
    return firstOffered(*backends, &SessionBackend::hotkeys, activate);
  };
  out.tray = firstValue(*backends, &SessionBackend::tray);
  out.windowState = firstOffered(*backends, &SessionBackend::windowState);
  // The member is itself the lookup, so the first one set is copied and not called, unlike the
  // offers that firstOffered() runs.
  for (const SessionBackend &backend : *backends) {
    if (backend.currentDisplay) {
      out.currentDisplay = backend.currentDisplay;
      break;
    }
  }
  out.untoldWindow = firstValue(*backends, &SessionBackend::untoldWindow);
  out.imagesTellScale = firstValue(*backends, &SessionBackend::imagesTellScale);
  return out;
}

std::unique_ptr<ScreenGrabber> makeWaylandGrabber(CaptureBackend forced, const QDBusConnection &bus,
                                                  const char *waylandDisplay) {
  QStringList why;
  // The display source can be null because only the X11 branch of backendsOf() uses it. The list
  // ends with this function and only the grabber goes to the caller.
  const Backends backends = backendsOf(SessionType::wayland, forced, nullptr, bus, waylandDisplay);
  std::optional<CaptureChoice> choice = firstOffered(backends, &SessionBackend::capture, &why);
  Q_ASSERT(choice);
  return std::move(choice->grabber);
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
    // The prefix also takes names such as "wayland-egl". On other platforms, xcb included, the
    // chooser gets no exporter.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
      made->setWaylandExporter(std::make_shared<XdgForeignExporter>());
    }
    return made;
  }());
  return *chooser;
}

}  // namespace frambo
