/*
 * Runs the start-up sequence as one coroutine. Settings are loaded before the first-run decision
 * is read from them, the window is configured and then revealed or hidden, and after that the
 * login item, update check and permission polling start detached, so the root does not wait for
 * them. The root is built last, once the shell binding is in place. The login item is copied from
 * host to setting once, and from then on each change goes from setting to host.
 */
#include "app/main_startup.h"

#include "app/main_shell_binding.h"

#include "app/app_ui_kit/files/app_temp.h"
#include "app/app_ui_kit/update/update_check.h"
#include "app/main_app.h"
#include "app/services/auto_start.h"
#include "app/services/permission_status.h"
#include "app/services/reveal_window.h"
#include "app/services/session_desktop.h"
#include "app/services/site_links.h"
#include "app/settings/app_settings.h"
#include "app/utils/app_logger.h"
#include "plugins/window/window_manager.h"
#include "toolkit/core/async.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/core/plugin_registry.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace frambo {

QUrl manifestUrl() {
  const QString value = qEnvironmentVariable("FR_MANIFEST_URL");
  const QUrl url(value, QUrl::StrictMode);
  // A bare "version.json" is a valid relative URL, so validity alone would let it through; the
  // scheme test sends it to the default.
  if (!value.isEmpty() && url.isValid() && !url.scheme().isEmpty()) return url;
  return SiteLinks::versionManifest();
}

bool revealsOnStart(const AppLaunch &launch, bool onboardingShown) {
  // A login start wins over both other conditions: even a first run without a tray then stays
  // hidden.
  return !launch.autostart && (!onboardingShown || launch.trayMissing);
}

namespace {

// A change the host refuses (a session that starts no login items) does
// not leave the switch showing what the host does not have, unless the user
// has changed it again meanwhile.
QCoro::Task<> forwardAutoStart(bool enabled) {
  if (co_await AutoStart::setEnabled(enabled)) co_return;
  AppSettings &settings = AppSettings::instance();
  // The setting changed during the wait. That change raised its own forward, which now owns the
  // outcome.
  if (settings.launchAtStartup().value() != enabled) co_return;
  const bool actual = co_await AutoStart::isEnabled();
  if (actual != settings.launchAtStartup().value()) co_await settings.setLaunchAtStartup(actual);
}

}  // namespace

QCoro::Task<> syncAutoStart() {
  AppSettings &settings = AppSettings::instance();
  // With no stored choice, starting at login is the default. The answer is not used, because the
  // next line reads what the host really has.
  if (!settings.launchAtStartupStored()) co_await AutoStart::setEnabled(true);
  const bool enabled = co_await AutoStart::isEnabled();
  if (enabled != settings.launchAtStartup().value()) co_await settings.setLaunchAtStartup(enabled);
  // Only now: copying the host's state above is not sent back to it.
  QObject::connect(&settings.launchAtStartup(), &ChangeNotifier::changed, &settings.launchAtStartup(),
                   [&settings] { detach(forwardAutoStart(settings.launchAtStartup().value())); });
}

QCoro::Task<FramboAppState *> startApplication(AppLaunch launch, QWidget *window) {
  QPointer<QWidget> host(window);
  SessionDesktop::set(launch);
  co_await installAppLogger();
  // What earlier runs handed to other programs, once those have had a day.
  if (const int removed = removeStaleAppTempDirs()) {
    debugPrint(QStringLiteral("[app] removed %1 temporary folder(s) older than a day").arg(removed));
  }
  if (launch.trayMissing) {
    debugPrint(QStringLiteral("[app] no system tray on this desktop: the settings window is the way in"));
  }
  AppSettings &settings = AppSettings::instance();
  co_await settings.load();
  auto manager = PluginRegistry::get<WindowManager>();
  if (!manager) throw std::runtime_error("no window plug-in");
  const bool show = revealsOnStart(launch, settings.onboardingShown());
  const WindowOptions options{
      .title = QStringLiteral("Frambo"), .size = QSize(480, 560), .center = true, .skipTaskbar = true};
  auto apply = manager->applyOptions(options);
  co_await std::move(apply);
  co_await manager->setResizable(false);
  if (show) {
    co_await manager->setOpacity(1.0);
    co_await revealWindow();
    // Marked only on a start that revealed the window, so a first run at login leaves the reveal
    // to the next manual start.
    detach(settings.markOnboardingShown());
  } else {
    co_await manager->hide();
  }
  detach(syncAutoStart());
  UpdateCheck::configure(UpdateCheckConfig{
      .manifestUrl = manifestUrl(), .downloadPage = SiteLinks::download(), .fallbackBuild = 34, .storeIds = {}});
  detach(UpdateCheck::start());
  detach(PermissionStatus::start());
  // The window may have been destroyed during the waits above, and the root needs it as its
  // parent.
  if (!host) co_return nullptr;
  bindMainShellPage();
  auto *root = new FramboAppState(host);
  root->initState();
  co_return root;
}

}  // namespace frambo
