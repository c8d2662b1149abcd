/*
 * Maps locale names to one of eleven language codes and hands out the matching catalogue. Lookups
 * reduce the name with languageCode, find its place in kLanguages and use that index in
 * CatalogueFactory, which builds all the catalogues on the first request. The current catalogue is
 * one atomic pointer, set by setCurrent or, when still null, by the first call of of(). Catalogues
 * do not change once built, so threads share them without a lock.
 */
#include "app/l10n/app_localizations.h"

#include "app/l10n/app_locale.h"
#include "app/l10n/catalogue_texts.h"
#include "toolkit/core/errors.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace frambo {

namespace {

// One row ties a code to its message table and reading direction. The table is held as a function,
// called only when the catalogues are built.
struct Language {
  const char *code;
  const l10n::MessageTable &(*table)();
  bool rightToLeft;
};

// The supported list, in its order.
const std::array<Language, 11> kLanguages = {{
    {"ar", l10n::messagesAr, true},
    {"el", l10n::messagesEl, false},
    {"en", l10n::messagesEn, false},
    {"fa", l10n::messagesFa, true},
    {"he", l10n::messagesHe, true},
    {"hy", l10n::messagesHy, false},
    {"ka", l10n::messagesKa, false},
    {"kk", l10n::messagesKk, false},
    {"ko", l10n::messagesKo, false},
    {"ru", l10n::messagesRu, false},
    {"th", l10n::messagesTh, false},
}};

// The comparison is exact and case-sensitive, so a locale name such as "ru_RU" must go through
// languageCode first. Returns -1 for an unknown code; callers test for it before using the index.
int languageIndex(const QString &code) {
  for (std::size_t i = 0; i < kLanguages.size(); ++i) {
    if (code == QLatin1String(kLanguages[i].code)) return int(i);
  }
  return -1;
}

// Null means that no language has been chosen yet. The pointer owns nothing: CatalogueFactory
// keeps the catalogues.
std::atomic<const AppLocalizations *> current{nullptr};

[[noreturn]] void failUnsupported(const QString &identifier) {
  throw StateError(
      QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". "
                     "This points to a fault in how the message catalogue was generated: please "
                     "report it with an example that reproduces it and the generator's "
                     "configuration.")
          .arg(identifier));
}

}  // namespace

// Builds the eleven catalogues once, English first since it fills any gap.
struct CatalogueFactory {
  static const AppLocalizations &get(int index) {
    // A function-local static is initialised once even when several threads arrive together; the
    // others wait until all the catalogues are ready.
    static const Catalogues all;
    return *all.catalogues[std::size_t(index)];
  }

 private:
  struct Catalogues {
    // Each catalogue keeps a reference to its element here, so this array must stay in place and
    // outlive them. Declared first, it is destroyed last.
    std::array<l10n::CatalogueTexts, 11> texts;
    std::array<std::unique_ptr<AppLocalizations>, 11> catalogues;
    Catalogues() {
      const int en = languageIndex(QStringLiteral("en"));
      // The other tables take this element as their fallback, so it must be complete before the
      // loop. English itself has none.
      texts[std::size_t(en)] = l10n::buildCatalogueTexts(kLanguages[std::size_t(en)].table(), nullptr);
      for (std::size_t i = 0; i < kLanguages.size(); ++i) {
        if (int(i) != en) texts[i] = l10n::buildCatalogueTexts(kLanguages[i].table(), &texts[std::size_t(en)]);
        // The constructor is private and open to this struct as a friend; std::make_unique could
        // not call it.
        catalogues[i].reset(new AppLocalizations(QLatin1String(kLanguages[i].code), texts[i]));
      }
    }
  };
};

const char *appMessageName(AppMessage key) {
#define FRAMBO_NAME_OF_TEXT(name) #name,
#define FRAMBO_NAME_OF_MESSAGE(name, type, arg) #name,
  // The lists are expanded in the same order as in AppMessage, fixed texts first, so a key's
  // number is the index of its name.
  static const char *const names[] = {FRAMBO_APP_TEXTS(FRAMBO_NAME_OF_TEXT)
                                          FRAMBO_APP_MESSAGES_WITH_ARGUMENT(FRAMBO_NAME_OF_MESSAGE)};
#undef FRAMBO_NAME_OF_TEXT
#undef FRAMBO_NAME_OF_MESSAGE
  static_assert(std::size(names) == std::size_t(kAppMessageCount));
  const int k = static_cast<int>(key);
  // AppMessage::count_ and values cast from outside the enum give "?" instead of reading past the
  // array.
  return k >= 0 && k < kAppMessageCount ? names[k] : "?";
}

AppLocalizations::AppLocalizations(QString localeName, const l10n::CatalogueTexts &texts)
    : localeName_(std::move(localeName)), texts_(texts) {}

const QStringList &AppLocalizations::supportedLanguages() {
  static const QStringList codes = [] {
    QStringList list;
    for (const Language &language : kLanguages) list << QLatin1String(language.code);
    return list;
  }();
  return codes;
}

QString AppLocalizations::languageCode(const QString &localeName) {
  QString code = localeName.trimmed();
  const auto end = std::find_if(code.begin(), code.end(), [](QChar c) {
    return c == u'-' || c == u'_' || c == u'.' || c == u'@';
  });
  // Cuts at the first separator: " ru_RU.UTF-8 " becomes "ru" and "iw-IL" becomes "he" below.
  // Without a separator the whole name stays.
  code.truncate(end - code.begin());
  code = code.toLower();
  // The only deprecated code that reaches the supported list.
  if (code == u"iw") return QStringLiteral("he");
  return code;
}

bool AppLocalizations::isSupported(const QString &localeName) {
  return languageIndex(languageCode(localeName)) >= 0;
}

const AppLocalizations &AppLocalizations::forLocale(const QString &localeName) {
  const int index = languageIndex(languageCode(localeName));
  if (index < 0) failUnsupported(localeName);
  return CatalogueFactory::get(index);
}

const AppLocalizations &lookupAppLocalizations(const QLocale &locale) {
  const int index = languageIndex(AppLocalizations::languageCode(QLocale::languageToCode(locale.language())));
  if (index < 0) failUnsupported(locale.name());
  return CatalogueFactory::get(index);
}

const AppLocalizations &AppLocalizations::of() {
  if (const AppLocalizations *catalogue = current.load(std::memory_order_acquire)) return *catalogue;
  // This cannot throw for an unsupported language, since resolveAppLanguage returns a supported
  // code or "en".
  const AppLocalizations &chosen = forLocale(resolveAppLanguage(std::nullopt, systemPreferredLanguages()));
  const AppLocalizations *expected = nullptr;
  // Another thread may have chosen first; its choice stands.
  current.compare_exchange_strong(expected, &chosen, std::memory_order_acq_rel);
  // Loaded again because after a lost exchange the current catalogue may differ from the one
  // chosen here.
  return *current.load(std::memory_order_acquire);
}

void AppLocalizations::setCurrent(const AppLocalizations &catalogue) {
  current.store(&catalogue, std::memory_order_release);
}

bool AppLocalizations::isRightToLeft() const {
  // The index is valid without a check: localeName_ comes straight from a kLanguages row.
  return kLanguages[std::size_t(languageIndex(localeName_))].rightToLeft;
}

QString AppLocalizations::text(AppMessage key) const {
  const auto k = std::size_t(key);
  // A fixed text, or a message that ends with its slot, is returned without building a new string.
  return texts_.after[k].isEmpty() ? texts_.before[k] : texts_.before[k] + texts_.after[k];
}

QString AppLocalizations::text(AppMessage key, const QString &argument) const {
  const auto k = std::size_t(key);
  // A table text "Version {} is ready" is held as "Version " and " is ready", so the argument
  // "2.1" gives "Version 2.1 is ready". Braces inside the argument stay as they are.
  return texts_.before[k] + argument + texts_.after[k];
}

}  // namespace frambo
