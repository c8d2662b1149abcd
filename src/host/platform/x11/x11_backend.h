#pragma once

#include "host/display.h"
#include "host/platform/session_backend.h"

namespace frambo {

// An X11 session: the X server's own screen (shared memory where Qt runs on
// xcb, else Qt's grab), no permission to ask, its window list, passive key
// grabs, an X tray and the window manager's states. `displays` must
// outlive what it makes.
SessionBackend makeX11Backend(const DisplaySource *displays);

}  // namespace frambo
