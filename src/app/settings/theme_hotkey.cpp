#include "app/settings/theme_hotkey.h"

#include "app/settings/app_settings.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace frambo {

bool isDarkShown(const QString &themeModeKey) {
  if (themeModeKey == QStringLiteral("dark")) return true;
  if (themeModeKey == QStringLiteral("light")) return false;
  return qGuiApp != nullptr && qGuiApp->styleHints()->colorScheme() == Qt::ColorScheme::Dark;
}

QCoro::Task<> toggleThemeBrightness() {
  AppSettings &settings = AppSettings::instance();
  co_await settings.setThemeModeKey(isDarkShown(settings.themeModeKey().value()) ? QStringLiteral("light")
                                                                                   : QStringLiteral("dark"));
}

}  // namespace frambo
