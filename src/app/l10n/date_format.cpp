#include "app/l10n/date_format.h"

#include <QLocale>
#include <array>

namespace frambo {

namespace {

struct Pattern {
  const char *code;
  const char *format;  // QLocale::toString's letters; quoted parts stay as they are
};

// The long year-month-day forms of the common locale data, per language;
// Qt has no skeletons, so they are spelled out here.
constexpr std::array<Pattern, 11> kPatterns{{
    {"en", "MMMM d, yyyy"},
    {"ru", "d MMMM yyyy 'г'."},
    {"kk", "yyyy 'ж'. d MMMM"},
    {"hy", "d MMMM, yyyy 'թ'."},
    {"ka", "d MMMM, yyyy"},
    {"el", "d MMMM yyyy"},
    {"he", "d בMMMM yyyy"},
    {"ar", "d MMMM yyyy"},
    {"fa", "d MMMM yyyy"},
    {"th", "d MMMM 'ค.ศ.' yyyy"},
    {"ko", "yyyy년 MMMM d일"},
}};

}  // namespace

QString formatYearMonthDay(QDate date, const QString &languageCode) {
  const Pattern *pattern = &kPatterns[0];
  for (const Pattern &p : kPatterns) {
    if (languageCode == QLatin1String(p.code)) pattern = &p;
  }
  // The month names come in the form that stands beside a day (Russian
  // "марта", not "март").
  return QLocale(QString::fromLatin1(pattern->code)).toString(date, QString::fromUtf8(pattern->format));
}

}  // namespace frambo
