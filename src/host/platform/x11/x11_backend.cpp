/*
 * Fills a SessionBackend with factories, so building it opens no connection and makes no grabber,
 * window list or hotkey manager; each appears when its lambda is called. Capture is the one part
 * with a fallback. The hotkey probe is built around a trial grab, apart from the manager that
 * holds the real shortcuts.
 */
#include "host/platform/x11/x11_backend.h"

#include "host/platform/null/ungated_screen_access.h"
#include "host/platform/x11/x11_hotkey_manager.h"
#include "host/platform/x11/x11_key_grab.h"
#include "host/platform/x11/x11_shm_grabber.h"
#include "host/platform/x11/x11_tray_backdrop.h"
#include "host/platform/x11/x11_window_list.h"
#include "host/platform/x11/x11_window_state.h"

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
  // Declared before the probe, which keeps its address: members are destroyed in reverse order, so
  // the trial outlives its user.
  X11KeyGrabTrial trial_;
  GrabHotkeyProbe probe_{&trial_, &OwnShortcuts::shared()};
};

}  // namespace

SessionBackend makeX11Backend(const DisplaySource *displays) {
  SessionBackend x11;
  x11.capture = [](QStringList *) -> std::optional<CaptureChoice> {
    CaptureChoice choice;
    // open() gives null where shared memory or the root's pixel layout does not serve, so the Qt
    // grabber below covers that case as well as other Qt platforms.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) choice.grabber = X11ShmGrabber::open();
    if (!choice.grabber) choice.grabber = std::make_unique<QtScreenGrabber>();
    choice.access = [](WindowListSource *windows) { return std::make_unique<UngatedScreenAccess>(windows); };
    return choice;
  };
  x11.windows = [displays](QStringList *) { return std::make_unique<X11WindowList>(displays); };
  x11.hotkeyProbe = [] { return std::make_unique<X11HotkeyProbe>(); };
  x11.hotkeys = [](ActivationHandler) { return std::make_shared<X11HotkeyManager>(); };
  // Only an X tray tells the panel's colour.
  x11.tray = TrayBackend{.backdrop = readX11TrayBackdrop, .menusAtIcon = true};
  x11.windowState = [] { return std::make_unique<X11WindowState>(); };
  x11.untoldWindow = SystemFrontmostWindow::Untold::none;
  x11.imagesTellScale = false;
  return x11;
}

}  // namespace frambo
