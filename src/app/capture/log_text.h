#pragma once

#include <QString>

namespace frambo {

// A display scale in a log line: the shortest text that reads back as the
// same number, with at least one fractional digit ("2.0", and a 4/3 display
// as "1.3333333333333333").
QString scaleLogText(double scale);

}  // namespace frambo
