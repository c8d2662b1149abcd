#pragma once

#include "app/main.h"

#include <QCoro/QCoroTask>
#include <QUrl>

class QWidget;

namespace frambo {

class FramboAppState;

// The update manifest: FR_MANIFEST_URL when it parses as a URL with a
// scheme, else the product site's "/version.json". Read when called.
QUrl manifestUrl();

// Whether this start reveals the settings window by itself: the first run,
// or any run on a desktop without a tray, unless started at login or to run
// a command.
bool revealsOnStart(const AppLaunch &launch, bool onboardingShown);

// The start-up sequence: logger, settings, window options, first-run
// reveal, login item, update check, permission watcher, then the root,
// which becomes a child of `window`. A failure before the window is set up
// ends it without a root.
QCoro::Task<FramboAppState *> startApplication(AppLaunch launch, QWidget *window);

// Aligns the login item and "launch_at_startup" (the host's state wins),
// then sends every later change of the setting to the host.
QCoro::Task<> syncAutoStart();

}  // namespace frambo
