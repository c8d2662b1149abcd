#include "app/capture/overlay/overlay_base_cache.h"

#include "app/capture/overlay/overlay_painter.h"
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

// Sets a clip of whole device pixels, intersected with the current one.
void clipToDevicePixels(QPainter &painter, const DeviceGrid &grid, const QRegion &region) {
  const QTransform world = painter.worldTransform();
  painter.setWorldTransform(QTransform::fromScale(1 / grid.scale, 1 / grid.scale) * world);
  painter.setClipRegion(region, Qt::IntersectClip);
  painter.setWorldTransform(world);
}

// Device pixels that lie entirely inside `r` (in points) at `scale`.
QRect innerPixels(const Rect &r, double scale) {
  const int l = int(std::ceil(r.left * scale - 1e-9)), t = int(std::ceil(r.top * scale - 1e-9));
  const int rr = int(std::floor(r.right * scale + 1e-9)), b = int(std::floor(r.bottom * scale + 1e-9));
  if (rr <= l || b <= t) return {};
  return QRect(QPoint(l, t), QPoint(rr - 1, b - 1));
}

// Device pixels that `r` touches at all.
QRect outerPixels(const Rect &r, double scale) {
  const int l = int(std::floor(r.left * scale)), t = int(std::floor(r.top * scale));
  const int rr = int(std::ceil(r.right * scale)), b = int(std::ceil(r.bottom * scale));
  if (rr <= l || b <= t) return {};
  return QRect(QPoint(l, t), QPoint(rr - 1, b - 1));
}

// Points of the crop area that the dimming, frame and handles never reach
// (they reach further in where the display's edge pushes them inwards).
QRect untouchedInterior(const Rect &c, Size display, Size size, double scale) {
  const Rect inner{c.left + std::max(0.0, 4 - c.left) + 6, c.top + std::max(0.0, 4 - c.top) + 6,
                   c.right - std::max({0.0, c.right - (display.width - 4), c.right - (size.width - 3)}) - 6,
                   c.bottom - std::max({0.0, c.bottom - (display.height - 4), c.bottom - (size.height - 3)}) - 6};
  return inner.isEmpty() ? QRect() : innerPixels(inner, scale);
}

// `outer` less `interior`, as up to four rectangles.
std::vector<QRect> ringBetween(const QRect &outer, const QRect &interior) {
  if (interior.isEmpty()) return {outer};
  return {QRect(QPoint(outer.left(), outer.top()), QPoint(outer.right(), interior.top() - 1)),
          QRect(QPoint(outer.left(), interior.bottom() + 1), QPoint(outer.right(), outer.bottom())),
          QRect(QPoint(outer.left(), interior.top()), QPoint(interior.left() - 1, interior.bottom())),
          QRect(QPoint(interior.right() + 1, interior.top()), QPoint(outer.right(), interior.bottom()))};
}

// A base image whose pixels live in a large buffer: huge pages mapped ahead
// instead of a fault on every 4 KiB of a fresh 5K image (or, Unmapped,
// left for the caller to map).
enum class Pages { Mapped, Unmapped };
QImage newBaseImage(QSize size, Pages pages = Pages::Mapped) {
  const qsizetype bytesPerLine = qsizetype(size.width()) * 4;
  const qsizetype bytes = bytesPerLine * size.height();
  auto *buffer = new QByteArray(pages == Pages::Mapped ? largeBuffer(bytes) : unmappedLargeBuffer(bytes));
  return QImage(reinterpret_cast<uchar *>(buffer->data()), size.width(), size.height(), bytesPerLine,
                QImage::Format_ARGB32_Premultiplied, [](void *b) { delete static_cast<QByteArray *>(b); }, buffer);
}

// Calls work(first, end) for bands covering rows [0, rows): on the
// process's kept worker threads when the rows hold many bytes (one thread
// does not reach the memory bandwidth), on this thread otherwise.
void forRowBands(int rows, size_t bytes, const std::function<void(int first, int end)> &work) {
  const int bands = std::clamp(int(bytes / (size_t{4} << 20)), 1, std::min(4, std::max(rows, 1)));
  const int band = (rows + bands - 1) / bands;
  png::runParallel(bands, bands, [&](int i) {
    if (i * band < rows) work(i * band, std::min(rows, (i + 1) * band));
  });
}

// Whether no pixel has alpha below 255: then blending the image is copying it.
bool fullyOpaque(const QImage &image) {
  if (image.format() != QImage::Format_ARGB32_Premultiplied) return false;
  std::atomic<bool> opaque{true};
  forRowBands(image.height(), size_t(image.sizeInBytes()), [&](int first, int end) {
    if (!png::rowsAreOpaque(image, first, end)) opaque = false;
  });
  return opaque;
}

}  // namespace

std::optional<DeviceGrid> deviceGrid(const QPainter &painter) {
  const QTransform t = painter.deviceTransform();
  if (t.type() > QTransform::TxScale || t.m11() <= 0 || std::abs(t.m11() - t.m22()) > 1e-9) return std::nullopt;
  if (!whole(t.dx()) || !whole(t.dy())) return std::nullopt;
  DeviceGrid grid{t.m11(), QPoint(int(std::round(t.dx())), int(std::round(t.dy()))), 1};
  if (const QPaintDevice *device = painter.device()) grid.devicePixelRatio = device->devicePixelRatio();
  return grid;
}

void drawAtDevicePixels(QPainter &painter, const DeviceGrid &grid, QPoint at, const QImage &image) {
  const QTransform world = painter.worldTransform();
  painter.setWorldTransform(QTransform::fromScale(1 / grid.scale, 1 / grid.scale) * world);
  // Explicit rectangles: the image's own pixel ratio plays no part.
  painter.drawImage(QRectF(at, image.size()), image, QRectF(image.rect()));
  painter.setWorldTransform(world);
}

bool copyOpaqueAtDevicePixels(QPainter &painter, const DeviceGrid &grid, QPoint at, const QImage &image) {
  QPaintEngine *engine = painter.paintEngine();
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
  if (!engine->systemClip().isEmpty()) region &= engine->systemClip();
  const QPoint shift = grid.offset + at;
  for (const QRect &r : region) {
    const size_t rowBytes = size_t(r.width()) * 4;
    forRowBands(r.height(), rowBytes * size_t(r.height()), [&](int first, int end) {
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
  spareMapping_.wait();
  spare_ = QImage();
}

bool OverlayBaseCache::deferBuild(QSize device) {
  const qsizetype bytes = qsizetype(device.width()) * device.height() * 4;
  // Frames go on without a base while the spare's pages are being mapped,
  // rather than wait for them.
  if (spareMapped_ && !spare_.isNull() && !spareMapping_.done()) return true;
  if (!base_.isNull() || !spare_.isNull() || bytes < kLargeBufferFrom) return false;
  spare_ = newBaseImage(device, Pages::Unmapped);
  spareMapped_ = false;
  return true;
}

void OverlayBaseCache::mapSpare() {
  if (spare_.isNull() || spareMapped_) return;
  spareMapped_ = true;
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

QImage OverlayBaseCache::takeBase() {
  QImage base = std::move(base_);
  dropBase();
  if (base.isNull()) {
    mapSpare();
    spareMapping_.wait();
    base = std::move(spare_);
    spare_ = QImage();
  }
  return base;
}

qsizetype OverlayBaseCache::bytes() const {
  qsizetype total = base_.sizeInBytes() + spare_.sizeInBytes();
  for (const Strip &strip : strips_) total += strip.pixels.sizeInBytes();
  return total;
}

bool OverlayPainter::_paintFrozenCached(QPainter &canvas, Size size) const {
  // Blitting a composed base equals painting its layers one by one only
  // for plain source-over at full opacity.
  if (canvas.opacity() != 1 || canvas.compositionMode() != QPainter::CompositionMode_SourceOver) return false;
  const std::optional<DeviceGrid> grid = deviceGrid(canvas);
  if (!grid) return false;
  const double s = grid->scale;
  const QSize device(int(std::ceil(size.width * s - 1e-6)), int(std::ceil(size.height * s - 1e-6)));
  if (device.isEmpty()) return false;
  const bool withCrop = scene_.selection && !scene_.selection->isEmpty();
  const bool withAnnotations = withCrop && scene_.paintContext;

  OverlayBaseCache::Key key;
  key.frozen = scene_.frozen.cacheKey();
  key.frozenSize = scene_.frozenSize;
  key.selection = scene_.selection;
  key.hasSelection = scene_.hasSelection;
  key.display = scene_.target ? scene_.target->size : Size{};
  if (scene_.paintContext)
    for (const PaintContext::Mosaic &m : scene_.paintContext->mosaics())
      key.mosaics.emplace_back(m.image.cacheKey(), m.blockSize);
  key.annotations = scene_.annotations;
  key.editingIndex = presentation_.editingIndex;
  key.size = size;
  key.scale = s;
  key.devicePixelRatio = grid->devicePixelRatio;
  key.theme = &theme_;
  key.renderHints = int(canvas.renderHints());

  if (!cache_->matches(key)) {
    if (cache_->deferBuild(device)) return false;
    // Never two bases at once; the old one's pixels are reused when they
    // fit, which spares mapping 33 MB afresh after every edit at 4K.
    QImage base = cache_->takeBase();
    if (base.size() != device || base.format() != QImage::Format_ARGB32_Premultiplied) base = newBaseImage(device);
    base.setDevicePixelRatio(grid->devicePixelRatio);
    // A frozen screen of the base's own size and layout is the base's
    // first layer as it stands: copied whole instead of a fill and a blend.
    const QImage &frozen = scene_.frozen;
    const bool copied = frozen.size() == device && frozen.format() == base.format() &&
                        frozen.bytesPerLine() == base.bytesPerLine() &&
                        std::lround(scene_.frozenSize.width * s) == device.width() &&
                        std::lround(scene_.frozenSize.height * s) == device.height();
    if (copied) {
      copyLarge(base.bits(), frozen.constBits(), size_t(base.sizeInBytes()));
    } else {
      base.fill(Qt::transparent);
    }
    QPainter painter(&base);
    painter.setRenderHints(canvas.renderHints());
    painter.setWorldTransform(QTransform::fromScale(s / grid->devicePixelRatio, s / grid->devicePixelRatio));
    if (!copied) _paintFrozenImage(painter);
    std::vector<OverlayBaseCache::Strip> strips;
    QRect interior;
    if (withAnnotations) {
      _paintAnnotations(painter);
      const QRect outer = outerPixels(*scene_.selection, s).intersected(base.rect());
      interior = untouchedInterior(*scene_.selection, key.display, size, s).intersected(outer);
      const std::vector<QRect> ring = ringBetween(outer, interior);
      for (const QRect &r : ring)
        if (!r.isEmpty()) strips.push_back({r, base.copy(r)});
    }
    _paintSurroundings(painter, size);
    painter.end();
    // Layers go on by source-over only, so an opaque first layer leaves
    // the whole base opaque.
    const bool opaque = copied && cache_->frozenOpaque(frozen);
    cache_->store(std::move(key), std::move(base), std::move(strips), interior, opaque);
  }

  canvas.save();
  canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (!cache_->opaque() || !copyOpaqueAtDevicePixels(canvas, *grid, QPoint(0, 0), cache_->base()))
    drawAtDevicePixels(canvas, *grid, QPoint(0, 0), cache_->base());
  canvas.restore();
  if (!withAnnotations || !_hasDecorations()) return true;
  // Decorations go under the dimming, frame and handles: well inside the
  // crop area they can go straight over the base; along its edge the base
  // is taken back to before the dimming and the rest drawn again.
  if (!cache_->interior().isEmpty()) {
    canvas.save();
    clipToDevicePixels(canvas, *grid, QRegion(cache_->interior()));
    _paintDecorations(canvas);
    canvas.restore();
  }
  QRegion ring;
  for (const OverlayBaseCache::Strip &strip : cache_->strips()) ring += strip.device;
  canvas.save();
  clipToDevicePixels(canvas, *grid, ring);
  canvas.save();
  canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
  for (const OverlayBaseCache::Strip &strip : cache_->strips())
    drawAtDevicePixels(canvas, *grid, strip.device.topLeft(), strip.pixels);
  canvas.restore();
  _paintDecorations(canvas);
  _paintSurroundings(canvas, size);
  canvas.restore();
  return true;
}

}  // namespace frambo
