#pragma once

#include "host/platform/session_backend.h"

namespace frambo {

// What a Wayland session gets where no backend before had the facility: a
// grabber that says why it captures nothing (the reasons the others gave),
// no window list, no global shortcuts (the user binds the capture commands
// in the compositor) and no way to try a key; a StatusNotifier tray whose
// menus open over a window of the program's own, and no window requests.
SessionBackend makeNullBackend();

// A grabber that captures nothing with `reason`, and the access that goes
// with it.
CaptureChoice noCapture(const QString &reason, CaptureAvailability availability);

}  // namespace frambo
