/*
 * Picks the version text and release notes to show for an offer.
 */
#include "app/app_ui_kit/update/update_info.h"

namespace frambo {

QString UpdateInfo::displayVersion() const { return version.isEmpty() ? QString::number(build) : version; }

QStringList UpdateInfo::notesFor(const QString &languageCode) const {
  // A language entry with an empty list still counts as found and ends the fallback.
  if (auto it = notesByLocale.constFind(languageCode); it != notesByLocale.constEnd()) return *it;
  if (auto it = notesByLocale.constFind(QStringLiteral("en")); it != notesByLocale.constEnd()) return *it;
  return notes;
}

}  // namespace frambo
