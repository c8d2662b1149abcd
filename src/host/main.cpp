#include "app/main.h"
#include "host/host_platform.h"
#include "host/main_window.h"
#include "host/notifications_plugin.h"
#include "host/plugin_registration.h"
#include "host/single_instance.h"
#include "host/unix_signals.h"
#include "host/updater_plugin.h"
#include "toolkit/core/application.h"
#include "toolkit/core/debug_print.h"

int main(int argc, char **argv) {
  frambo::Application app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  frambo::installQtMessageHandler();
  // May end this process (status 0) when an older copy must stay.
  frambo::enforceSingleRunningCopy();

  frambo::UnixSignals signals;
  QObject::connect(&signals, &frambo::UnixSignals::terminationRequested, &app,
                   [](int) { QCoreApplication::exit(0); });

  frambo::HostPlatform &platform = frambo::HostPlatform::shared();
  frambo::MainWindow window(&platform.displays, platform.grabber.get());
  frambo::registerPlatformPlugins(&window);
  frambo::FramboPlugin::registerWith(&window);
  frambo::registerUpdaterChannel();
  frambo::registerNotificationsChannel();
  frambo::appMain(&window);
  return app.exec();
}
