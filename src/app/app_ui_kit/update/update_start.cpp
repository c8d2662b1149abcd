/*
 * Decides how an accepted offer is carried out and runs it. Direct offers ask UpdateInstallerMacos
 * first and store offers go through UpdateCheck; a PlatformException from either start is logged
 * and leads to _openPage. Other exceptions pass to the caller without the page being opened.
 */
#include "app/app_ui_kit/update/update_start.h"

#include "app/app_ui_kit/update/update_check.h"
#include "app/app_ui_kit/update/update_installer.h"
#include "plugins/url_launcher/url_launcher.h"
#include "toolkit/channel/method_channel.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/core/plugin_registry.h"

namespace frambo {

namespace {

QString _describe(const PlatformException &e) { return e.code + QLatin1Char(' ') + e.message; }

// The launcher's answer is ignored: accepting has done what it can.
QCoro::Task<> _openPage(UpdateInfoPtr info) {
  auto launcher = PluginRegistry::get<UrlLauncher>();
  if (!launcher) throw StateError(QStringLiteral("no URL launcher plug-in"));
  const QUrl page = info->page;
  co_await launcher->launchUrl(page);
}

}  // namespace

QCoro::Task<bool> installsInApp(UpdateInfoPtr info) {
  if (info->store) co_return false;
  co_return co_await UpdateInstallerMacos::isAvailable();
}

QCoro::Task<> startUpdate(UpdateInfoPtr info) {
  if (!info->store) {
    // Asked outside the try, so a failure of the question itself reaches the caller.
    if (co_await UpdateInstallerMacos::isAvailable()) {
      try {
        co_await UpdateInstallerMacos::checkForUpdates();
        co_return;
      } catch (const PlatformException &e) {
        debugPrint(QStringLiteral("[Installer] checkForUpdates failed: ") + _describe(e));
      }
    }
    co_await _openPage(info);
    co_return;
  }
  // C++ forbids co_await inside a catch handler, so the handler only sets this flag and the page
  // is opened after it.
  bool failed = false;
  try {
    co_await UpdateCheck::openStoreUpdate(info);
  } catch (const PlatformException &e) {
    debugPrint(QStringLiteral("[StoreUpdate] start failed: ") + _describe(e));
    failed = true;
  }
  if (failed) co_await _openPage(info);
}

}  // namespace frambo
