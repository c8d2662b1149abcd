/*
 * Links the host's entry points to the application state. appMain starts a coroutine that builds
 * the state; appRunCommand hands a command to it, or queues the command until start has stored the
 * root and drains the queue in order. Root and queue are statics without a lock, so they belong to
 * the UI thread.
 */
#include "app/main.h"

#include "app/main_app.h"
#include "app/main_startup.h"
#include "toolkit/core/async.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace frambo {

namespace {

// The root once the start-up sequence has built it; commands that arrive
// before wait in `pending`.
QPointer<FramboAppState> &root() {
  // A QPointer, so it turns null when the state is deleted, and later commands are queued instead
  // of reaching a dead object.
  static QPointer<FramboAppState> state;
  return state;
}
QList<AppCommand> &pending() {
  static QList<AppCommand> commands;
  return commands;
}

void dispatch(FramboAppState &state, AppCommand command) {
  switch (command) {
    case AppCommand::captureArea: detach(state.capture(CaptureIntent::capture, CaptureMode::region)); break;
    case AppCommand::captureWindow: detach(state.capture(CaptureIntent::capture, CaptureMode::window)); break;
    case AppCommand::captureScreen: detach(state.capture(CaptureIntent::capture, CaptureMode::screen)); break;
    case AppCommand::captureShare: detach(state.capture(CaptureIntent::share, CaptureMode::region)); break;
    case AppCommand::settings: detach(state.openSettingsFromTray()); break;
  }
}

QCoro::Task<> start(AppLaunch launch, QWidget *window) {
  FramboAppState *state = co_await startApplication(launch, window);
  root() = state;
  // Emptied before the null check: if start-up yields no state, the commands that waited are
  // dropped.
  const QList<AppCommand> commands = std::exchange(pending(), {});
  if (!state) co_return;
  for (AppCommand command : commands) dispatch(*state, command);
}

}  // namespace

void appMain(QWidget *mainWindow, AppLaunch launch) { detach(start(launch, mainWindow)); }

void appRunCommand(AppCommand command) {
  if (root()) {
    dispatch(*root(), command);
  } else {
    pending().append(command);
  }
}

void appHoldShortcuts() { FramboAppState::shortcutsHeld().setValue(true); }

void appReleaseShortcuts() { FramboAppState::shortcutsHeld().setValue(false); }

}  // namespace frambo

// C linkage keeps the name unmangled for the lookup by kFramboAppEntrySymbol. The initializers
// must follow the field order of AppEntryPoints.
extern "C" const frambo::AppEntryPoints *frambo_app_entry_points() {
  static const frambo::AppEntryPoints entries{&frambo::appMain, &frambo::appRunCommand, &frambo::appHoldShortcuts,
                                              &frambo::appReleaseShortcuts};
  return &entries;
}
