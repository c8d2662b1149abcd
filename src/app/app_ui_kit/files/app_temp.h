#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace frambo {

// The application's temporary directory, created with its parents.
QCoro::Task<QString> appTempDir();

// A new, uniquely named folder "frambo_…" inside appTempDir(), readable by
// the user alone (0700): files handed to other programs go in here. Throws
// StateError when the file system refuses. Nothing removes these folders.
QCoro::Task<QString> createAppTempDir();

}  // namespace frambo
