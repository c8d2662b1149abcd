/*
 * Works out the brightness now on screen and stores the opposite as a fixed theme mode.
 */
#include "app/settings/theme_hotkey.h"

#include "app/settings/app_settings.h"
#include "app/settings/system_color_scheme.h"

#include <QGuiApplication>

namespace frambo {

bool isDarkShown(const QString &themeModeKey) {
  if (themeModeKey == QStringLiteral("dark")) return true;
  if (themeModeKey == QStringLiteral("light")) return false;
  // Any mode other than "dark" and "light" counts as "system". Without a GUI application the
  // answer is false, and SystemColorScheme is not created.
  return qGuiApp != nullptr && SystemColorScheme::instance().dark().value();
}

QCoro::Task<> toggleThemeBrightness() {
  AppSettings &settings = AppSettings::instance();
  co_await settings.setThemeModeKey(isDarkShown(settings.themeModeKey().value()) ? QStringLiteral("light")
                                                                                   : QStringLiteral("dark"));
}

}  // namespace frambo
