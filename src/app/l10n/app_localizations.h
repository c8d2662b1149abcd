#pragma once

// The message catalogue: every text the application shows, in the eleven
// supported languages. Catalogues are immutable and live for the whole run, so
// a reference to one stays valid after the current language changes.

#include "app/l10n/app_message_keys.h"

#include <QLocale>
#include <QString>
#include <QStringList>

namespace frambo {

namespace l10n {
struct CatalogueTexts;
}

class AppLocalizations {
 public:
  // "ar", "el", "en", "fa", "he", "hy", "ka", "kk", "ko", "ru", "th", in this
  // order; the first one serves when nothing else matches.
  static const QStringList &supportedLanguages();

  // The language code of a locale name ("ru", "ru_RU", "he-IL", "sr@latin"),
  // lower-case, with the deprecated "iw" read as "he".
  static QString languageCode(const QString &localeName);
  static bool isSupported(const QString &localeName);

  // The catalogue of the current language. Until a language has been chosen
  // (installAppLocalizations), the system's preferred languages decide.
  static const AppLocalizations &of();

  // The catalogue of a locale's language; StateError for an unsupported one.
  static const AppLocalizations &forLocale(const QString &localeName);

  // Makes a catalogue the current one; installAppLocalizations calls it.
  static void setCurrent(const AppLocalizations &catalogue);

  AppLocalizations(const AppLocalizations &) = delete;
  AppLocalizations &operator=(const AppLocalizations &) = delete;

  // The catalogue's language code, "ar" … "th".
  const QString &localeName() const { return localeName_; }
  // Arabic, Persian and Hebrew read from right to left.
  bool isRightToLeft() const;

  // A fixed text by key; for a key with an argument, its text around an
  // empty argument.
  QString text(AppMessage key) const;
  // A message with its argument, inserted by plain concatenation: never
  // parsed, escaped or trimmed.
  QString text(AppMessage key, const QString &argument) const;

#define FRAMBO_DECLARE_TEXT(name) \
  QString name() const { return text(AppMessage::name); }
  FRAMBO_APP_TEXTS(FRAMBO_DECLARE_TEXT)
#undef FRAMBO_DECLARE_TEXT

#define FRAMBO_DECLARE_MESSAGE(name, type, arg) \
  QString name(type arg) const { return text(AppMessage::name, argumentText(arg)); }
  FRAMBO_APP_MESSAGES_WITH_ARGUMENT(FRAMBO_DECLARE_MESSAGE)
#undef FRAMBO_DECLARE_MESSAGE

 private:
  friend struct CatalogueFactory;
  AppLocalizations(QString localeName, const l10n::CatalogueTexts &texts);

  // Integers are written with ASCII digits in every language.
  static QString argumentText(int value) { return QString::number(value); }
  static const QString &argumentText(const QString &value) { return value; }

  QString localeName_;
  const l10n::CatalogueTexts &texts_;
};

// The catalogue of the locale's language; StateError naming the locale for a
// language outside the supported list.
const AppLocalizations &lookupAppLocalizations(const QLocale &locale);

}  // namespace frambo
