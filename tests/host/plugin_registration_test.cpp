/*
 * Checks that registering the platform plug-ins leaves an implementation in the registry for each
 * of the six interfaces looked up.
 */
#include "host/plugin_registration.h"
#include "plugins/clipboard/text_clipboard.h"
#include "plugins/file_selector/file_selector.h"
#include "plugins/package_info/package_info.h"
#include "plugins/share/share_sheet.h"
#include "plugins/url_launcher/url_launcher.h"
#include "plugins/window/window_manager.h"
#include "toolkit/core/plugin_registry.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace frambo;

TEST(PluginRegistration, EveryPlatformPluginIsRegistered) {
  // The registry is shared by the whole process, so it is emptied first, lest earlier entries
  // satisfy the checks, and again at the end.
  PluginRegistry::clear();
  QWidget window;
  registerPlatformPlugins(&window);
  EXPECT_NE(PluginRegistry::get<FileSelector>(), nullptr);
  EXPECT_NE(PluginRegistry::get<ShareSheet>(), nullptr);
  EXPECT_NE(PluginRegistry::get<TextClipboard>(), nullptr);
  EXPECT_NE(PluginRegistry::get<WindowManager>(), nullptr);
  EXPECT_NE(PluginRegistry::get<UrlLauncher>(), nullptr);
  EXPECT_NE(PluginRegistry::get<PackageInfoSource>(), nullptr);
  PluginRegistry::clear();
}
