/*
 * Fills a SessionBackend with factories for services that do nothing or report themselves
 * unavailable, so that a caller gets objects to call instead of null pointers. The capture and
 * window factories join the reasons in `why` into their log line when they are called, so the list
 * must be non-null and already hold those reasons.
 */
#include "host/platform/null/null_backend.h"

#include "host/platform/null/null_services.h"
#include "host/platform/null/unbound_hotkey_manager.h"
#include "toolkit/core/debug_print.h"

namespace frambo {

// The grabber is given `reason`, while the access factory captures nothing and ignores its window
// list, so it can be called long after this returns.
CaptureChoice noCapture(const QString &reason, CaptureAvailability availability) {
  CaptureChoice choice;
  choice.grabber = std::make_unique<UnavailableGrabber>(reason);
  choice.access = [](WindowListSource *) { return std::make_unique<UnavailableScreenAccess>(); };
  choice.availability = availability;
  return choice;
}

SessionBackend makeNullBackend() {
  SessionBackend none;
  // Returns a filled choice although nothing can capture: the reason and noService travel in it.
  none.capture = [](QStringList *why) -> std::optional<CaptureChoice> {
    const QString reason =
        QStringLiteral("no screen capture on this Wayland session: ") + why->join(QStringLiteral("; "));
    debugPrint(QStringLiteral("[capture] ") + reason);
    return noCapture(reason, CaptureAvailability::noService);
  };
  none.windows = [](QStringList *why) -> std::unique_ptr<WindowListSource> {
    debugPrint(QStringLiteral("[capture] this compositor tells no window geometry (%1): window captures take the display")
                   .arg(why->join(QStringLiteral("; "))));
    return std::make_unique<NoWindowList>();
  };
  none.hotkeyProbe = [] { return std::make_unique<UnknownHotkeyProbe>(); };
  none.hotkeys = [](ActivationHandler) { return std::make_shared<UnboundHotkeyManager>(); };
  none.tray = TrayBackend{.backdrop = {}, .menusAtIcon = false};
  none.windowState = [] { return std::make_unique<NoWindowState>(); };
  none.untoldWindow = SystemFrontmostWindow::Untold::wholeDisplay;
  // The compositor copies an output at its own pixel size.
  none.imagesTellScale = true;
  return none;
}

}  // namespace frambo
