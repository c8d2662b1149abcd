#include "toolkit/png/png_rows.h"

#include <QRgb>
#include <array>

namespace frambo::png {

namespace {

// unpremultiplyTable()[a * 256 + c]: the straight value s for which Qt's own
// premultiplication (qPremultiply, also used when its decoder hands out
// ARGB32_Premultiplied) gives back c at alpha a. Taking the inverse from Qt's
// rounding rather than computing c * 255 / a is what makes a decoded file
// equal the encoded image pixel for pixel.
const std::array<std::uint8_t, 256 * 256> &unpremultiplyTable() {
  static const auto table = [] {
    std::array<std::uint8_t, 256 * 256> t{};
    for (int a = 1; a < 256; ++a) {
      std::array<int, 256> low, high;
      low.fill(-1);
      for (int s = 0; s < 256; ++s) {
        const int c = qRed(qPremultiply(qRgba(s, 0, 0, a)));
        if (low[c] < 0) low[c] = s;
        high[c] = s;
      }
      // A premultiplied channel above its alpha is not a valid pixel: it
      // saturates, the nearest representable colour.
      int last = 255;
      for (int c = 255; c >= 0; --c) {
        if (low[c] >= 0) last = (low[c] + high[c]) / 2;
        t[a * 256 + c] = std::uint8_t(c > a ? 255 : last);
      }
    }
    return t;
  }();
  return table;
}

}  // namespace

RowSource::RowSource(const QImage &image, bool withAlpha)
    : image_(image),
      width_(image.width()),
      withAlpha_(withAlpha),
      premultiplied_(image.format() == QImage::Format_ARGB32_Premultiplied) {
  if (withAlpha_ && premultiplied_) unpremultiplyTable();
}

void RowSource::read(int y, std::uint8_t *out) const {
  const auto *px = reinterpret_cast<const QRgb *>(image_.constScanLine(y));
  if (!withAlpha_) {
    for (int x = 0; x < width_; ++x, out += 3) {
      const QRgb p = px[x];
      out[0] = std::uint8_t(p >> 16);
      out[1] = std::uint8_t(p >> 8);
      out[2] = std::uint8_t(p);
    }
    return;
  }
  if (!premultiplied_) {
    for (int x = 0; x < width_; ++x, out += 4) {
      const QRgb p = px[x];
      out[0] = std::uint8_t(p >> 16);
      out[1] = std::uint8_t(p >> 8);
      out[2] = std::uint8_t(p);
      out[3] = std::uint8_t(p >> 24);
    }
    return;
  }
  const std::uint8_t *table = unpremultiplyTable().data();
  for (int x = 0; x < width_; ++x, out += 4) {
    const QRgb p = px[x];
    const unsigned a = p >> 24;
    if (a == 255) {
      out[0] = std::uint8_t(p >> 16);
      out[1] = std::uint8_t(p >> 8);
      out[2] = std::uint8_t(p);
      out[3] = 255;
    } else {
      const std::uint8_t *row = table + a * 256;
      out[0] = row[(p >> 16) & 0xff];
      out[1] = row[(p >> 8) & 0xff];
      out[2] = row[p & 0xff];
      out[3] = std::uint8_t(a);
    }
  }
}

bool rowsAreOpaque(const QImage &image, int first, int last) {
  const int width = image.width();
  for (int y = first; y < last; ++y) {
    const auto *px = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    QRgb all = 0xff000000u;
    for (int x = 0; x < width; ++x) all &= px[x];
    if ((all >> 24) != 0xff) return false;
  }
  return true;
}

}  // namespace frambo::png
