#pragma once

// The promotion's texts in twelve languages, keyed by language code; a code
// without an entry reads the English text.

#include "app/app_ui_kit/app_promo.h"

#include <QLocale>
#include <QString>

namespace frambo {

// The title of the launcher row and of the sheet.
QString ourAppsTitleFor(const QString &languageCode);
QString ourAppsTitle(const QLocale &locale);

// Each app's one-line description.
struct SisterAppPromo {
  static QString promoSubtitleFor(SisterApp app, const QString &languageCode);
  static QString promoSubtitle(SisterApp app, const QLocale &locale);
};

}  // namespace frambo
