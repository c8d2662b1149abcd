#pragma once

#include "app/capture/capture_session.h"

#include <memory>

namespace frambo {

class AppSettings;

// The run's one capture session, from the stored tool styles, last tool and custom
// colour. Its callbacks write those settings back without waiting for the
// store; a failed write reaches the uncaught-error hook.
std::unique_ptr<CaptureSession> createCaptureSession(AppSettings &settings);

}  // namespace frambo
