#pragma once

#include <QCoro/QCoroTask>

namespace frambo {

// Brings the settings window to the front with its task-bar entry, showing
// it a second time when the first show did not take. Failures reach the
// caller; without a window plug-in it does nothing.
QCoro::Task<> revealWindow();

}  // namespace frambo
