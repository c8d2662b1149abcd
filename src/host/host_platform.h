#pragma once

#include "host/capture_handler.h"
#include "host/file_reveal.h"
#include "host/image_clipboard.h"
#include "host/pending_services.h"
#include "host/qt_displays.h"

#include <memory>

namespace frambo {

// The real services of the host, made once (after the application object)
// and kept for the whole run.
struct HostPlatform {
  QtDisplays displays;
  std::unique_ptr<ScreenGrabber> grabber = makeScreenGrabber();
  PendingScreenAccess access;
  PendingFrontmostWindow frontmost;
  PendingHotkeyProbe hotkeys;
  PendingTrayShortcuts tray;
  PendingSaveFolder saveFolder;
  QtImageClipboard clipboard;
  DBusFileReveal reveal;

  CaptureServices services() {
    return {&displays, grabber.get(), &access, &frontmost, &hotkeys, &tray, &saveFolder, &clipboard, &reveal};
  }

  static HostPlatform &shared();
};

namespace FramboPlugin {
// Serves "frambo/capture" on the host side of the messenger, for `window`
// (held weakly). Called once at start-up.
void registerWith(MainWindow *window);
}  // namespace FramboPlugin

}  // namespace frambo
