#include "app/capture/mask_painting.h"
#include "app/capture/mask_painting_stamp.h"

#include "app/annotations/text_layout.h"
#include "app/annotations/tool_style.h"
#include "toolkit/paint/blur.h"
#include "toolkit/paint/lru_cache.h"
#include "toolkit/paint/paint_layer.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QTextOption>
#include <cmath>
#include <numbers>

namespace frambo {

namespace {

constexpr double kTilt = -std::numbers::pi / 30;
constexpr double kMinFontSize = 7;

std::shared_ptr<QTextLayout> layStamp(const QString &text, double size, QRgb ink) {
  QFont font;
  font.setPointSizeF(size);  // a point is a pixel on the layout device
  font.setWeight(QFont::Black);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.12 * size);
  font.setHintingPreference(QFont::PreferNoHinting);
  auto layout = std::make_shared<QTextLayout>(text, font, textLayoutDevice());
  QTextOption option;
  option.setUseDesignMetrics(true);
  option.setWrapMode(QTextOption::NoWrap);
  layout->setTextOption(option);
  QTextCharFormat format;
  format.setForeground(QColor::fromRgba(ink));
  layout->setFormats({QTextLayout::FormatRange{0, int(text.size()), format}});
  layout->beginLayout();
  QTextLine line = layout->createLine();
  if (line.isValid()) {
    line.setLineWidth(1e6);
    // One line of height 1.0 x size, the glyphs centred in it.
    line.setPosition(QPointF(0, (size - line.height()) / 2));
  }
  layout->endLayout();
  return layout;
}

double naturalWidth(const QTextLayout &layout) {
  return layout.lineCount() > 0 ? layout.lineAt(0).naturalTextWidth() : 0;
}

struct Stamp {
  QImage image;
  QPoint origin;
};

struct StampKey {
  QString text;
  QRgb ink;
  double w, h;
  double sx, sy;
  double fx, fy;  // the sub-pixel part of the mask's centre on the device
  bool operator==(const StampKey &) const = default;
};
struct StampKeyHash {
  std::size_t operator()(const StampKey &k) const {
    std::size_t h = hashCombine(qHash(k.text), k.ink);
    for (const double d : {k.w, k.h, k.sx, k.sy, k.fx, k.fy}) h = hashCombine(h, std::hash<double>()(d));
    return h;
  }
};

LruCache<StampKey, Stamp, StampKeyHash> &stamps() {
  static auto *c = new LruCache<StampKey, Stamp, StampKeyHash>(std::size_t(32) << 20);
  return *c;
}

QPointF pointIn(const QRectF &area, MaskNoise &noise) {
  const double r1 = noise.next();
  const double r2 = noise.next();
  return {area.left() + r1 * area.width(), area.top() + r2 * area.height()};
}

// Erases the worn spots of the stamp drawn so far on `layer`: speckles,
// three faded blotches and four scratches, all from the seed alone.
void _wearStamp(PaintLayer &layer, const QTransform &t, const QRectF &area, std::uint32_t seed, double size) {
  QPainter &p = layer.painter();
  MaskNoise noise(seed);
  p.save();
  p.setCompositionMode(QPainter::CompositionMode_Clear);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  const int speckles =
      int(std::clamp<double>(std::llround(area.width() * area.height() / (size * size) * 6), 40, 600));
  for (int i = 0; i < speckles; ++i) {
    const double d = (0.025 + 0.06 * noise.next()) * size;
    const QPointF c = pointIn(area, noise);
    const double h = noise.next();
    p.drawEllipse(c, d, d * (1 + h) / 2);
  }
  p.restore();

  // The blotches are blurred, which QPainter cannot do while filling: they
  // go to a layer of their own that then cuts into the stamp.
  PaintLayer blotches(area, t);
  if (!blotches.isEmpty()) {
    QPainter &b = blotches.painter();
    b.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
      const double alpha = 0.55 + 0.3 * noise.next();
      const QPointF c = pointIn(area, noise);
      const double width = (1.2 + 1.6 * noise.next()) * size;
      const double height = (0.5 + 0.6 * noise.next()) * size;
      b.setBrush(QColor(0, 0, 0, int(std::lround(alpha * 255))));
      b.drawEllipse(c, width / 2, height / 2);
    }
    QImage cut = blotches.finish();
    gaussianBlur(cut, 0.35 * size * std::sqrt(std::abs(t.determinant())));
    p.save();
    p.resetTransform();
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    p.drawImage(blotches.origin() - layer.origin(), cut);
    p.restore();
  } else {
    for (int i = 0; i < 3 * 5; ++i) noise.next();
  }

  p.save();
  p.setCompositionMode(QPainter::CompositionMode_Clear);
  p.setPen(QPen(Qt::black, 0.045 * size, Qt::SolidLine, Qt::RoundCap));
  for (int i = 0; i < 4; ++i) {
    const QPointF c = pointIn(area, noise);
    const double angle = noise.next() * std::numbers::pi;
    const double length = (0.6 + 1.2 * noise.next()) * size;
    p.drawLine(c, c + QPointF(std::cos(angle), std::sin(angle)) * length);
  }
  p.restore();
}

// The stamp's frame around its own centre, and its border width.
struct StampGeometry {
  QRectF box;
  double border;
  // The box with room for the border: the layer the wear works in.
  QRectF area() const { return box.adjusted(-2 * border, -2 * border, 2 * border, 2 * border); }
};

StampGeometry stampGeometry(const CaptionLayout &layout) {
  const double size = layout.fontSize;
  const double w = layout.width + 0.9 * size, h = layout.height + 0.405 * size;
  return {QRectF(-w / 2, -h / 2, w, h), std::clamp(0.11 * size, 1.0, 6.0)};
}

// The stamp under transform t, which maps the stamp's own frame (origin at
// the mask's centre, already tilted) to device pixels.
Stamp renderStamp(const Rect &rect, const QString &text, QRgb ink, const QTransform &t) {
  const auto layout = captionLayout(rect, text, ink);
  if (!layout) return {};
  const double size = layout->fontSize;
  const StampGeometry geometry = stampGeometry(*layout);
  const QRectF box = geometry.box;
  const double bw = geometry.border;
  const QRectF area = geometry.area();
  PaintLayer layer(area, t);
  if (layer.isEmpty()) return {};
  QPainter &p = layer.painter();
  QColor outline = QColor::fromRgba(ink);
  outline.setAlphaF(0.92f);
  p.setPen(QPen(outline, bw));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(box, 0.25 * size, 0.25 * size);
  layout->text->draw(&p, QPointF(-layout->width / 2, -layout->height / 2));
  const std::uint32_t seed = captionHash(text) ^ std::uint32_t(std::llround(rect.width()));
  _wearStamp(layer, t, area, seed, size);
  const QPoint origin = layer.origin();
  return {layer.finish(), origin};
}

}  // namespace

std::optional<CaptionLayout> captionLayout(const Rect &rect, const QString &text, QRgb ink) {
  if (text.isEmpty()) return std::nullopt;
  // Laying out is the costly part, and a new mask asks twice (where it
  // paints, then the painting): the width at size 20 is kept per caption
  // and the last layout per thread, so no layout is shared across threads.
  thread_local QHash<QString, double> widthsAt20;
  auto known = widthsAt20.constFind(text);
  if (known == widthsAt20.cend()) known = widthsAt20.insert(text, naturalWidth(*layStamp(text, 20, ink)));
  const double w20 = *known, h20 = 20;
  if (!(w20 > 0)) return std::nullopt;
  const double size = std::min(rect.width() * 0.72 * 20 / w20, rect.height() * 0.5 * 20 / h20);
  if (!(size >= kMinFontSize) || !std::isfinite(size)) return std::nullopt;
  struct Last {
    QString text;
    QRgb ink;
    double size;
    CaptionLayout layout;
  };
  thread_local std::optional<Last> last;
  if (last && last->text == text && last->ink == ink && last->size == size) return last->layout;
  CaptionLayout out;
  out.fontSize = size;
  out.text = layStamp(text, size, ink);
  out.width = naturalWidth(*out.text);
  out.height = size;
  last = Last{text, ink, size, out};
  return out;
}

void paintCaption(QPainter &canvas, const Rect &rect, const ToolStyle &style) {
  const QString text = captionText(style.caption());
  if (text.isEmpty()) return;
  const QRgb ink = inkColor(style.ink());
  const QPointF centre = rect.center().toQt();
  const QTransform device = deviceTransformOf(canvas);
  const QTransform tilt = QTransform().rotateRadians(kTilt);
  if (!onlyScalesAndTranslates(device)) {
    const QTransform t = tilt * QTransform::fromTranslate(centre.x(), centre.y()) * device;
    const Stamp s = renderStamp(rect, text, ink, t);
    drawDeviceImage(canvas, s.origin, s.image);
    return;
  }
  // Rendered once per caption, size and sub-pixel place, then only moved by
  // whole device pixels: the wear's layers and blur are the costly part.
  const QPointF at = device.map(centre);
  const QPointF whole(std::floor(at.x()), std::floor(at.y()));
  const QPointF fraction = at - whole;
  const StampKey key{text, ink, rect.width(), rect.height(), device.m11(), device.m22(), fraction.x(), fraction.y()};
  Stamp s;
  if (!stamps().find(key, s)) {
    const QTransform t =
        tilt * QTransform::fromScale(device.m11(), device.m22()) * QTransform::fromTranslate(fraction.x(), fraction.y());
    s = renderStamp(rect, text, ink, t);
    stamps().insert(key, s, std::size_t(s.image.sizeInBytes()) + 64);
  }
  drawDeviceImage(canvas, QPoint(int(whole.x()), int(whole.y())) + s.origin, s.image);
}

std::optional<Rect> captionBounds(const Rect &rect, const ToolStyle &style) {
  const QString text = captionText(style.caption());
  if (text.isEmpty()) return std::nullopt;
  const auto layout = captionLayout(rect, text, inkColor(style.ink()));
  if (!layout) return std::nullopt;
  const QPointF centre = rect.center().toQt();
  const QTransform t = QTransform().rotateRadians(kTilt) * QTransform::fromTranslate(centre.x(), centre.y());
  return Rect::fromQt(t.mapRect(stampGeometry(*layout).area()));
}

void clearStampCache() { stamps().clear(); }

}  // namespace frambo
