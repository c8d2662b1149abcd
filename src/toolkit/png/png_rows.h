#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <vector>

// Row preparation for the PNG encoder: pixels to PNG samples, and the
// per-row filter choice. Internal to toolkit/png.
namespace frambo::png {

// Reads rows of a 32-bit image (RGB32, ARGB32 or ARGB32_Premultiplied) as
// 8-bit RGB or RGBA samples in PNG order.
class RowSource {
 public:
  RowSource(const QImage &image, bool withAlpha);

  int channels() const { return withAlpha_ ? 4 : 3; }
  std::size_t rowBytes() const { return std::size_t(width_) * std::size_t(channels()); }

  // Writes row y into out, which holds rowBytes() bytes. Read as RGB, it
  // returns false when a pixel of the row has an alpha below 255 (whose
  // samples are then not what the image shows); with alpha always true.
  bool read(int y, std::uint8_t *out) const;

 private:
  const QImage &image_;
  int width_;
  bool withAlpha_;
  bool premultiplied_;
  bool opaqueFormat_;
};

// True when no pixel of rows [first, last) has an alpha below 255.
bool rowsAreOpaque(const QImage &image, int first, int last);

// Filters rows of samples, choosing the filter per row by the smallest sum
// of absolute (signed) filtered values. Holds the candidate rows, so one
// filter serves one thread.
class RowFilter {
 public:
  RowFilter(std::size_t rowBytes, int bytesPerPixel);

  // prev is the previous row's samples (all zero for the first row); out
  // receives the filter type byte and rowBytes filtered bytes.
  void filter(const std::uint8_t *prev, const std::uint8_t *cur, std::uint8_t *out);

 private:
  std::size_t rowBytes_;
  std::size_t bpp_;
  std::vector<std::uint8_t> candidates_;  // Sub, Up, Average and Paeth rows
};

}  // namespace frambo::png
