// Choosing the language, looking up its catalogue, and installing it with
// Qt's texts for its own controls and the reading direction.
#include "app/l10n/app_locale.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/stock_translations.h"
#include "toolkit/core/errors.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace frambo {
namespace {

// List equality checks order as well as content, so a new language must go in at its alphabetical
// place here too. The loop then asks that each code leads to a catalogue bearing that same code,
// which catches a table entry wired to another language's texts.
TEST(LocalizationLookup, SupportedLanguagesInTheirOrder) {
  EXPECT_EQ(AppLocalizations::supportedLanguages(),
            QStringList({"ar", "el", "en", "fa", "he", "hy", "ka", "kk", "ko", "ru", "th"}));
  for (const QString &code : AppLocalizations::supportedLanguages()) {
    EXPECT_EQ(AppLocalizations::forLocale(code).localeName(), code);
  }
}

// The code is what stands before the first separator, be it an underscore, hyphen, dot or at sign,
// trimmed and in lower case: " ko_KR " gives "ko" and "EN_us.UTF-8" gives "en". The older Hebrew
// code "iw" becomes "he", while "in" passes through unchanged, and an empty name stays empty.
TEST(LocalizationLookup, LanguageCodeOfLocaleNames) {
  const std::pair<const char *, const char *> cases[] = {
      {"ru", "ru"},       {"ru_RU", "ru"},    {"en-GB", "en"},       {"EN_us.UTF-8", "en"},
      {"iw", "he"},       {"iw_IL", "he"},    {"iw-IL", "he"},       {"sr@latin", "sr"},
      {"pt-BR", "pt"},    {" ko_KR ", "ko"},  {"in", "in"},          {"", ""},
  };
  for (const auto &[name, code] : cases) {
    EXPECT_EQ(AppLocalizations::languageCode(QString::fromUtf8(name)), QString::fromUtf8(code)) << name;
  }
  // Support is judged by the language alone, so a region neither helps nor hurts: "zh_CN" fails as
  // "zh" does, and below "he_IL" passes through "he". "C" and the empty name count as unsupported
  // rather than as English.
  for (const char *name : {"tr", "de", "zh", "zh_CN", "pt_BR", "C", ""}) {
    EXPECT_FALSE(AppLocalizations::isSupported(QLatin1String(name))) << name;
  }
  for (const char *name : {"he_IL", "iw", "th_TH", "kk-KZ", "hy_AM", "ka"}) {
    EXPECT_TRUE(AppLocalizations::isSupported(QLatin1String(name))) << name;
  }
}

// The addresses are compared, not just the texts: a regional name must give the very object its
// language gives, not a copy.
TEST(LocalizationLookup, ALocaleWithRegionIsServedByItsLanguage) {
  EXPECT_EQ(&AppLocalizations::forLocale(QStringLiteral("en_GB")), &AppLocalizations::forLocale(QStringLiteral("en")));
  const AppLocalizations &hebrew = AppLocalizations::forLocale(QStringLiteral("iw_IL"));
  EXPECT_EQ(hebrew.localeName(), QStringLiteral("he"));
  EXPECT_EQ(hebrew.trayQuit(), AppLocalizations::forLocale(QStringLiteral("he")).trayQuit());
  EXPECT_EQ(lookupAppLocalizations(QLocale(QLocale::Hebrew, QLocale::Israel)).localeName(), QStringLiteral("he"));
  EXPECT_EQ(lookupAppLocalizations(QLocale(QLocale::Korean)).localeName(), QStringLiteral("ko"));
}

// Asking for a catalogue directly has no fallback to English, unlike the choice made by
// resolveAppLanguage. The error quotes the locale as it was asked for, so the QLocale overload
// reports "de_DE" with its region and not "de". Only the start of the message is compared, which
// leaves its remaining words free to change.
TEST(LocalizationLookup, AnUnsupportedLanguageIsAnErrorNamingTheLocale) {
  const QString prefix = QStringLiteral("AppLocalizations.delegate failed to load unsupported locale ");
  try {
    AppLocalizations::forLocale(QStringLiteral("de"));
    FAIL() << "no error for de";
  } catch (const StateError &error) {
    EXPECT_TRUE(error.message().startsWith(prefix + QStringLiteral("\"de\".")));
  }
  try {
    lookupAppLocalizations(QLocale(QLocale::German, QLocale::Germany));
    FAIL() << "no error for de_DE";
  } catch (const StateError &error) {
    EXPECT_TRUE(error.message().startsWith(prefix + QStringLiteral("\"de_DE\".")));
  }
}

// A stored code decides alone when there is one, and the preferred list is then not consulted:
// stored "de" with "ru-RU" gives "en", not "ru". An empty stored string counts as none, so "ko-KR"
// wins there. Otherwise the first supported entry of the list is taken, as "pt-BR", "th-TH" gives
// "th", and English serves when nothing matches.
TEST(LocalizationLookup, ChoosingTheLanguage) {
  struct Case {
    std::optional<QString> stored;
    QStringList preferred;
    const char *expected;
  };
  const Case cases[] = {
      {std::nullopt, {"de-DE", "en-US"}, "en"},
      {std::nullopt, {"de", "fr"}, "en"},
      {std::nullopt, {}, "en"},
      {QStringLiteral("ru"), {"en-US"}, "ru"},
      {std::nullopt, {"en-US"}, "en"},
      {QStringLiteral("de"), {"ru-RU"}, "en"},
      {QString(), {"ko-KR"}, "ko"},
      {std::nullopt, {"iw-IL", "en"}, "he"},
      {std::nullopt, {"en-GB"}, "en"},
      {std::nullopt, {"pt-BR", "th-TH"}, "th"},
      {std::nullopt, {"de-DE", "ar-EG"}, "ar"},
      {QStringLiteral("ar"), {"de-DE"}, "ar"},
      {std::nullopt, {"pt-BR"}, "en"},
      {std::nullopt, {"C"}, "en"},  // LANG=C.UTF-8, as in many containers
  };
  for (const Case &c : cases) {
    EXPECT_EQ(resolveAppLanguage(c.stored, c.preferred), QLatin1String(c.expected))
        << c.stored.value_or(u"(none)"_qs).toStdString() << " " << c.preferred.join(u',').toStdString();
  }
}

// Installing changes state of the whole process: the current catalogue, the translations of Qt's
// controls and the layout direction. English is put back after each test so that none depends on
// which ran before it.
class LocalizationInstall : public ::testing::Test {
 protected:
  void TearDown() override { installAppLocalizations(QStringLiteral("en"), {}); }
};

TEST_F(LocalizationInstall, MakesTheChosenCatalogueCurrentAndSetsTheDirection) {
  // The stored "ru" must win over the system's "en-US". The returned reference is the current
  // catalogue itself, which the address comparison with of() confirms.
  const AppLocalizations &ru = installAppLocalizations(QStringLiteral("ru"), {"en-US"});
  EXPECT_EQ(ru.localeName(), QStringLiteral("ru"));
  EXPECT_EQ(&AppLocalizations::of(), &ru);
  EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);

  // Removing the stored code lets the system languages decide again.
  EXPECT_EQ(installAppLocalizations(std::nullopt, {"en-US"}).localeName(), QStringLiteral("en"));
  EXPECT_EQ(AppLocalizations::of().localeName(), QStringLiteral("en"));

  for (const char *code : {"ar", "fa", "he"}) {
    installAppLocalizations(QLatin1String(code), {});
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::RightToLeft) << code;
    EXPECT_TRUE(AppLocalizations::of().isRightToLeft());
  }
  // Coming from Hebrew, the last language of the loop, this shows that an install also sets the
  // direction back and does not merely switch it to right-to-left.
  installAppLocalizations(QStringLiteral("th"), {});
  EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
}

TEST_F(LocalizationInstall, QtControlsSpeakTheLanguage) {
  // These are lambdas because the text has to be looked up anew after each install; a stored
  // string would keep the earlier language.
  const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
  const auto selectAll = [] { return QCoreApplication::translate("QLineEdit", "Select All"); };

  // Languages Qt ships translations for use its own file.
  installAppLocalizations(QStringLiteral("ru"), {});
  EXPECT_TRUE(StockTranslations::usesQtFile());
  EXPECT_EQ(cancel(), QStringLiteral("Отмена"));

  // For the others our table serves, and only for the controls' contexts.
  installAppLocalizations(QStringLiteral("kk"), {});
  EXPECT_FALSE(StockTranslations::usesQtFile());
  EXPECT_EQ(cancel(), QStringLiteral("Бас тарту"));
  EXPECT_EQ(selectAll(), QStringLiteral("Барлығын таңдау"));
  // Qt returns the source text when no translator knows the context, so an untouched "Cancel"
  // shows that the table leaves the program's other contexts alone.
  EXPECT_EQ(QCoreApplication::translate("SomethingElse", "Cancel"), QStringLiteral("Cancel"));

  installAppLocalizations(QStringLiteral("th"), {});
  // The ampersand marks the keyboard mnemonic and has to survive translation.
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&ใช่"));

  // English shows the source texts again only if the Thai translator is gone; one left installed
  // would still answer for "Cancel".
  installAppLocalizations(QStringLiteral("en"), {});
  EXPECT_EQ(cancel(), QStringLiteral("Cancel"));
  EXPECT_EQ(selectAll(), QStringLiteral("Select All"));
}

// The translator is asked directly, without being installed, so neither Qt's own files nor the
// application's state can supply an answer.
TEST(OwnStockTranslator, CoversTheLanguagesQtLacks) {
  for (const char *code : {"el", "hy", "ka", "kk", "th"}) {
    const OwnStockTranslator translator{QLatin1String(code)};
    EXPECT_FALSE(translator.isEmpty()) << code;
    for (const char *source : {"OK", "Cancel", "&Copy", "&Paste", "Cu&t", "Select All", "Delete", "&Undo"}) {
      const QString text = translator.translate("QWidgetTextControl", source, nullptr, -1);
      EXPECT_FALSE(text.isEmpty()) << code << " " << source;
    }
    // The result has to be null, not merely empty: Qt takes a null string as "no translation" and
    // goes on to the next translator or the source text.
    EXPECT_TRUE(translator.translate("QPlatformTheme", "Not a stock text", nullptr, -1).isNull());
  }
  // Russian is served by Qt's file, so the own table holds nothing for it.
  EXPECT_TRUE(OwnStockTranslator{QStringLiteral("ru")}.isEmpty());
}

}  // namespace
}  // namespace frambo
