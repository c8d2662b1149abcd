#include "app/main.h"
#include "host/host_platform.h"
#include "host/main_window.h"
#include "host/notifications_plugin.h"
#include "host/platform/session.h"
#include "host/plugin_registration.h"
#include "host/reopen_handler.h"
#include "host/second_launch.h"
#include "host/single_instance.h"
#include "host/unix_signals.h"
#include "host/updater_plugin.h"
#include "toolkit/core/application.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/core/plugin_registry.h"

int main(int argc, char **argv) {
  frambo::chooseQtPlatform(frambo::currentSession());
  frambo::Application app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  frambo::installQtMessageHandler();
  // Before the single-copy rule: a copy started at the same moment may ask
  // this one to quit while it is still starting.
  frambo::UnixSignals signals;
  QObject::connect(&signals, &frambo::UnixSignals::terminationRequested, &app,
                   [](int) { QCoreApplication::exit(0); });
  // A running copy of this build shows its window instead; another build is
  // replaced by this one.
  // Never freed: closing the server removes its socket file, which by then
  // may belong to the copy that replaced this one.
  auto *reopenServer = new frambo::ReopenServer;
  // Copies being ended still hold their key grabs, which X gives to one
  // client only: the shortcuts wait until those copies have gone.
  bool endingOthers = false;
  const auto singleCopyRule = [&endingOthers] {
    endingOthers = frambo::enforceSingleRunningCopy(frambo::appReleaseShortcuts);
  };
  if (!frambo::claimLaunch(*reopenServer, singleCopyRule, [&signals] { return signals.pending(); })) return 0;
  if (endingOthers) frambo::appHoldShortcuts();

  frambo::debugPrint(QStringLiteral("[session] %1 session, Qt platform %2")
                         .arg(QLatin1String(frambo::sessionName(frambo::currentSession())), QGuiApplication::platformName()));
  frambo::HostPlatform &platform = frambo::HostPlatform::shared();
  frambo::MainWindow window(&platform.displays, platform.grabber.get());
  frambo::registerPlatformPlugins(&window);
  frambo::FramboPlugin::registerWith(&window);
  frambo::registerUpdaterChannel();
  frambo::registerNotificationsChannel();
  frambo::ReopenHandler reopen(
      &window, [] { return frambo::NotificationsPlugin::shared().lastResponseAt(); }, frambo::scheduleOnMainLoop);
  QObject::connect(reopenServer, &frambo::ReopenServer::reopenRequested, &app, [&reopen] { reopen.reopen(); });
  frambo::appMain(&window);
  const int status = app.exec();
  // The plug-ins own widgets and X resources: they go while the
  // application object still exists, not with the static table.
  frambo::PluginRegistry::clear();
  return status;
}
