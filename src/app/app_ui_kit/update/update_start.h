#pragma once

#include "app/app_ui_kit/update/update_info.h"

#include <QCoro/QCoroTask>

namespace frambo {

// Whether accepting the offer installs in place through the host's updater
// (never for a store offer).
QCoro::Task<bool> installsInApp(UpdateInfoPtr info);

// What accepting an offer does: a direct offer goes to the host's updater
// when it can install, else (or when the host refuses) the offer's page
// opens in the browser; a store offer opens the store, falling back to the
// page when the store reports a platform error.
QCoro::Task<> startUpdate(UpdateInfoPtr info);

}  // namespace frambo
