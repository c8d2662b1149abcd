#include "toolkit/png/png_rows.h"

#include <QRgb>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace frambo::png {

namespace {

enum Filter : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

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

inline int magnitude(int filtered) { return std::abs(int(std::int8_t(filtered))); }

inline int paethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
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

void filterRow(const std::uint8_t *prev, const std::uint8_t *cur, std::size_t n, int bpp,
               std::uint8_t *out) {
  // Screenshots repeat rows a lot (flat areas): Up is then all zeros, which
  // no filter can beat.
  if (std::memcmp(prev, cur, n) == 0) {
    out[0] = Up;
    std::memset(out + 1, 0, n);
    return;
  }

  const std::size_t lead = std::min<std::size_t>(bpp, n);
  unsigned sums[5] = {0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < lead; ++i) {
    const int x = cur[i], b = prev[i];
    sums[None] += magnitude(x);
    sums[Sub] += magnitude(x);
    sums[Up] += magnitude(x - b);
    sums[Average] += magnitude(x - (b >> 1));
    sums[Paeth] += magnitude(x - b);
  }
  unsigned none = 0, sub = 0, up = 0, avg = 0, paeth = 0;
  for (std::size_t i = lead; i < n; ++i) {
    const int x = cur[i], a = cur[i - bpp], b = prev[i], c = prev[i - bpp];
    none += magnitude(x);
    sub += magnitude(x - a);
    up += magnitude(x - b);
    avg += magnitude(x - ((a + b) >> 1));
    paeth += magnitude(x - paethPredictor(a, b, c));
  }
  sums[None] += none;
  sums[Sub] += sub;
  sums[Up] += up;
  sums[Average] += avg;
  sums[Paeth] += paeth;

  int best = None;
  for (int f = Sub; f <= Paeth; ++f)
    if (sums[f] < sums[best]) best = f;

  out[0] = std::uint8_t(best);
  std::uint8_t *o = out + 1;
  switch (best) {
    case None:
      std::memcpy(o, cur, n);
      break;
    case Sub:
      for (std::size_t i = 0; i < lead; ++i) o[i] = cur[i];
      for (std::size_t i = lead; i < n; ++i) o[i] = std::uint8_t(cur[i] - cur[i - bpp]);
      break;
    case Up:
      for (std::size_t i = 0; i < n; ++i) o[i] = std::uint8_t(cur[i] - prev[i]);
      break;
    case Average:
      for (std::size_t i = 0; i < lead; ++i) o[i] = std::uint8_t(cur[i] - (prev[i] >> 1));
      for (std::size_t i = lead; i < n; ++i)
        o[i] = std::uint8_t(cur[i] - ((cur[i - bpp] + prev[i]) >> 1));
      break;
    default:
      for (std::size_t i = 0; i < lead; ++i) o[i] = std::uint8_t(cur[i] - prev[i]);
      for (std::size_t i = lead; i < n; ++i)
        o[i] = std::uint8_t(cur[i] - paethPredictor(cur[i - bpp], prev[i], prev[i - bpp]));
      break;
  }
}

}  // namespace frambo::png
