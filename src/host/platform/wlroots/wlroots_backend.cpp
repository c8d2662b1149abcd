/*
 * Assembles the session backend for wlroots compositors out of factories that run only when
 * called. Sway's IPC socket supplies the current display and the window list, screencopy the
 * images. A grabber that cannot open adds its reason to the caller's list and yields no choice.
 */
#include "host/platform/wlroots/wlroots_backend.h"

#include "host/platform/null/ungated_screen_access.h"
#include "host/platform/wlroots/sway_window_list.h"
#include "host/platform/wlroots/wlr_screencopy_grabber.h"

namespace frambo {

CurrentDisplayLookup swayCurrentDisplay() {
  const QByteArray sway = qgetenv("SWAYSOCK");
  if (sway.isEmpty()) return {};
  return [sway] { return swayFocusedOutput(sway); };
}

SessionBackend makeWlrootsBackend(CaptureBackend forced, const char *waylandDisplay) {
  SessionBackend wlroots;
  wlroots.currentDisplay = swayCurrentDisplay();
  // Another forced backend gets neither capture nor window list from here, only the current
  // display.
  if (forced != CaptureBackend::automatic && forced != CaptureBackend::screencopy) return wlroots;
  // Captures the bare pointer, so the string must outlive this function object.
  wlroots.capture = [waylandDisplay](QStringList *why) -> std::optional<CaptureChoice> {
    QString screencopyWhy;
    auto screencopy = WlrScreencopyGrabber::open(&screencopyWhy, waylandDisplay);
    if (!screencopy) {
      *why << screencopyWhy;
      return std::nullopt;
    }
    CaptureChoice choice;
    choice.grabber = std::move(screencopy);
    choice.access = [](WindowListSource *windows) { return std::make_unique<UngatedScreenAccess>(windows); };
    choice.quick = true;
    return choice;
  };
  wlroots.windows = [](QStringList *) -> std::unique_ptr<WindowListSource> { return SwayWindowList::open(); };
  return wlroots;
}

}  // namespace frambo
