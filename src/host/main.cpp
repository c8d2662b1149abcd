#include "app/main.h"
#include "host/command_line.h"
#include "host/host_platform.h"
#include "host/launcher/host_entry.h"
#include "host/launcher/launch_socket.h"
#include "host/login_session.h"
#include "host/main_window.h"
#include "host/notifications_plugin.h"
#include "host/platform/proc_running_copies.h"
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

#include <QSystemTrayIcon>
#include <cstdio>
#include <dlfcn.h>

namespace {

void print(FILE *stream, const QString &text) {
  const QByteArray bytes = text.toLocal8Bit();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

// The application library, loaded only by the copy that runs: a command
// that a running copy takes never pays for it.
const frambo::AppEntryPoints *loadApplication() {
  void *library = ::dlopen("libframbo_app.so", RTLD_NOW | RTLD_LOCAL);
  const auto entry = library ? reinterpret_cast<const frambo::AppEntryPoints *(*)()>(
                                   ::dlsym(library, kFramboAppEntrySymbol))
                             : nullptr;
  if (!entry) {
    print(stderr, QStringLiteral("frambo: cannot load the application library: %1\n")
                      .arg(QString::fromLocal8Bit(::dlerror())));
    return nullptr;
  }
  return entry();
}

// Why this session's grabber captures nothing, for the application's words;
// none when it captures.
frambo::CaptureBlock captureBlockOf(frambo::CaptureAvailability capture) {
  switch (capture) {
    case frambo::CaptureAvailability::available: return frambo::CaptureBlock::none;
    case frambo::CaptureAvailability::blockedOnXWayland: return frambo::CaptureBlock::xwayland;
    case frambo::CaptureAvailability::noService: return frambo::CaptureBlock::noService;
  }
  return frambo::CaptureBlock::none;
}

// A command must never end a running copy: one that runs and cannot be
// reached (stopped, or a build that serves no socket) refuses it.
bool commandMayStart() {
  if (frambo::sandboxActive()) return true;
  const std::vector<frambo::RunningCopy> others = frambo::ProcRunningCopies().others();
  if (others.empty()) return true;
  print(stderr, QStringLiteral("frambo: a running copy of Frambo (pid %1) does not answer; quit it and try again\n")
                    .arg(others.front().pid));
  return false;
}

int runHost(int argc, char **argv, const frambo::CommandLine &line, bool commandUnanswered) {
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
  // replaced by this one. A command goes to the running copy of any build.
  // Never freed: closing the server removes its socket file, which by then
  // may belong to the copy that replaced this one.
  static auto *server = new frambo::ReopenServer;
  // Copies being ended still hold their key grabs, which X gives to one
  // client only: the shortcuts wait until those copies have gone.
  bool endingOthers = false;
  const frambo::AppEntryPoints *entry = nullptr;
  const auto ownRule = [&] {
    if (line.command) return commandMayStart();
    endingOthers = frambo::enforceSingleRunningCopy([&entry] {
      if (entry) entry->releaseShortcuts();
    });
    return true;
  };
  switch (frambo::claimLaunch(*server, line.command, ownRule, [&signals] { return signals.pending(); },
                              commandUnanswered)) {
    case frambo::Claim::handedOver: return 0;
    case frambo::Claim::refused: return 1;
    case frambo::Claim::serve: break;
  }
  entry = loadApplication();
  if (!entry) return 1;
  if (endingOthers) entry->holdShortcuts();

  frambo::debugPrint(QStringLiteral("[session] %1 session, Qt platform %2")
                         .arg(QLatin1String(frambo::sessionName(frambo::currentSession())), QGuiApplication::platformName()));
  frambo::HostPlatform &platform = frambo::HostPlatform::shared();
  frambo::MainWindow window(&platform.displays, platform.backends.grabber.get(), platform.backends.windowState.get());
  frambo::registerPlatformPlugins(&window);
  frambo::FramboPlugin::registerWith(&window);
  frambo::registerUpdaterChannel();
  frambo::registerNotificationsChannel();
  frambo::ReopenHandler reopen(
      &window, [] { return frambo::NotificationsPlugin::shared().lastResponseAt(); }, frambo::scheduleOnMainLoop);
  QObject::connect(server, &frambo::ReopenServer::reopenRequested, &app, [&reopen] { reopen.reopen(); });
  QObject::connect(server, &frambo::ReopenServer::commandRequested, &app,
                   [entry, &window](frambo::AppCommand command, const QString &token) {
                     // The window the command shows takes the focus the launch was given.
                     if (!token.isEmpty()) window.activateWithToken(token);
                     entry->runCommand(command);
                   });
  const frambo::AppLaunch launch{.autostart = line.autostart || line.command.has_value(),
                                 .trayMissing = !QSystemTrayIcon::isSystemTrayAvailable(),
                                 .currentDesktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
                                 .waylandSession = platform.backends.session == frambo::SessionType::wayland,
                                 .loginItemsRun = frambo::sessionLoginItemSupport().runs,
                                 .captureBlocked = captureBlockOf(platform.backends.capture)};
  entry->main(&window, launch);
  if (line.command) entry->runCommand(*line.command);
  const int status = app.exec();
  // The plug-ins own widgets and X resources: they go while the
  // application object still exists, not with the static table.
  frambo::PluginRegistry::clear();
  return status;
}

}  // namespace

// The launcher's (launcher/main.c) way in, with the command line as it came.
extern "C" int frambo_host_main(int argc, char **argv, int command_offered) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const frambo::CommandLine line = frambo::parseCommandLine(arguments);
  switch (line.action) {
    case frambo::CommandLine::Action::help:
    case frambo::CommandLine::Action::version: print(stdout, line.text); return 0;
    case frambo::CommandLine::Action::error: print(stderr, line.text); return 2;
    case frambo::CommandLine::Action::start: break;
  }
  // The running copy takes a command before this process builds anything
  // (the launcher's offer, unless it left this form to the parser).
  bool unanswered = command_offered == FRAMBO_OFFERED_UNANSWERED;
  if (line.command && command_offered == FRAMBO_NOT_OFFERED) {
    switch (frambo::sendCommand(frambo::launchSocketPath(), *line.command, FRAMBO_FORWARD_WAIT_MS)) {
      case frambo::CommandAnswer::done: return 0;
      case frambo::CommandAnswer::refused: std::fputs(FRAMBO_REFUSED_MESSAGE, stderr); return 1;
      case frambo::CommandAnswer::unanswered: unanswered = true; break;
      case frambo::CommandAnswer::none: break;
    }
  }
  // A copy that took the command and said nothing was waited for once: it is
  // not asked again, and a copy of the program that runs refuses the command
  // at once.
  if (line.command && unanswered && !commandMayStart()) return 1;
  return runHost(argc, argv, line, unanswered);
}
