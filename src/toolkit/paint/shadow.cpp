#include "toolkit/paint/shadow.h"

#include "toolkit/paint/blur.h"
#include "toolkit/paint/lru_cache.h"
#include "toolkit/paint/paint_layer.h"

#include <QColor>
#include <cmath>

namespace frambo {

namespace {

// The key light sits above the shape: its shadow falls by half the
// elevation and is sharper than the ambient one, which spreads evenly.
constexpr double kKeyAlpha = 0.28, kAmbientAlpha = 0.12;
double keySigma(double e) { return 0.5 * e + 0.3; }
double ambientSigma(double e) { return e; }
Offset keyOffset(double e) { return {0, 0.5 * e}; }

struct ShadowKey {
  std::uint64_t shape;
  QRgb color;
  double elevation;
  bool transparent;
  double sx, sy;
  bool operator==(const ShadowKey &) const = default;
};

struct ShadowKeyHash {
  std::size_t operator()(const ShadowKey &k) const {
    std::size_t h = std::hash<std::uint64_t>()(k.shape);
    h = hashCombine(h, k.color);
    h = hashCombine(h, std::hash<double>()(k.elevation));
    h = hashCombine(h, k.transparent);
    h = hashCombine(h, std::hash<double>()(k.sx));
    return hashCombine(h, std::hash<double>()(k.sy));
  }
};

struct Rendered {
  QImage image;
  QPoint offset;  // of the image's top-left from the anchor's device pixel
};

LruCache<ShadowKey, Rendered, ShadowKeyHash> &cache() {
  static auto *c = new LruCache<ShadowKey, Rendered, ShadowKeyHash>(std::size_t(96) << 20);
  return *c;
}

QColor withAlpha(QRgb color, double alpha) {
  QColor c = QColor::fromRgba(color);
  c.setAlphaF(float(std::clamp(c.alphaF() * alpha, 0.0, 1.0)));
  return c;
}

// One blurred copy of the shape in device pixels.
QImage blurredShape(const QPainterPath &path, const QTransform &t, QRectF bounds, Offset shift, QColor color,
                    double sigmaDevice, QPoint origin, QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setTransform(QTransform::fromTranslate(shift.dx, shift.dy) * t *
                 QTransform::fromTranslate(-origin.x(), -origin.y()));
  p.fillPath(path, color);
  p.end();
  gaussianBlur(image, sigmaDevice);
  return image;
}

// The shadow for `path` under transform t, as device pixels and their place.
Rendered render(const QPainterPath &path, const QTransform &t, QRgb color, double e, bool transparent) {
  const double scale = std::sqrt(std::abs(t.determinant()));
  const double extent = elevationShadowExtent(e);
  const QRect area = t.mapRect(path.boundingRect().adjusted(-extent, -extent, extent, extent)).toAlignedRect();
  Rendered out;
  out.offset = area.topLeft();
  if (area.isEmpty() || qint64(area.width()) * area.height() > (qint64(1) << 27)) return out;
  QImage key = blurredShape(path, t, {}, keyOffset(e), withAlpha(color, kKeyAlpha), keySigma(e) * scale,
                            area.topLeft(), area.size());
  const QImage ambient = blurredShape(path, t, {}, {}, withAlpha(color, kAmbientAlpha), ambientSigma(e) * scale,
                                      area.topLeft(), area.size());
  QPainter p(&key);
  p.drawImage(0, 0, ambient);
  if (!transparent) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    p.setTransform(t * QTransform::fromTranslate(-area.left(), -area.top()));
    p.fillPath(path, Qt::black);
  }
  p.end();
  out.image = key;
  return out;
}

}  // namespace

double elevationShadowExtent(double elevation) {
  return 3 * std::max(keySigma(elevation), ambientSigma(elevation)) + keyOffset(elevation).dy + 1;
}

void paintElevationShadow(QPainter &painter, const QPainterPath &path, Offset anchor, QRgb color, double elevation,
                          bool transparentOccluder, std::optional<std::uint64_t> shapeKey) {
  if (!(elevation > 0) || qAlpha(color) == 0 || path.isEmpty()) return;
  const QTransform device = deviceTransformOf(painter);
  if (!shapeKey || !onlyScalesAndTranslates(device)) {
    const QTransform t = QTransform::fromTranslate(anchor.dx, anchor.dy) * device;
    const Rendered r = render(path, t, color, elevation, transparentOccluder);
    drawDeviceImage(painter, r.offset, r.image);
    return;
  }
  // Rendered at the origin and moved to the anchor's nearest device pixel:
  // a shadow this soft shows no half-pixel step. Halves round up, so that a
  // whole-pixel move of the canvas never changes where the shadow lands.
  const QPointF at = device.map(anchor.toQt());
  const QPoint whole(int(std::floor(at.x() + 0.5)), int(std::floor(at.y() + 0.5)));
  const ShadowKey key{*shapeKey, color, elevation, transparentOccluder, device.m11(), device.m22()};
  Rendered r;
  if (!cache().find(key, r)) {
    r = render(path, QTransform::fromScale(device.m11(), device.m22()), color, elevation, transparentOccluder);
    cache().insert(key, r, std::size_t(r.image.sizeInBytes()) + 64);
  }
  drawDeviceImage(painter, whole + r.offset, r.image);
}

void clearShadowCache() { cache().clear(); }

}  // namespace frambo
