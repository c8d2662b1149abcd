#include "app/settings/theme_hotkey.h"

#include "app/settings/app_settings.h"

#include <QGuiApplication>
#include <QPalette>

namespace frambo {

bool isDarkShown(const QString &themeModeKey) {
  if (themeModeKey == QStringLiteral("dark")) return true;
  if (themeModeKey == QStringLiteral("light")) return false;
  // Qt 6.4 has no colour-scheme hint; the desktop's palette tells.
  return qGuiApp != nullptr && QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
}

QCoro::Task<> toggleThemeBrightness() {
  AppSettings &settings = AppSettings::instance();
  co_await settings.setThemeModeKey(isDarkShown(settings.themeModeKey().value()) ? QStringLiteral("light")
                                                                                   : QStringLiteral("dark"));
}

}  // namespace frambo
