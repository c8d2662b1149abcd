#pragma once

#include <QByteArrayView>
#include <QRect>
#include <QString>
#include <optional>

namespace frambo {

// What decodePngRect needs to know of a PNG before it decodes it.
struct PngInfo {
  int width = 0;
  int height = 0;
  // 8-bit RGB or RGBA, not interlaced: the kinds a desktop writes its
  // screenshots in, and the only ones decodePngRect reads.
  bool direct = false;
};

// The header of a PNG file; none when it is no PNG.
std::optional<PngInfo> pngInfo(QByteArrayView file);

// Decodes the part `source` (inside the image) of a PNG whose pngInfo is
// direct straight into `out`, as opaque BGRA rows `stride` bytes apart,
// while it inflates: no decoded image of the whole file is ever made, so
// a crop costs no copy. Qt's reader takes three times as long for a 4K
// screenshot (zlib's inflate, libpng's row handling and a conversion
// pass). False with `why` for a damaged file or another kind of PNG.
bool decodePngRect(QByteArrayView file, const QRect &source, uchar *out, qsizetype stride, QString *why);

}  // namespace frambo
