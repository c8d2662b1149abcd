#include "app/capture/annotation_painting_cache.h"

#include "toolkit/paint/lru_cache.h"

#include <QImage>
#include <cmath>
#include <memory>

namespace frambo {

namespace {

// Larger images cost more to keep than to paint again.
constexpr double kMaxImagePixels = 4096.0 * 4096.0;
// Antialiased edges and whole-pixel rounding reach this far past the bounds.
constexpr int kPadPixels = 2;
// Far past any screen, and well inside int with an image's size added.
constexpr double kMaxOrigin = 1 << 29;

struct ImageKey {
  const Annotation *annotation;
  std::uint64_t variant;
  double scaleX, scaleY;
  double fracX, fracY;  // sub-pixel part of the device offset
  bool operator==(const ImageKey &) const = default;
};

struct ImageKeyHash {
  std::size_t operator()(const ImageKey &k) const {
    std::size_t h = hashCombine(std::hash<const void *>()(k.annotation), std::hash<std::uint64_t>()(k.variant));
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

// The smallest rectangle holding every pixel that is not fully transparent.
QRect inkRect(const QImage &image) {
  int top = image.height(), bottom = -1, left = image.width(), right = -1;
  for (int y = 0; y < image.height(); ++y) {
    const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    int first = 0;
    while (first < image.width() && row[first] == 0) ++first;
    if (first == image.width()) continue;
    int last = image.width() - 1;
    while (row[last] == 0) --last;
    top = std::min(top, y);
    bottom = y;
    left = std::min(left, first);
    right = std::max(right, last);
  }
  return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

std::optional<CachedImage> render(const ImageKey &key, std::weak_ptr<const Annotation> owner, const Rect &bounds,
                                  const std::function<void(QPainter &)> &draw) {
  if (!bounds.isFinite()) return std::nullopt;
  // Logical to device, less the whole-pixel offset.
  const QTransform local(key.scaleX, 0, 0, key.scaleY, key.fracX, key.fracY);
  const QRectF area = local.mapRect(bounds.normalized().toQt());
  // Sized in floating point first: a stroke 1e102 wide gives bounds whose
  // int conversion would be undefined.
  const double left = std::floor(area.left()) - kPadPixels, top = std::floor(area.top()) - kPadPixels;
  const double w = std::ceil(area.right()) + kPadPixels - left;
  const double h = std::ceil(area.bottom()) + kPadPixels - top;
  if (!(w > 0 && h > 0) || w * h > kMaxImagePixels) return std::nullopt;
  if (!(std::abs(left) < kMaxOrigin && std::abs(top) < kMaxOrigin)) return std::nullopt;
  const QPoint origin{int(left), int(top)};
  QImage image(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setTransform(local * QTransform::fromTranslate(-origin.x(), -origin.y()));
    draw(p);
  }
  // Bounds leave room for the widest caps, joins and shadows; what stays
  // transparent need not be blitted on every frame.
  const QRect ink = inkRect(image);
  if (ink.isEmpty()) return CachedImage{std::move(owner), QImage(), origin};
  if (ink != image.rect()) image = image.copy(ink);
  return CachedImage{std::move(owner), std::move(image), origin + ink.topLeft()};
}

}  // namespace

bool paintCached(QPainter &canvas, const Annotation &annotation, std::uint64_t variant,
                 const std::function<Rect()> &bounds, const std::function<void(QPainter &)> &draw) {
  const QTransform device = canvas.deviceTransform();
  if (device.type() > QTransform::TxScale || canvas.opacity() != 1) return false;
  const double sx = device.m11(), sy = device.m22();
  if (!(sx > 0 && sy > 0)) return false;
  std::weak_ptr<const Annotation> owner = annotation.weak_from_this();
  if (owner.expired()) return false;
  const double wholeX = std::floor(device.dx()), wholeY = std::floor(device.dy());
  const ImageKey key{&annotation, variant, sx, sy, device.dx() - wholeX, device.dy() - wholeY};

  CachedImage cached;
  if (!images().find(key, cached) || !sameOwner(cached.owner, owner)) {
    auto made = render(key, std::move(owner), bounds(), draw);
    if (!made) return false;
    cached = std::move(*made);
    images().insert(key, cached, std::size_t(cached.image.sizeInBytes()) + 64);
  }
  // One image pixel to one device pixel: undo the world transform, so only
  // the painter's own device scaling (pixel ratio, redirection) is left, and
  // undo that. Setting the transform back costs less than a full save and
  // restore of the painter's state.
  const QTransform world = canvas.worldTransform();
  const QPainter::CompositionMode mode = canvas.compositionMode();
  canvas.setWorldTransform((world.inverted() * device).inverted());
  if (mode != QPainter::CompositionMode_SourceOver) canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
  if (!cached.image.isNull())
    canvas.drawImage(QPoint(int(wholeX) + cached.origin.x(), int(wholeY) + cached.origin.y()), cached.image);
  if (mode != QPainter::CompositionMode_SourceOver) canvas.setCompositionMode(mode);
  canvas.setWorldTransform(world);
  return true;
}

std::size_t cachedAnnotationImageCount() { return images().size(); }

void clearAnnotationImageCache() { images().clear(); }

}  // namespace frambo
