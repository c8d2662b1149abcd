#pragma once

#include "host/platform/session_backend.h"

namespace frambo {

// A wlroots compositor: its screen copy (at `waylandDisplay`, null for
// $WAYLAND_DISPLAY), which any client may use, and, where it is sway, the
// window list and the focused output from sway's IPC. `forced` other than
// automatic or screencopy offers neither.
SessionBackend makeWlrootsBackend(CaptureBackend forced, const char *waylandDisplay = nullptr);

// The output of sway's focused workspace, through $SWAYSOCK; empty without
// one.
CurrentDisplayLookup swayCurrentDisplay();

}  // namespace frambo
