/*
 * Builds the portal's share of a session backend as a set of factories, so making the backend
 * itself asks the desktop nothing. The capture factory opens the grabber and returns it with a
 * second factory for the matching screen access, which ties the two together when it runs.
 */
#include "host/platform/portal/portal_backend.h"

#include "host/platform/null/null_services.h"
#include "host/platform/portal/portal_hotkey_manager.h"
#include "host/platform/portal/portal_screen_access.h"
#include "host/platform/portal/portal_screenshot_grabber.h"
#include "toolkit/core/debug_print.h"

namespace frambo {
namespace {

// A portal already running answers in milliseconds; one that the bus
// starts for the question takes longer at login, but not this long.
constexpr int kPortalAnswerMs = 3000;

}  // namespace

std::unique_ptr<PortalScreenshotGrabber> openPortalGrabber(QStringList *why) {
  QString portalWhy;
  if (auto grabber = PortalScreenshotGrabber::open(&portalWhy)) return grabber;
  *why << QStringLiteral("portal: ") + portalWhy;
  return nullptr;
}

SessionBackend makePortalBackend(CaptureBackend forced, const QDBusConnection &bus) {
  SessionBackend portal;
  if (forced == CaptureBackend::automatic || forced == CaptureBackend::portal) {
    portal.capture = [](QStringList *why) -> std::optional<CaptureChoice> {
      auto grabber = openPortalGrabber(why);
      if (!grabber) return std::nullopt;
      debugPrint(QStringLiteral("[capture] screen capture through the desktop portal's Screenshot"));
      // Taken before the move below, which changes the owner but not the object's address. The
      // pointer owns nothing, so the grabber must still be alive when the access factory runs.
      PortalScreenshotGrabber *portalGrabber = grabber.get();
      CaptureChoice choice;
      choice.grabber = std::move(grabber);
      choice.access = [portalGrabber](WindowListSource *) -> std::unique_ptr<ScreenAccess> {
        auto access = std::make_unique<PortalScreenAccess>();
        // The grabber gets a plain pointer; the ownership goes to the caller with the return.
        portalGrabber->setAccess(access.get());
        return access;
      };
      return choice;
    };
  }
  if (forced == CaptureBackend::portal) {
    portal.windows = [](QStringList *) -> std::unique_ptr<WindowListSource> {
      debugPrint(QStringLiteral("[capture] the portal tells no window: window captures take the display"));
      return std::make_unique<NoWindowList>();
    };
  }
  // The connection is captured by value because the factory runs after this function has returned.
  // The question blocks its caller, for 3 seconds at most, and null means no shortcuts from the
  // portal.
  portal.hotkeys = [bus](ActivationHandler activate) -> std::shared_ptr<HotkeyManager> {
    if (!PortalHotkeyManager::offered(bus, kPortalAnswerMs)) return nullptr;
    return std::make_shared<PortalHotkeyManager>(bus, std::move(activate),
                                                 portalShiftFormFor(qEnvironmentVariable("XDG_CURRENT_DESKTOP")));
  };
  return portal;
}

}  // namespace frambo
