#include "app/l10n/app_locale.h"

#include "app/l10n/stock_translations.h"

#include <QGuiApplication>

namespace frambo {

QStringList systemPreferredLanguages() { return QLocale::system().uiLanguages(); }

QString resolveAppLanguage(const std::optional<QString> &storedCode, const QStringList &preferred) {
  // English where nothing else fits: the catalogue's own fallback for a
  // missing text, and read by far more users than any other of the eleven.
  const QString fallback = QStringLiteral("en");
  if (storedCode && !storedCode->trimmed().isEmpty()) {
    // A stored code is requested alone: an unsupported one does not let the
    // system languages decide.
    return AppLocalizations::isSupported(*storedCode) ? AppLocalizations::languageCode(*storedCode)
                                                      : fallback;
  }
  for (const QString &language : preferred) {
    if (AppLocalizations::isSupported(language)) return AppLocalizations::languageCode(language);
  }
  return fallback;
}

const AppLocalizations &installAppLocalizations(const std::optional<QString> &storedCode,
                                                const QStringList &preferred) {
  const AppLocalizations &catalogue = AppLocalizations::forLocale(resolveAppLanguage(storedCode, preferred));
  AppLocalizations::setCurrent(catalogue);
  // An unchanged language is not loaded again.
  if (StockTranslations::installedLanguage() != catalogue.localeName()) {
    StockTranslations::install(catalogue.localeName());
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
      QGuiApplication::setLayoutDirection(catalogue.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    }
  }
  return catalogue;
}

}  // namespace frambo
