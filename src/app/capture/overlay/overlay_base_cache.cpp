/*
 * Keeps the composed image of a frozen frame for reuse and holds the pixel copying that makes
 * reuse cheap. deviceGrid first decides whether a painter lines up with whole device pixels;
 * images then go out through drawImage or, when opaque, as row copies. The cache pairs its image
 * with the key it was built from: takeBase empties the cache and gives up the pixels, and store
 * fills it again. A spare buffer runs alongside: deferBuild sets it aside, mapSpare starts mapping
 * its pages, and takeBase waits for that before handing it over.
 */
#include "app/capture/overlay/overlay_base_cache.h"

#include "toolkit/channel/large_buffer.h"
#include "toolkit/png/parallel_jobs.h"
#include "toolkit/png/png_rows.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QRegion>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <cmath>

namespace frambo {

namespace {

bool whole(double v) { return std::abs(v - std::round(v)) < 1e-6; }

// A base image whose pixels live in a large buffer: huge pages mapped ahead
// instead of a fault on every 4 KiB of a fresh 5K image (or, Unmapped,
// left for the caller to map).
enum class Pages { Mapped, Unmapped };
QImage newBaseImage(QSize size, Pages pages = Pages::Mapped) {
  const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
  const qsizetype bytes = bytesPerLine * size.height();
  auto *buffer = new ByteBuffer(pages == Pages::Mapped ? largeBuffer(bytes) : unmappedLargeBuffer(bytes));
  // QImage does not copy these bytes. The cleanup function deletes the buffer once the last QImage
  // sharing the pixels is gone.
  return QImage(reinterpret_cast<uchar *>(buffer->writable()), size.width(), size.height(), bytesPerLine,
                QImage::Format_ARGB32_Premultiplied, [](void *b) { delete static_cast<ByteBuffer *>(b); }, buffer);
}

// Calls work(first, end) for bands covering rows [0, rows): on the
// process's kept worker threads when the rows hold many bytes (one thread
// does not reach the memory bandwidth), on this thread otherwise.
void forRowBands(int rows, size_t bytes, const std::function<void(int first, int end)> &work) {
  // One band per full 4 MiB, at most four: a 3840 x 2160 image has 33,177,600 bytes, which gives
  // 7, cut to 4 bands of 540 rows. The inner max keeps clamp's upper bound at 1 or more when there
  // are no rows.
  const int bands = std::clamp(int(bytes / (size_t{4} << 20)), 1, std::min(4, std::max(rows, 1)));
  const int band = (rows + bands - 1) / bands;
  png::runParallel(bands, bands, [&](int i) {
    // Rounding the band height up can leave a last band without rows: 5 rows in 4 bands make bands
    // of 2, and the fourth would start at row 6.
    if (i * band < rows) work(i * band, std::min(rows, (i + 1) * band));
  });
}

// Whether no pixel has alpha below 255: then blending the image is copying it.
bool fullyOpaque(const QImage &image) {
  if (image.format() != QImage::Format_ARGB32_Premultiplied) return false;
  // Atomic because bands may finish on different threads; they only ever write false, so their
  // order does not matter.
  std::atomic<bool> opaque{true};
  forRowBands(image.height(), size_t(image.sizeInBytes()), [&](int first, int end) {
    if (!png::rowsAreOpaque(image, first, end)) opaque = false;
  });
  return opaque;
}

}  // namespace

std::optional<DeviceGrid> deviceGrid(const QPainter &painter) {
  const QTransform t = painter.deviceTransform();
  // Rejects rotation and shear by type, mirroring by sign, and unequal horizontal and vertical
  // scales.
  if (t.type() > QTransform::TxScale || t.m11() <= 0 || std::abs(t.m11() - t.m22()) > 1e-9) return std::nullopt;
  if (!whole(t.dx()) || !whole(t.dy())) return std::nullopt;
  DeviceGrid grid{t.m11(), QPoint(int(std::round(t.dx())), int(std::round(t.dy()))), 1};
  if (const QPaintDevice *device = painter.device()) grid.devicePixelRatio = device->devicePixelRatio();
  return grid;
}

void drawAtDevicePixels(QPainter &painter, const DeviceGrid &grid, QPoint at, const QImage &image) {
  const QTransform world = painter.worldTransform();
  // The left factor applies first, so device pixels are divided by the scale before the world
  // transform: at scale 1.5, x = 30 becomes logical 20 and lands 30 device pixels from the origin.
  painter.setWorldTransform(QTransform::fromScale(1 / grid.scale, 1 / grid.scale) * world);
  // Explicit rectangles: the image's own pixel ratio plays no part.
  painter.drawImage(QRectF(at, image.size()), image, QRectF(image.rect()));
  painter.setWorldTransform(world);
}

bool copyOpaqueAtDevicePixels(QPainter &painter, const DeviceGrid &grid, QPoint at, const QImage &image) {
  QPaintEngine *engine = painter.paintEngine();
  // A row copy knows nothing of clips, blending modes or opacity, so a painter using them is left
  // to the caller's fallback.
  if (!engine || engine->type() != QPaintEngine::Raster || painter.hasClipping()) return false;
  if (painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1) return false;
  if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_RGB32) return false;
  QPaintDevice *device = engine->paintDevice();
  if (!device || device->devType() != QInternal::Image) return false;
  auto *target = static_cast<QImage *>(device);
  if (target->format() != QImage::Format_ARGB32_Premultiplied && target->format() != QImage::Format_RGB32) return false;

  // The system clip (a widget's paint region) is in the image's pixels.
  const QRect placed = QRect(grid.offset + at, image.size()).intersected(target->rect());
  QRegion region(placed);
  // An empty system clip means that none is set; intersecting with it would leave nothing to copy.
  if (!engine->systemClip().isEmpty()) region &= engine->systemClip();
  const QPoint shift = grid.offset + at;
  for (const QRect &r : region) {
    const size_t rowBytes = size_t(r.width()) * 4;
    forRowBands(r.height(), rowBytes * size_t(r.height()), [&](int first, int end) {
      // Subtracting the shift leads back to the image: with shift (10, 20), device pixel (15, 22)
      // reads image pixel (5, 2).
      for (int y = r.top() + first; y < r.top() + end; ++y)
        std::memcpy(target->scanLine(y) + qsizetype(r.left()) * 4,
                    image.constScanLine(y - shift.y()) + qsizetype(r.left() - shift.x()) * 4, rowBytes);
    });
  }
  return true;
}

bool OverlayBaseCache::Key::operator==(const Key &o) const {
  if (annotations.size() != o.annotations.size()) return false;
  for (std::size_t i = 0; i < annotations.size(); ++i)
    if (annotations[i] != o.annotations[i]) return false;
  return frozen == o.frozen && frozenSize == o.frozenSize && selection == o.selection &&
         hasSelection == o.hasSelection && display == o.display && mosaics == o.mosaics &&
         editingIndex == o.editingIndex && size == o.size && scale == o.scale &&
         devicePixelRatio == o.devicePixelRatio && theme == o.theme && renderHints == o.renderHints;
}

void OverlayBaseCache::clear() {
  dropBase();
  // The mapping threads work on the spare's memory, so they must be done before it is released.
  spareMapping_.wait();
  spare_ = QImage();
}

bool OverlayBaseCache::deferBuild(QSize device) {
  const qsizetype bytes = qsizetype(device.width()) * device.height() * 4;
  // Frames go on without a base while the spare's pages are being mapped,
  // rather than wait for them.
  if (spareMapped_ && !spare_.isNull() && !spareMapping_.done()) return true;
  // An existing base or spare can be built on, and a small buffer is cheap to map, so these build
  // at once.
  if (!base_.isNull() || !spare_.isNull() || bytes < kLargeBufferFrom) return false;
  spare_ = newBaseImage(device, Pages::Unmapped);
  // The flag may still be set from an earlier spare, which would make mapSpare skip this one.
  spareMapped_ = false;
  return true;
}

void OverlayBaseCache::mapSpare() {
  if (spare_.isNull() || spareMapped_) return;
  spareMapped_ = true;
  // constBits does not detach, so the pages mapped are the ones spare_ holds.
  spareMapping_ = PagePrefault(const_cast<uchar *>(spare_.constBits()), size_t(spare_.sizeInBytes()));
}

void OverlayBaseCache::dropBase() {
  key_.reset();
  base_ = QImage();
  strips_.clear();
  interior_ = QRect();
  opaque_ = false;
}

void OverlayBaseCache::store(Key key, QImage base, std::vector<Strip> strips, QRect interior, bool opaque) {
  dropBase();
  opaque_ = opaque;
  key_ = std::move(key);
  base_ = std::move(base);
  strips_ = std::move(strips);
  interior_ = interior;
  ++builds_;
}

bool OverlayBaseCache::frozenOpaque(const QImage &frozen) {
  if (frozenScanned_ != frozen.cacheKey()) {
    frozenScanned_ = frozen.cacheKey();
    frozenOpaque_ = fullyOpaque(frozen);
  }
  return frozenOpaque_;
}

QImage OverlayBaseCache::takeBase(QSize device) {
  // Moved out before dropBase, which resets the key as well: nothing can match while the caller
  // overwrites these pixels.
  QImage base = std::move(base_);
  dropBase();
  if (base.isNull()) {
    mapSpare();
    spareMapping_.wait();
    base = std::move(spare_);
    spare_ = QImage();
  }
  // Also catches a spare set aside for another size, and the null image left when there was
  // neither base nor spare.
  if (base.size() != device || base.format() != QImage::Format_ARGB32_Premultiplied) base = newBaseImage(device);
  return base;
}

qsizetype OverlayBaseCache::bytes() const {
  qsizetype total = base_.sizeInBytes() + spare_.sizeInBytes();
  for (const Strip &strip : strips_) total += strip.pixels.sizeInBytes();
  return total;
}

}  // namespace frambo
