#include "app/capture/overlay/overlay_painter.h"

#include "app/capture/overlay/overlay_base_cache.h"
#include "toolkit/channel/large_buffer.h"

#include <QRegion>
#include <algorithm>
#include <cmath>
#include <vector>

// The frozen frame over the overlay's cached base: composed once, then one
// blit plus the decorations that change from frame to frame.

namespace frambo {

namespace {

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

}  // namespace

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
    QImage base = cache_->takeBase(device);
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
