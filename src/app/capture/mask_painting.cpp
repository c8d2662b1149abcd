/*
 * Paints a mask in two layers, its look and then its caption stamp, and computes the area that
 * drawing can reach. The torn outline is generated from the size alone, so the fill and the shadow
 * agree and a moved mask looks the same. The mosaic look reads prebuilt images from the paint
 * context. The bounds must follow any change to the jitter, shadow or stamp.
 */
#include "app/capture/mask_painting.h"

#include "app/annotations/box_annotations.h"
#include "app/capture/mask_painting_stamp.h"
#include "toolkit/paint/lru_cache.h"
#include "toolkit/paint/shadow.h"

#include <QColor>
#include <cmath>

namespace frambo {

namespace {

// Shared by the shadow drawing and maskPaintBounds(), so the two stay in step.
constexpr double kTornElevation = 2.5;

std::uint64_t tornShapeKey(double w, double h) {
  // Tagged so that no other shadowed shape of the same size shares it.
  return hashCombine(hashCombine(0x746f726eULL, std::hash<double>()(w)), std::hash<double>()(h));
}

void paintTorn(QPainter &canvas, const Rect &rect, QRgb color) {
  const QPainterPath path = tornPath(rect);
  // The path is moved to the origin because the key holds only width and height; the position is
  // passed separately.
  paintElevationShadow(canvas, path.translated(-rect.left, -rect.top), rect.topLeft(), 0xFF000000,
                       kTornElevation, true, tornShapeKey(rect.width(), rect.height()));
  canvas.fillPath(path, QColor::fromRgba(color));
}

void _paintMosaic(QPainter &canvas, const Rect &rect, double pixelBlock, const PaintContext &context) {
  const auto mosaic = context.mosaicFor(pixelBlock);
  if (!mosaic || !(mosaic->blockSize > 0) || mosaic->image.isNull()) return;
  const double b = mosaic->blockSize;
  // Grown outwards to the screen's block grid, so that blocks stay where
  // they are when the mask moves.
  const Rect dst{std::floor(rect.left / b) * b, std::floor(rect.top / b) * b, std::ceil(rect.right / b) * b,
                 std::ceil(rect.bottom / b) * b};
  // The mosaic has one pixel per block, so dividing by the block size gives its pixel coordinates.
  // With blocks of 8, a mask from 10 to 30 grows to 8 to 32 and reads mosaic pixels 1 to 4.
  const Rect src = dst.scale(1 / b);
  canvas.save();
  // Trims the grown area back to the mask.
  canvas.setClipRect(rect.toQt(), Qt::IntersectClip);
  // Smoothing would blend neighbouring blocks and blur their edges.
  canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
  canvas.drawImage(dst.toQt(), mosaic->image, src.toQt());
  canvas.restore();
}

}  // namespace

QPainterPath tornPath(const Rect &rect) {
  const double W = rect.width(), H = rect.height();
  const double m = std::min(W, H);
  // For a 100 x 50 box the amplitude is 3 and the step 6, so the long side is cut into 17 pieces
  // and the short one into 8. The upper limit of 5 is repeated in maskPaintBounds().
  const double a = std::clamp(0.06 * m, 1.5, 5.0);
  const double t = std::clamp(0.12 * m, 5.0, 14.0);
  MaskNoise noise(std::uint32_t(std::llround(7 * W + 13 * H)) & 0x7FFFFFFFu);
  const Offset corners[4] = {rect.topLeft(), rect.topRight(), rect.bottomRight(), rect.bottomLeft()};
  QPainterPath path;
  path.moveTo(corners[0].toQt());
  for (int i = 0; i < 4; ++i) {
    const Offset from = corners[i], to = corners[(i + 1) % 4];
    const Offset side = to - from;
    const double L = side.distance();
    const int k = std::max(1, int(std::lround(L / t)));
    // A side of zero length has no direction to divide out; it only gets its end corner.
    if (L > 0) {
      const Offset u = side / L;
      const Offset normal{-u.dy, u.dx};
      for (int j = 1; j < k; ++j) {
        // Maps 0..1 to -1..1, so points stray both inwards and outwards. The corners take no
        // jitter.
        const double r = noise.next();
        path.lineTo((from + u * (j * L / k) + normal * ((2 * r - 1) * a)).toQt());
      }
    }
    path.lineTo(to.toQt());
  }
  path.closeSubpath();
  return path;
}

void paintMask(QPainter &canvas, const MaskAnnotation &mask, const PaintContext &context) {
  const Rect &rect = mask.rect();
  // Written as a negated test so that NaN sizes are rejected as well as small or negative ones.
  if (!(rect.width() >= 1 && rect.height() >= 1) || !rect.isFinite()) return;
  const ToolStyle &style = mask.style();
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  switch (style.look()) {
    case MaskLook::straight: canvas.fillRect(rect.toQt(), QColor::fromRgba(style.color())); break;
    case MaskLook::torn: paintTorn(canvas, rect, style.color()); break;
    case MaskLook::mosaic: _paintMosaic(canvas, rect, style.pixelBlock(), context); break;
  }
  canvas.restore();
  paintCaption(canvas, rect, style);
}

Rect maskPaintBounds(const MaskAnnotation &mask) {
  const Rect rect = mask.rect().normalized();
  Rect out = rect;
  // The torn edge strays from the box by at most its largest amplitude.
  if (mask.style().look() == MaskLook::torn) out = rect.inflate(5 + elevationShadowExtent(kTornElevation));
  // The tilted stamp may reach outside the box, so its bounds are joined in.
  if (const auto stamp = captionBounds(mask.rect(), mask.style())) out = out.expandToInclude(*stamp);
  return out;
}

std::uint32_t captionHash(const QString &text) {
  std::uint32_t h = 0;
  for (const QChar unit : text) {
    // Unsigned 32-bit arithmetic wraps on overflow, which keeps the result the same on every
    // platform.
    h += unit.unicode();
    h += h << 10;
    h ^= h >> 6;
  }
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  h &= 0x3FFFFFFFu;
  return h == 0 ? 1 : h;
}

void clearMaskPaintCaches() { clearStampCache(); }

}  // namespace frambo
