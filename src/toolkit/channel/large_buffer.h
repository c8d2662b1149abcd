#pragma once

#include <QByteArray>

namespace frambo {

// A buffer of `size` bytes, not cleared, for a screen frame and its likes,
// placed so that the byte at `alignedOffset` starts a 64-byte line: pixel
// rows handed out from inside a message must be aligned for QImage. From
// 8 MiB up it asks for huge pages: a fresh 5K frame otherwise costs some
// 14,000 page faults on first touch, which take longer than the copy that
// fills it.
QByteArray largeBuffer(qsizetype size, qsizetype alignedOffset = 0);

}  // namespace frambo
