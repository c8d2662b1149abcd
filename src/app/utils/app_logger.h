#pragma once

#include "app/app_log_kit/core/app_logger.h"

#include <QCoro/QCoroTask>

namespace frambo {

// The application's one logger: the main file "app_log.log" in the
// application-support directory, no label sinks. Created on first use on the
// UI thread and never freed.
AppLogger &appLogger();

// Starts appLogger in order (enabled flag, directory, previous run's tail),
// then records every printed line with its LogLabel tag and level, chains
// the toolkit's error and uncaught-error hooks, writes Qt's fatal messages
// before the process aborts, and prints "[app] log started". Once per
// process; a failure of the first three steps fails it with no hook
// installed.
QCoro::Task<> installAppLogger();

// The same steps for a given logger, without the fatal-message writer (which
// needs a logger that lives as long as the process).
QCoro::Task<> installAppLogger(AppLogger &logger);

}  // namespace frambo
