#include "app/services/session_desktop.h"

#include <QStringList>

namespace frambo {

namespace {

AppLaunch &launchInfo() {
  static AppLaunch launch;
  return launch;
}

QStringList desktopsOf(const QString &currentDesktop) {
  QStringList names;
  for (const QString &name : currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
    names << name.trimmed().toLower();
  }
  return names;
}

}  // namespace

const AppLaunch &SessionDesktop::current() { return launchInfo(); }

void SessionDesktop::set(const AppLaunch &launch) { launchInfo() = launch; }

SessionDesktop::ShortcutSettings SessionDesktop::shortcutSettingsOf(const QString &currentDesktop) {
  // The first name is the desktop itself; later ones are what it derives
  // from ("Budgie:GNOME" has Budgie's own settings, not GNOME's).
  const QStringList names = desktopsOf(currentDesktop);
  if (names.isEmpty()) return ShortcutSettings::compositor;
  // Ubuntu's session names itself first ("ubuntu:GNOME"); its settings
  // are GNOME's.
  const QString first = names.first() == QLatin1String("ubuntu") && names.size() > 1 ? names.at(1) : names.first();
  if (first == QLatin1String("gnome") || first == QLatin1String("gnome-classic") ||
      first == QLatin1String("gnome-flashback")) {
    return ShortcutSettings::gnome;
  }
  if (first == QLatin1String("kde")) return ShortcutSettings::kde;
  return ShortcutSettings::compositor;
}

}  // namespace frambo
