#pragma once

#include "host/capture_handler.h"
#include "host/file_reveal.h"
#include "host/frontmost_window.h"
#include "host/image_clipboard.h"
#include "host/platform/session_backends.h"
#include "host/qt_displays.h"
#include "host/save_folder_access.h"
#include "host/tray_menu_extras.h"

#include <memory>

namespace frambo {

// The real services of the host, made once (after the application object)
// and kept for the whole run.
struct HostPlatform {
  HostPlatform() {
    displays.setCurrentDisplay(backends.currentDisplay);
    displays.setImagesTellScale(backends.imagesTellScale);
    displays.setOutputPixels([g = backends.grabber.get()](const QString &name) { return g->outputPixels(name); });
  }
  QtDisplays displays;
  // Each service from the first backend of the session that offers it.
  SessionBackends backends = makeSessionBackends(currentSession(), &displays);
  SystemFrontmostWindow frontmost{backends.windows.get(), &displays, backends.untoldWindow};
  std::unique_ptr<FolderPicker> folderPicker =
      std::make_unique<PortalFolderPicker>(sessionFileChooser(), std::make_unique<QtFolderPicker>());
  FolderAccessHooks folderAccess;
  BookmarkSaveFolder saveFolder{folderPicker.get(), &folderAccess};
  QtImageClipboard clipboard;
  DBusFileReveal reveal;

  CaptureServices services() {
    return {&displays, backends.grabber.get(), backends.access.get(), &frontmost, backends.hotkeyProbe.get(),
            &TrayMenuExtras::shared(), &saveFolder, &clipboard, &reveal};
  }

  static HostPlatform &shared();
};

namespace FramboPlugin {
// Serves "frambo/capture" on the host side of the messenger, for `window`
// (held weakly), and "frambo/autostart". Called once at start-up.
void registerWith(MainWindow *window);
}  // namespace FramboPlugin

}  // namespace frambo
