/*
 * Builds a backend from two optional factories, one for capture and one for the window list, and
 * `forced` decides which are set. Nothing contacts KWin until a factory runs. Each one reports
 * failure by appending its reason to `why` and returning an empty result.
 */
#include "host/platform/kwin/kwin_backend.h"

#include "host/platform/kwin/kwin_screen_access.h"
#include "host/platform/kwin/kwin_screenshot_grabber.h"
#include "host/platform/kwin/kwin_window_list.h"
#include "host/platform/portal/portal_backend.h"
#include "host/platform/portal/portal_screen_access.h"
#include "toolkit/core/debug_print.h"

namespace frambo {

SessionBackend makeKWinBackend(CaptureBackend forced, const QDBusConnection &bus) {
  SessionBackend kwin;
  if (forced == CaptureBackend::automatic || forced == CaptureBackend::kwin) {
    kwin.capture = [forced, bus](QStringList *why) -> std::optional<CaptureChoice> {
      KWinScreenShot2 service(bus);
      QString kwinWhy;
      const std::optional<uint> version = service.version(&kwinWhy);
      // A version reply is the proof that KWin's service is there; without one, no grabber is
      // built.
      if (!version) {
        *why << kwinWhy;
        return std::nullopt;
      }
      debugPrint(QStringLiteral("[capture] screen capture through KWin's ScreenShot2, version %1").arg(*version));
      auto grabber = std::make_unique<KWinScreenshotGrabber>(
          std::move(service), forced == CaptureBackend::automatic ? openPortalGrabber(why) : nullptr);
      // The pointer is taken before the move below empties `grabber`. The access object keeps it
      // without owning it, so the grabber in `choice` has to outlive that object.
      KWinScreenshotGrabber *kwinGrabber = grabber.get();
      CaptureChoice choice;
      choice.grabber = std::move(grabber);
      choice.access = [kwinGrabber](WindowListSource *) -> std::unique_ptr<ScreenAccess> {
        // The portal's permission is paired only with a grabber that has a fallback; otherwise a
        // refusal by KWin is final.
        return std::make_unique<KWinScreenAccess>(
            kwinGrabber, kwinGrabber->fallback() != nullptr ? std::make_unique<PortalScreenAccess>() : nullptr);
      };
      return choice;
    };
  }
  // Forcing the portal's screenshots forces the lookup of a desktop that
  // has only the portal (GNOME): no window is told.
  if (forced != CaptureBackend::portal) {
    kwin.windows = [](QStringList *why) -> std::unique_ptr<WindowListSource> {
      QString kwinWhy;
      if (auto list = KWinWindowList::open(QDBusConnection::sessionBus(), &kwinWhy)) {
        debugPrint(QStringLiteral("[capture] window captures take KWin's active window"));
        return list;
      }
      *why << kwinWhy;
      return nullptr;
    };
  }
  return kwin;
}

}  // namespace frambo
