#pragma once

#include "host/host_services.h"
#include "host/platform/null/null_services.h"
#include "host/platform/session.h"
#include "host/screen_grabber.h"
#include "host/window_list.h"
#include "host/platform/portal/portal_file_chooser.h"
#include "plugins/hotkey/hotkey_manager.h"

#include <QByteArray>
#include <QDBusConnection>
#include <functional>
#include <memory>
#include <optional>

namespace frambo {

// Which Wayland screen grabber to use. FRAMBO_CAPTURE_BACKEND names one
// ("screencopy", "kwin", "portal"), for tests; otherwise the first the
// session offers.
enum class CaptureBackend { automatic, screencopy, kwin, portal };
// An unknown name is automatic.
CaptureBackend captureBackendFrom(const QByteArray &forced);
// The Wayland screen grabber: the compositor's screen copy (at
// `waylandDisplay`, null for $WAYLAND_DISPLAY) where it has one, else KWin's
// ScreenShot2 on `bus` (with the desktop portal for what KWin refuses),
// else the desktop portal's Screenshot, else one that says why none is
// there; only the one `forced` names when it names one.
std::unique_ptr<ScreenGrabber> makeWaylandGrabber(CaptureBackend forced, const QDBusConnection &bus,
                                                  const char *waylandDisplay = nullptr);

// The backends of one session kind, made once at start (after the
// application object). Each logs once what it could not have.
// On a Wayland session: the compositor's screencopy, KWin's interface, the
// desktop portal, whichever comes first; FRAMBO_CAPTURE_BACKEND
// (screencopy, kwin, portal) forces one.
std::unique_ptr<ScreenGrabber> makeScreenGrabber(SessionType session);
// The screen-recording permission that goes with `grabber`: the portal's,
// KWin's, or none to ask for (X11, wlroots).
std::unique_ptr<ScreenAccess> makeScreenAccess(ScreenGrabber *grabber, WindowListSource *windows);
std::unique_ptr<WindowListSource> makeWindowList(SessionType session, const DisplaySource *displays);
std::unique_ptr<HotkeyProbe> makeHotkeyProbe(SessionType session);
// The global-shortcut plug-in: key grabs on X11; on Wayland the desktop
// portal's global shortcuts where it offers them (asked once, now), else
// none, and the user binds the capture commands in the compositor.
// `activate` gets the activation token a portal shortcut carries.
std::shared_ptr<HotKeyManager> makeHotKeyManager(SessionType session,
                                                 std::function<void(const QString &token)> activate);
// What names the compositor's current output (sway's IPC); null where the
// pointer decides (X11) or nothing tells.
std::function<std::optional<QString>()> makeCurrentDisplay(SessionType session);

// The desktop portal's file dialogs, made once (at start, by the first
// call) and kept for the run: they go through the portal where the session
// offers its FileChooser, else Qt's own are shown; FRAMBO_DIALOG_BACKEND
// (portal, qt) forces the choice.
std::shared_ptr<PortalFileChooser> sessionFileChooser();

}  // namespace frambo
