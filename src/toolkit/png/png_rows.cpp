#include "toolkit/png/png_rows.h"

#include <QRgb>
#include <array>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define FRAMBO_PNG_X86 1
#endif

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

#if defined(FRAMBO_PNG_X86)
// Eight pixels a step (Qt's 32-bit pixels are B, G, R, A in memory). Each
// returns the first pixel not done; at most 8 bytes past the samples of the
// pixels done are written, within the row while pixels remain. *alphas is
// the AND of the pixels done, so that the opacity check costs no pass of
// its own.
__attribute__((target("avx2"))) int readRgbAvx2(const QRgb *px, int width, std::uint8_t *out, QRgb *alphas) {
  const __m256i toRgb = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                                         2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i packLanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  const __m256i alpha = _mm256_set1_epi32(int(0xff000000u));
  __m256i all = alpha;
  int x = 0;
  // The 32-byte store covers 24 samples and 8 bytes of the next pixels.
  for (; x + 11 <= width; x += 8, out += 24) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(px + x));
    all = _mm256_and_si256(all, v);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out),
                        _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, toRgb), packLanes));
  }
  if (!_mm256_testc_si256(all, alpha)) *alphas = 0;
  return x;
}

__attribute__((target("avx2"))) inline __m256i toRgba(__m256i v) {
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15,  //
                                         2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
  return _mm256_shuffle_epi8(v, order);
}

// Straight alpha; with premultiplied pixels only runs of opaque ones, which
// need no unpremultiplying.
__attribute__((target("avx2"))) int readRgbaAvx2(const QRgb *px, int width, bool opaqueOnly,
                                                 std::uint8_t *out) {
  const __m256i alpha = _mm256_set1_epi32(int(0xff000000u));
  int x = 0;
  for (; x + 8 <= width; x += 8, out += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(px + x));
    if (opaqueOnly && !_mm256_testc_si256(v, alpha)) break;
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), toRgba(v));
  }
  return x;
}

// Whether pixels [0, done) all have alpha 255, 32 a step; the caller looks
// at the rest. Reading a 5K screen with a scalar loop took a tenth of the
// encoder's time.
__attribute__((target("avx2"))) bool opaqueAvx2(const QRgb *px, int width, int *done) {
  const __m256i alpha = _mm256_set1_epi32(int(0xff000000u));
  int x = 0;
  for (; x + 32 <= width; x += 32) {
    const auto *v = reinterpret_cast<const __m256i *>(px + x);
    const __m256i all = _mm256_and_si256(_mm256_and_si256(_mm256_loadu_si256(v), _mm256_loadu_si256(v + 1)),
                                         _mm256_and_si256(_mm256_loadu_si256(v + 2), _mm256_loadu_si256(v + 3)));
    if (!_mm256_testc_si256(all, alpha)) return false;
  }
  *done = x;
  return true;
}

const bool hasAvx2 = __builtin_cpu_supports("avx2");
#endif

}  // namespace

RowSource::RowSource(const QImage &image, bool withAlpha)
    : image_(image),
      width_(image.width()),
      withAlpha_(withAlpha),
      premultiplied_(image.format() == QImage::Format_ARGB32_Premultiplied),
      opaqueFormat_(image.format() == QImage::Format_RGB32) {
  if (withAlpha_ && premultiplied_) unpremultiplyTable();
}

bool RowSource::read(int y, std::uint8_t *out) const {
  const auto *px = reinterpret_cast<const QRgb *>(image_.constScanLine(y));
  int x = 0;
  if (!withAlpha_) {
    QRgb alphas = opaqueFormat_ ? 0xff000000u : 0xffffffffu;
#if defined(FRAMBO_PNG_X86)
    if (hasAvx2) x = readRgbAvx2(px, width_, out, &alphas);
    out += 3 * x;
#endif
    for (; x < width_; ++x, out += 3) {
      const QRgb p = px[x];
      alphas &= p;
      out[0] = std::uint8_t(p >> 16);
      out[1] = std::uint8_t(p >> 8);
      out[2] = std::uint8_t(p);
    }
    // RGB32's alpha byte is undefined (always opaque).
    return opaqueFormat_ || (alphas >> 24) == 0xff;
  }
#if defined(FRAMBO_PNG_X86)
  if (hasAvx2 && !premultiplied_) {
    x = readRgbaAvx2(px, width_, false, out);
    out += 4 * x;
  }
#endif
  if (!premultiplied_) {
    for (; x < width_; ++x, out += 4) {
      const QRgb p = px[x];
      out[0] = std::uint8_t(p >> 16);
      out[1] = std::uint8_t(p >> 8);
      out[2] = std::uint8_t(p);
      out[3] = std::uint8_t(p >> 24);
    }
    return true;
  }
  const std::uint8_t *table = unpremultiplyTable().data();
  // Runs of opaque pixels go eight at a time; after one that is not, the
  // next eight are looked up one by one.
  for (int scalarEnd = 0; x < width_; ++x, out += 4) {
#if defined(FRAMBO_PNG_X86)
    if (hasAvx2 && x >= scalarEnd) {
      const int done = readRgbaAvx2(px + x, width_ - x, true, out);
      x += done;
      out += 4 * done;
      scalarEnd = x + 8;
      if (x == width_) break;
    }
#endif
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
  return true;
}

bool rowsAreOpaque(const QImage &image, int first, int last) {
  const int width = image.width();
  for (int y = first; y < last; ++y) {
    const auto *px = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    int x = 0;
#if defined(FRAMBO_PNG_X86)
    if (hasAvx2 && !opaqueAvx2(px, width, &x)) return false;
#endif
    QRgb all = 0xff000000u;
    for (; x < width; ++x) all &= px[x];
    if ((all >> 24) != 0xff) return false;
  }
  return true;
}

}  // namespace frambo::png
