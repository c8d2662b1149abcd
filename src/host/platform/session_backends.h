#pragma once

#include "host/platform/null/null_services.h"
#include "host/platform/portal/portal_file_chooser.h"
#include "host/platform/session.h"
#include "host/platform/session_backend.h"

#include <QByteArray>
#include <QDBusConnection>
#include <memory>

namespace frambo {

// An unknown name is automatic.
CaptureBackend captureBackendFrom(const QByteArray &forced);

// The services of this run's session, each from the first backend of the
// session's list that offers it: on X11 the X server's own; on Wayland the
// compositor's screen copy and sway's IPC (wlroots), KWin's interfaces,
// the desktop portal, and last what a session without the facility gets.
struct SessionBackends {
  SessionType session = SessionType::x11;
  CaptureAvailability capture = CaptureAvailability::available;
  std::unique_ptr<ScreenGrabber> grabber;
  std::unique_ptr<WindowListSource> windows;
  // Chosen with the grabber.
  std::unique_ptr<ScreenAccess> access;
  std::unique_ptr<HotkeyProbe> hotkeyProbe;
  // The global-shortcut plug-in, made when the plug-ins are registered (on
  // Wayland the portal is asked then whether it offers its shortcuts).
  // `activate` gets the activation token a portal shortcut carries.
  std::function<std::shared_ptr<HotkeyManager>(ActivationHandler activate)> makeHotkeyManager;
  TrayBackend tray;
  // The grabber when it is quick (see CaptureChoice), for the tray menu's
  // backdrop; else null.
  ScreenGrabber *trayMenuPicture = nullptr;
  std::unique_ptr<DesktopWindowState> windowState;
  CurrentDisplayLookup currentDisplay;
  SystemFrontmostWindow::Untold untoldWindow = SystemFrontmostWindow::Untold::none;
  bool imagesTellScale = false;
};

// Made once at start (after the application object); `displays` must
// outlive them. Reads FRAMBO_CAPTURE_BACKEND (screencopy, kwin, portal),
// which forces one capture backend on a Wayland session; `kwin` and
// `portal` also take the window list as on that desktop. Each backend
// logs once what it could not have.
SessionBackends makeSessionBackends(SessionType session, const DisplaySource *displays);
SessionBackends makeSessionBackends(SessionType session, CaptureBackend forced, const DisplaySource *displays);

// The Wayland screen grabber: the compositor's screen copy (at
// `waylandDisplay`, null for $WAYLAND_DISPLAY) where it has one, else KWin's
// ScreenShot2 on `bus` (with the desktop portal for what KWin refuses),
// else the desktop portal's Screenshot, else one that says why none is
// there; only the one `forced` names when it names one.
std::unique_ptr<ScreenGrabber> makeWaylandGrabber(CaptureBackend forced, const QDBusConnection &bus,
                                                  const char *waylandDisplay = nullptr);

// The desktop portal's file dialogs, made once (at start, by the first
// call) and kept for the run: they go through the portal where the session
// offers its FileChooser, else Qt's own are shown; FRAMBO_DIALOG_BACKEND
// (portal, qt) forces the choice.
std::shared_ptr<PortalFileChooser> sessionFileChooser();

}  // namespace frambo
