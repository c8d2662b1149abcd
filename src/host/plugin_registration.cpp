#include "host/plugin_registration.h"

#include "plugins/clipboard/qt_text_clipboard.h"
#include "plugins/file_selector/qt_file_selector.h"
#include "plugins/package_info/qt_package_info.h"
#include "plugins/share/gio_share_sheet.h"
#include "plugins/url_launcher/qt_url_launcher.h"
#include "plugins/window/qt_window_manager.h"
#include "toolkit/core/plugin_registry.h"

namespace frambo {

void registerPlatformPlugins(QWidget *mainWindow) {
  PluginRegistry::set<FileSelector>(std::make_shared<QtFileSelector>());
  PluginRegistry::set<PackageInfoSource>(std::make_shared<QtPackageInfo>());
  PluginRegistry::set<ShareSheet>(std::make_shared<GioShareSheet>());
  PluginRegistry::set<TextClipboard>(std::make_shared<QtTextClipboard>());
  PluginRegistry::set<UrlLauncher>(std::make_shared<QtUrlLauncher>());
  PluginRegistry::set<WindowManager>(std::make_shared<QtWindowManager>(mainWindow));
}

}  // namespace frambo
