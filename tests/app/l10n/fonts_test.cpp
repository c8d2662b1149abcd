// Every character of every language's texts has a font on this machine, so
// no message shows as empty boxes (the fonts come from scripts/install-deps).
#include "app/l10n/app_localizations.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <gtest/gtest.h>

namespace frambo {
namespace {

// Characters that lay out without a glyph of their own.
bool needsNoGlyph(char32_t c) {
  return c == 0x200C || c == 0x200E || c == 0x200F || c == u' ' || c == 0;
}

TEST(Fonts, EveryCharacterOfEveryLanguageHasAGlyph) {
  const QStringList families = QFontDatabase::families();
  ASSERT_FALSE(families.isEmpty());
  QList<QFontMetrics> metrics;
  for (const QString &family : families) metrics.append(QFontMetrics(QFont(family)));

  QHash<char32_t, bool> known;
  for (const QString &code : AppLocalizations::supportedLanguages()) {
    const AppLocalizations &l = AppLocalizations::forLocale(code);
    QStringList missing;
    for (int k = 0; k < kAppMessageCount; ++k) {
      const auto key = static_cast<AppMessage>(k);
      const QString text = takesArgument(key) ? l.text(key, QString()) : l.text(key);
      for (char32_t c : text.toUcs4()) {
        if (needsNoGlyph(c)) continue;
        auto found = known.find(c);
        if (found == known.end()) {
          const bool has = std::any_of(metrics.cbegin(), metrics.cend(),
                                       [c](const QFontMetrics &m) { return m.inFontUcs4(uint(c)); });
          found = known.insert(c, has);
        }
        if (!found.value()) missing << QString::number(uint(c), 16);
      }
    }
    missing.removeDuplicates();
    EXPECT_TRUE(missing.isEmpty()) << code.toStdString() << " lacks U+" << missing.join(u' ').toStdString();
  }
}

}  // namespace
}  // namespace frambo
