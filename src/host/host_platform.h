#pragma once

#include "host/capture_handler.h"
#include "host/file_reveal.h"
#include "host/frontmost_window.h"
#include "host/image_clipboard.h"
#include "host/platform/session_backends.h"
#include "host/qt_displays.h"
#include "host/save_folder_access.h"
#include "host/screen_permission.h"
#include "host/platform/x11/x11_shortcut_probe.h"
#include "host/tray_menu_extras.h"

#include <memory>

namespace frambo {

// The real services of the host, made once (after the application object)
// and kept for the whole run.
struct HostPlatform {
  HostPlatform() {
    displays.setOutputPixels([g = grabber.get()](const QString &name) { return g->outputPixels(name); });
  }
  SessionType session = currentSession();
  QtDisplays displays{makeCurrentDisplay(session)};
  std::unique_ptr<ScreenGrabber> grabber = makeScreenGrabber(session);
  std::unique_ptr<WindowListSource> windows = makeWindowList(session, &displays);
  std::unique_ptr<ScreenAccess> access = makeScreenAccess(grabber.get(), windows.get());
  SystemFrontmostWindow frontmost{windows.get(), &displays,
                                  session == SessionType::wayland ? SystemFrontmostWindow::Untold::wholeDisplay
                                                                  : SystemFrontmostWindow::Untold::none};
  std::unique_ptr<HotkeyProbe> hotkeys = makeHotkeyProbe(session);
  std::unique_ptr<FolderPicker> folderPicker =
      std::make_unique<PortalFolderPicker>(sessionFileChooser(), std::make_unique<QtFolderPicker>());
  FolderAccessHooks folderAccess;
  BookmarkSaveFolder saveFolder{folderPicker.get(), &folderAccess};
  QtImageClipboard clipboard;
  DBusFileReveal reveal;

  CaptureServices services() {
    return {&displays, grabber.get(), access.get(), &frontmost, hotkeys.get(), &TrayMenuExtras::shared(), &saveFolder, &clipboard, &reveal};
  }

  static HostPlatform &shared();
};

namespace FramboPlugin {
// Serves "frambo/capture" on the host side of the messenger, for `window`
// (held weakly), and "frambo/autostart". Called once at start-up.
void registerWith(MainWindow *window);
}  // namespace FramboPlugin

}  // namespace frambo
