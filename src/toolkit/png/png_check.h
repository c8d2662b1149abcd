#pragma once

#include <QByteArray>

namespace frambo {

// Whether the bytes are one whole PNG file: the signature, IHDR first with a
// non-zero size, at least one IDAT, IEND last and exactly at the end, and
// every chunk's length within the file and its CRC right. A truncated or
// altered file fails; checking costs a pass over the bytes, not a decode.
bool isWholePng(const QByteArray &bytes);

}  // namespace frambo
