#pragma once

class QKeyEvent;

namespace frambo {

// The application's in-app theme switch: a press (not a repeat) of Z with
// Ctrl and Shift, without Super or Alt. Views that take keys let it pass.
bool isThemeToggleShortcut(const QKeyEvent &event);

}  // namespace frambo
