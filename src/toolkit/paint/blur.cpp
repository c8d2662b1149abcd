#include "toolkit/paint/blur.h"

#include "toolkit/core/vector_loop.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace frambo {

namespace {

// Box widths whose three passes have the variance of the Gaussian: the
// first passes are a little narrower than the ideal width, the last ones a
// little wider, all odd so that the box stays centred.
std::array<int, 3> boxWidths(double sigma) {
  const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int lower = int(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  const int upper = lower + 2;
  const double m = (12 * sigma * sigma - 3 * lower * lower - 12 * lower - 9) / (-4.0 * lower - 4);
  const int narrow = int(std::lround(m));
  std::array<int, 3> out{};
  for (int i = 0; i < 3; ++i) out[i] = i < narrow ? lower : upper;
  return out;
}

// The byte loops of the vertical pass (FRAMBO_VECTOR_LOOP: see its header).
FRAMBO_VECTOR_LOOP void addBytes(std::uint32_t *__restrict sum, const std::uint8_t *__restrict row, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) sum[i] += row[i];
}

FRAMBO_VECTOR_LOOP void subtractBytes(std::uint32_t *__restrict sum, const std::uint8_t *__restrict row, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) sum[i] -= row[i];
}

// (sum + half) / width for sums below 2^20: a float estimate is within one
// of the quotient, and one integer step corrects it; all in 32-bit lanes.
FRAMBO_VECTOR_LOOP void divideToBytes(const std::uint32_t *__restrict sum, std::uint8_t *__restrict out, std::size_t n,
                                      std::uint32_t half, std::uint32_t width) {
  const float inverse = 1.0f / float(width);
  const auto d = std::int32_t(width);
  for (std::size_t i = 0; i < n; ++i) {
    const auto v = std::int32_t(sum[i] + half);
    std::int32_t q = std::int32_t(float(v) * inverse);
    const std::int32_t rest = v - q * d;
    q += (rest >= d) - (rest < 0);
    out[i] = std::uint8_t(q);
  }
}

// Rounded division by a box width w, as (sum + w / 2) / w. The sums of a
// window stay below 255 x w + w / 2, so for boxes narrower than 4096 they
// fit the fast path's 2^20; wider ones divide plainly.
struct BoxDivider {
  explicit BoxDivider(int width) : width(std::uint32_t(width)), half(std::uint32_t(width / 2)) {}
  // Every sum of a row to its byte.
  void toBytes(const std::uint32_t *sums, std::uint8_t *out, std::size_t n) const {
    if (width < 4096) {
      divideToBytes(sums, out, n, half, width);
    } else {
      for (std::size_t i = 0; i < n; ++i) out[i] = std::uint8_t((sums[i] + half) / width);
    }
  }
  std::uint32_t width, half;
};

// `src` (w x h pixels, `srcStride` apart) turned into `dst` (h x w), in
// tiles so that both sides stay in cache.
void transpose(const std::uint32_t *src, int w, int h, int srcStride, std::uint32_t *dst, int dstStride) {
  constexpr int kTile = 32;
  for (int y0 = 0; y0 < h; y0 += kTile)
    for (int x0 = 0; x0 < w; x0 += kTile)
      for (int y = y0; y < std::min(h, y0 + kTile); ++y)
        for (int x = x0; x < std::min(w, x0 + kTile); ++x)
          dst[std::ptrdiff_t(x) * dstStride + y] = src[std::ptrdiff_t(y) * srcStride + x];
}

// The vertical pass, a row at a time with a running sum per column and
// channel, so that memory is read in order rather than a column at a time
// and the loops run over plain bytes.
void columnPass(std::uint32_t *bits, int w, int h, int stride, int r, const BoxDivider &divide,
                std::vector<std::uint32_t> &sums, std::vector<std::uint32_t> &window) {
  const std::size_t n = std::size_t(w) * 4;
  sums.assign(n, 0);
  // The source rows still needed once their place is overwritten: a ring
  // of the last r + 1 rows.
  const int ring = r + 1;
  window.resize(std::size_t(ring) * w);
  std::uint32_t *sum = sums.data();
  const auto bytesOf = [](const std::uint32_t *row) { return reinterpret_cast<const std::uint8_t *>(row); };
  const auto add = [&](const std::uint8_t *row) { addBytes(sum, row, n); };
  const auto remove = [&](const std::uint8_t *row) { subtractBytes(sum, row, n); };
  const auto rowAt = [&](int y) { return bits + std::ptrdiff_t(y) * stride; };
  for (int y = 0; y < std::min(r, h); ++y) add(bytesOf(rowAt(y)));
  for (int y = 0; y < h; ++y) {
    if (y + r < h) add(bytesOf(rowAt(y + r)));
    std::uint32_t *row = rowAt(y);
    std::copy_n(row, w, window.data() + std::size_t(y % ring) * w);
    divide.toBytes(sum, reinterpret_cast<std::uint8_t *>(row), n);
    if (y - r >= 0) remove(bytesOf(window.data() + std::size_t((y - r) % ring) * w));
  }
}

}  // namespace

void gaussianBlur(QImage &image, double sigma) {
  if (!(sigma > 0.2) || image.isNull()) return;
  if (image.format() != QImage::Format_ARGB32_Premultiplied)
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const int w = image.width(), h = image.height();
  auto *bits = reinterpret_cast<std::uint32_t *>(image.bits());
  const int stride = int(image.bytesPerLine() / 4);
  std::vector<std::uint32_t> sums, window;
  const std::array<int, 3> boxes = boxWidths(sigma);
  const auto passes = [&](std::uint32_t *pixels, int width, int height, int pitch) {
    for (const int box : boxes) {
      const int r = (box - 1) / 2;
      if (r >= 1) columnPass(pixels, width, height, pitch, r, BoxDivider(2 * r + 1), sums, window);
    }
  };
  // Rows are blurred as the columns of the transposed image, so that both
  // directions run the same in-order loops. The box passes commute, up to
  // rounding, so all of one direction may go first.
  std::vector<std::uint32_t> turned(std::size_t(w) * h);
  transpose(bits, w, h, stride, turned.data(), h);
  passes(turned.data(), h, w, h);
  transpose(turned.data(), h, w, h, bits, stride);
  passes(bits, w, h, stride);
}

}  // namespace frambo
