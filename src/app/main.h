#pragma once

#include <QString>

class QWidget;

namespace frambo {

// Why no screen can be captured in this session.
enum class CaptureBlock {
  none,
  // The program runs on X11 (XWayland) inside a Wayland session.
  xwayland,
  // The Wayland session offers no capture interface at all.
  noService,
};

// How the host started the program.
struct AppLaunch {
  // Started at login, or to run a command: the window stays hidden unless
  // something asks for it.
  bool autostart = false;
  // The desktop has no system tray: the window is the only way in.
  bool trayMissing = false;
  // XDG_CURRENT_DESKTOP as the session set it (desktop names separated by
  // colons, "ubuntu:GNOME"); empty where it names none.
  QString currentDesktop;
  // A Wayland session, also when the program itself runs through XWayland.
  bool waylandSession = false;
  // The session starts the programs' login items (the host's login item
  // answers false and refuses to switch on where it does not).
  bool loginItemsRun = true;
  CaptureBlock captureBlocked = CaptureBlock::none;
};

// What the command line asks a running copy to do: the captures as their
// global shortcuts start them, and the settings window as the tray's
// Settings item shows it.
enum class AppCommand { captureArea, captureWindow, captureScreen, captureShare, settings };

// The application logic's entry point. The host calls it once, on the UI
// thread, with its one main window, after registering its plug-ins and
// channel handlers; the logic then runs on the host's event loop.
void appMain(QWidget *mainWindow, AppLaunch launch);

// Runs `command` once the start-up sequence has built the application
// (at once when it has). UI thread only.
void appRunCommand(AppCommand command);

// The global shortcuts wait while held: an older copy of the program that
// the host is still ending grabs the same keys, and X gives a key to one
// client only. Hold before appMain; release on the UI thread.
void appHoldShortcuts();
void appReleaseShortcuts();

// The entry points above as the host finds them in the library, which it
// loads only once it knows that this process is the copy that runs.
struct AppEntryPoints {
  void (*main)(QWidget *mainWindow, AppLaunch launch);
  void (*runCommand)(AppCommand command);
  void (*holdShortcuts)();
  void (*releaseShortcuts)();
};

}  // namespace frambo

// The one symbol the host looks up by name.
extern "C" const frambo::AppEntryPoints *frambo_app_entry_points();
inline constexpr char kFramboAppEntrySymbol[] = "frambo_app_entry_points";
