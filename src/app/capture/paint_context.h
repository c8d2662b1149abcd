#pragma once

#include <QImage>
#include <optional>
#include <utility>
#include <vector>

namespace frambo {

// What an annotation reads while painting: the mosaic images of the frozen
// screen by block size (logical pixels). Each image has one pixel per block,
// its pixel (0, 0) at the screen's logical origin. Immutable; the images are
// implicitly shared, so copies are cheap.
class PaintContext {
 public:
  struct Mosaic {
    QImage image;
    double blockSize = 0;
  };

  PaintContext() = default;
  // In the map's order (the session gives 8, 16, 24, 32); a repeated block
  // size keeps its first image.
  explicit PaintContext(std::vector<Mosaic> mosaics);

  const std::vector<Mosaic> &mosaics() const { return mosaics_; }
  bool isEmpty() const { return mosaics_.empty(); }

  // The mosaic of block size b, else the one whose block size is nearest
  // (the first in order on a tie); none without mosaics.
  std::optional<Mosaic> mosaicFor(double b) const;

 private:
  std::vector<Mosaic> mosaics_;
};

}  // namespace frambo
