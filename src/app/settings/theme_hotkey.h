#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace frambo {

// Whether the brightness shown now is dark: the stored mode, or the
// desktop's colour scheme for "system" (SystemColorScheme).
bool isDarkShown(const QString &themeModeKey);

// Ctrl+Shift+Z (isThemeToggleShortcut, in the UI kit): stores "light" when dark is shown, else "dark"; the theme
// stops following the system until "system" is chosen again.
QCoro::Task<> toggleThemeBrightness();

}  // namespace frambo
