#pragma once

#include "host/desktop_window_state.h"
#include "host/frontmost_window.h"
#include "host/host_services.h"
#include "host/screen_grabber.h"
#include "host/window_list.h"
#include "plugins/hotkey/hotkey_manager.h"
#include "plugins/tray/qt_tray_icon.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace frambo {

// Which Wayland screen grabber to use. FRAMBO_CAPTURE_BACKEND names one
// ("screencopy", "kwin", "portal"), for tests; otherwise the first the
// session offers.
enum class CaptureBackend { automatic, screencopy, kwin, portal };

// Whether the session's grabber captures, and if not, why.
enum class CaptureAvailability { available, blockedOnXWayland, noService };

// A portal shortcut's activation token, for the window its capture shows.
using ActivationHandler = std::function<void(const QString &token)>;
// The name of the compositor's current output; empty where none tells.
using CurrentDisplayLookup = std::function<std::optional<QString>()>;

// A grabber, and the screen access chosen with it: the access is made once
// the window list is (the access that nothing gates reads it).
struct CaptureChoice {
  std::unique_ptr<ScreenGrabber> grabber;
  std::function<std::unique_ptr<ScreenAccess>(WindowListSource *windows)> access;
  // Pictures an output at once and asks no one (the tray menu's backdrop
  // on Wayland shows such a picture; a portal's screenshot could ask the
  // user first).
  bool quick = false;
  CaptureAvailability availability = CaptureAvailability::available;
};

// The tray's side of the session.
struct TrayBackend {
  // What the panel behind the icon looks like (an X tray); null where a
  // StatusNotifier host draws the icon itself.
  QtTrayIcon::BackdropReader backdrop;
  // Menus open at the icon (X11); elsewhere over a window of the
  // program's own, which a quick grabber gives the output's picture.
  bool menusAtIcon = false;
};

// What one mechanism (a folder of host/platform) offers a session. Every
// offer may be empty: the mechanism has no such service, or it cannot have
// it on this desktop (it then answers null and may add why to `why`). An
// offer runs only when no backend before it in the session's list had the
// service, so what it asks the desktop is asked only then.
struct SessionBackend {
  std::function<std::optional<CaptureChoice>(QStringList *why)> capture;
  std::function<std::unique_ptr<WindowListSource>(QStringList *why)> windows;
  std::function<std::unique_ptr<HotkeyProbe>()> hotkeyProbe;
  // Runs when the plug-ins are registered; null where the desktop, asked,
  // does not offer it.
  std::function<std::shared_ptr<HotkeyManager>(ActivationHandler activate)> hotkeys;
  std::optional<TrayBackend> tray;
  std::function<std::unique_ptr<DesktopWindowState>()> windowState;
  CurrentDisplayLookup currentDisplay;
  // What a capture of the frontmost window takes when no window is told.
  std::optional<SystemFrontmostWindow::Untold> untoldWindow;
  // Whether a captured picture's own width tells its display's scale (the
  // compositor copies an output at its own pixel size, while Qt rounds a
  // fractional scale up).
  std::optional<bool> imagesTellScale;
};

}  // namespace frambo
