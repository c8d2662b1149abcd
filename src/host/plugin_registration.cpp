#include "host/plugin_registration.h"

#include "host/host_platform.h"
#include "host/main_window.h"
#include "host/tray_menu_backdrop.h"
#include "host/platform/session_backends.h"
#include "plugins/clipboard/qt_text_clipboard.h"
#include "plugins/file_selector/qt_file_selector.h"
#include "plugins/package_info/qt_package_info.h"
#include "plugins/share/gio_share_sheet.h"
#include "plugins/tray/qt_tray_icon.h"
#include "plugins/url_launcher/qt_url_launcher.h"
#include "plugins/window/qt_window_manager.h"
#include "toolkit/core/plugin_registry.h"

#include <QPointer>

namespace frambo {

void registerPlatformPlugins(QWidget *mainWindow) {
  HostPlatform &platform = HostPlatform::shared();
  // A portal shortcut's activation token goes to the window its capture
  // shows.
  QPointer<MainWindow> window(qobject_cast<MainWindow *>(mainWindow));
  PluginRegistry::set<HotkeyManager>(platform.backends.makeHotkeyManager([window](const QString &token) {
    if (window) window->activateWithToken(token);
  }));
  // Where menus do not open at the icon, the menu a panel asks for opens
  // over a window of the program's own (see TrayMenuBackdrop); it lives as
  // long as the icon.
  const TrayBackend &tray = platform.backends.tray;
  QtTrayIcon::MenuPresenter presenter;
  if (!tray.menusAtIcon) {
    auto backdrop = std::make_shared<TrayMenuBackdrop>(&platform.displays, platform.backends.trayMenuPicture);
    presenter = [backdrop](QMenu *menu) { backdrop->present(menu); };
  }
  PluginRegistry::set<TrayIcon>(std::make_shared<QtTrayIcon>(tray.backdrop, tray.menusAtIcon, std::move(presenter)));
  PluginRegistry::set<FileSelector>(
      std::make_shared<PortalFileSelector>(sessionFileChooser(), std::make_shared<QtFileSelector>()));
  PluginRegistry::set<PackageInfoSource>(std::make_shared<QtPackageInfo>());
  PluginRegistry::set<ShareSheet>(std::make_shared<GioShareSheet>());
  PluginRegistry::set<TextClipboard>(std::make_shared<QtTextClipboard>());
  PluginRegistry::set<UrlLauncher>(std::make_shared<QtUrlLauncher>());
  PluginRegistry::set<WindowManager>(std::make_shared<QtWindowManager>(mainWindow));
}

}  // namespace frambo
