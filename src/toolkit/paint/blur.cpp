#include "toolkit/paint/blur.h"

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

// One box pass over `count` pixels `stride` apart in src into consecutive
// pixels of dst, with a window of 2r+1 and transparent pixels beyond both ends.
void boxPass(const std::uint32_t *src, std::uint32_t *dst, int count, int stride, int r) {
  const int width = 2 * r + 1;
  std::uint32_t sum[4] = {0, 0, 0, 0};
  const auto add = [&](int i, int sign) {
    if (i < 0 || i >= count) return;
    const std::uint32_t p = src[std::ptrdiff_t(i) * stride];
    sum[0] += sign * (p & 0xFF);
    sum[1] += sign * ((p >> 8) & 0xFF);
    sum[2] += sign * ((p >> 16) & 0xFF);
    sum[3] += sign * (p >> 24);
  };
  for (int i = 0; i < r; ++i) add(i, 1);
  // Rounded division by the window width; the sums stay below 2^32 for any
  // window that fits in an image.
  const std::uint32_t half = std::uint32_t(width / 2);
  for (int i = 0; i < count; ++i) {
    add(i + r, 1);
    dst[i] = ((sum[0] + half) / width) | (((sum[1] + half) / width) << 8) |
                                      (((sum[2] + half) / width) << 16) | (((sum[3] + half) / width) << 24);
    add(i - r, -1);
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
  std::vector<std::uint32_t> line(std::size_t(std::max(w, h)));
  for (const int box : boxWidths(sigma)) {
    const int r = (box - 1) / 2;
    if (r < 1) continue;
    for (int y = 0; y < h; ++y) {
      std::uint32_t *row = bits + std::ptrdiff_t(y) * stride;
      boxPass(row, line.data(), w, 1, r);
      std::copy_n(line.data(), w, row);
    }
    for (int x = 0; x < w; ++x) {
      boxPass(bits + x, line.data(), h, stride, r);
      for (int y = 0; y < h; ++y) bits[std::ptrdiff_t(y) * stride + x] = line[std::size_t(y)];
    }
  }
}

}  // namespace frambo
