#pragma once

#include <QDate>
#include <QString>

namespace frambo {

// The day with the full month name and the year, in the order and with the
// digits of the language ("March 7, 2025", "7 марта 2025 г.", "٧ مارس ٢٠٢٥").
// An unsupported language gets the English form.
QString formatYearMonthDay(QDate date, const QString &languageCode);

}  // namespace frambo
