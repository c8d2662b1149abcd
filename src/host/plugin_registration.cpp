#include "host/plugin_registration.h"

#include "host/platform/session.h"
#include "plugins/clipboard/qt_text_clipboard.h"
#include "plugins/file_selector/qt_file_selector.h"
#include "plugins/hotkey/wayland/unbound_hotkey_manager.h"
#include "plugins/hotkey/x11/x11_hotkey_manager.h"
#include "plugins/package_info/qt_package_info.h"
#include "plugins/share/gio_share_sheet.h"
#include "plugins/tray/qt_tray_icon.h"
#include "plugins/tray/x11/x11_tray_backdrop.h"
#include "plugins/url_launcher/qt_url_launcher.h"
#include "plugins/window/qt_window_manager.h"
#include "toolkit/core/plugin_registry.h"

namespace frambo {

void registerPlatformPlugins(QWidget *mainWindow) {
  const bool x11 = currentSession() == SessionType::x11;
  if (x11) {
    PluginRegistry::set<HotKeyManager>(std::make_shared<X11HotKeyManager>());
  } else {
    PluginRegistry::set<HotKeyManager>(std::make_shared<UnboundHotKeyManager>());
  }
  // Only an X tray tells the panel's colour; a StatusNotifier host draws
  // the icon itself, so it stays the outlined one.
  PluginRegistry::set<TrayIcon>(std::make_shared<QtTrayIcon>(x11 ? QtTrayIcon::BackdropReader(readX11TrayBackdrop)
                                                                 : QtTrayIcon::BackdropReader(),
                                                              x11));
  PluginRegistry::set<FileSelector>(std::make_shared<QtFileSelector>());
  PluginRegistry::set<PackageInfoSource>(std::make_shared<QtPackageInfo>());
  PluginRegistry::set<ShareSheet>(std::make_shared<GioShareSheet>());
  PluginRegistry::set<TextClipboard>(std::make_shared<QtTextClipboard>());
  PluginRegistry::set<UrlLauncher>(std::make_shared<QtUrlLauncher>());
  PluginRegistry::set<WindowManager>(std::make_shared<QtWindowManager>(mainWindow));
}

}  // namespace frambo
