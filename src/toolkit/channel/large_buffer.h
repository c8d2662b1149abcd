#pragma once

#include <QByteArray>

namespace frambo {

// A buffer of `size` bytes, not cleared, for a screen frame and its
// likes. From 8 MiB up it asks for huge pages: a fresh 5K frame otherwise
// costs some 14,000 page faults on first touch, which take longer than the
// copy that fills it.
QByteArray largeBuffer(qsizetype size);

}  // namespace frambo
