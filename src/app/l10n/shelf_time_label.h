#pragma once

#include <QDateTime>
#include <QString>

namespace frambo {

// A shelf entry's creation time in the language's own forms for an
// abbreviated month with the day, then the 24-hour time.
QString shelfTimeLabel(const QDateTime &time, const QString &localeName);

}  // namespace frambo
