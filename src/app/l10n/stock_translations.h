#pragma once

// Texts of Qt's own standard controls (dialog buttons, the edit menu of text
// fields) in the current language. Qt ships translations for some of the
// eleven languages; for the others a small table of ours serves.

#include <QString>
#include <QTranslator>

namespace frambo {

// Our table for the languages Qt ships no translation of its controls for.
class OwnStockTranslator : public QTranslator {
 public:
  // False when the table has no column for the language.
  static bool covers(const QString &languageCode);
  explicit OwnStockTranslator(const QString &languageCode);

  QString translate(const char *context, const char *sourceText, const char *disambiguation,
                    int n) const override;
  bool isEmpty() const override { return column_ < 0; }

 private:
  QString languageCode_;
  int column_;
};

class StockTranslations {
 public:
  // Replaces the translator installed before: Qt's own file when it exists,
  // else ours; English needs none.
  static void install(const QString &languageCode);
  static QString installedLanguage();
  // Whether the installed translator is Qt's own file rather than our table.
  static bool usesQtFile();
};

}  // namespace frambo
