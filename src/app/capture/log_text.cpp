/*
 * Appends ".0" only when the text has neither a point nor an exponent: 2 becomes "2.0".
 */
#include "app/capture/log_text.h"

#include <QLocale>

namespace frambo {

QString scaleLogText(double scale) {
  QString text = QString::number(scale, 'g', QLocale::FloatingPointShortest);
  if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
  return text;
}

}  // namespace frambo
