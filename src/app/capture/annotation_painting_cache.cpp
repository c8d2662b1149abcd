#include "app/capture/annotation_painting_cache.h"

#include "toolkit/paint/lru_cache.h"

#include <QImage>
#include <cmath>
#include <memory>

namespace frambo {

namespace {

// Larger images cost more to keep than to stroke again.
constexpr double kMaxImagePixels = 4096.0 * 4096.0;

struct ImageKey {
  const Annotation *annotation;
  double scaleX, scaleY;
  double fracX, fracY;  // sub-pixel part of the device offset
  bool operator==(const ImageKey &) const = default;
};

struct ImageKeyHash {
  std::size_t operator()(const ImageKey &k) const {
    std::size_t h = std::hash<const void *>()(k.annotation);
    for (const double d : {k.scaleX, k.scaleY, k.fracX, k.fracY}) h = hashCombine(h, std::hash<double>()(d));
    return h;
  }
};

struct CachedImage {
  std::weak_ptr<const Annotation> owner;
  QImage image;
  QPoint origin;  // device pixel of image (0, 0) relative to the integer device offset
};

LruCache<ImageKey, CachedImage, ImageKeyHash> &images() {
  static auto *c = new LruCache<ImageKey, CachedImage, ImageKeyHash>(std::size_t(192) << 20);
  return *c;
}

bool sameOwner(const std::weak_ptr<const Annotation> &a, const std::weak_ptr<const Annotation> &b) {
  return !a.expired() && !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

void paintCached(QPainter &canvas, const Annotation &annotation, double margin,
                 const std::function<void(QPainter &)> &draw) {
  const QTransform device = canvas.deviceTransform();
  std::weak_ptr<const Annotation> owner = annotation.weak_from_this();
  const Rect bounds = annotation.bounds().inflate(margin);
  const bool cacheable = !owner.expired() && device.type() <= QTransform::TxScale && device.m11() > 0 &&
                         device.m22() > 0 && canvas.opacity() == 1 && std::isfinite(bounds.left) &&
                         std::isfinite(bounds.right) && std::isfinite(bounds.top) && std::isfinite(bounds.bottom);
  if (!cacheable) {
    draw(canvas);
    return;
  }
  const double whole[2] = {std::floor(device.dx()), std::floor(device.dy())};
  const ImageKey key{&annotation, device.m11(), device.m22(), device.dx() - whole[0], device.dy() - whole[1]};
  // Logical to device, less the whole-pixel offset.
  const QTransform local(key.scaleX, 0, 0, key.scaleY, key.fracX, key.fracY);

  CachedImage cached;
  if (!images().find(key, cached) || !sameOwner(cached.owner, owner)) {
    const QRectF area = local.mapRect(bounds.toQt());
    const QPoint origin(int(std::floor(area.left())), int(std::floor(area.top())));
    const double w = std::ceil(area.right()) - origin.x(), h = std::ceil(area.bottom()) - origin.y();
    if (!(w > 0 && h > 0) || w * h > kMaxImagePixels) {
      draw(canvas);
      return;
    }
    QImage image(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter p(&image);
      p.setTransform(local * QTransform::fromTranslate(-origin.x(), -origin.y()));
      draw(p);
    }
    cached = CachedImage{std::move(owner), image, origin};
    images().insert(key, cached, std::size_t(image.sizeInBytes()) + 64);
  }
  // Blit one image pixel to one device pixel: undo the world transform, so
  // only the painter's own device scaling (if any) is left, and undo that.
  canvas.save();
  const QTransform deviceScale = canvas.worldTransform().inverted() * device;
  canvas.setWorldTransform(deviceScale.inverted());
  canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
  canvas.drawImage(QPointF(whole[0] + cached.origin.x(), whole[1] + cached.origin.y()), cached.image);
  canvas.restore();
}

std::size_t cachedAnnotationImageCount() { return images().size(); }

void clearAnnotationImageCache() { images().clear(); }

}  // namespace frambo
