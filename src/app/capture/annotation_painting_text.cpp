/*
 * Draws number badges and text annotations, and works out the logical areas those drawings cover.
 * The laid-out labels of badges and the blurred shadows of text live in two least-recently-used
 * caches shared by every call, keyed by what shapes the result and not by position, so a moved
 * annotation finds its old entry. paintText goes from bubble to shadow to glyphs, each over the
 * last. The bounds functions repeat the measurements of the paint functions, so a change to what
 * is drawn must be made in both.
 */
#include "app/capture/annotation_painting_text.h"

#include "app/capture/annotation_painting.h"
#include "app/capture/annotation_painting_cache.h"
#include "app/annotations/number_annotation.h"
#include "app/annotations/text_annotation.h"
#include "toolkit/paint/blur.h"
#include "toolkit/paint/lru_cache.h"
#include "toolkit/paint/paint_layer.h"

#include <QColor>
#include <cmath>
#include <memory>

namespace frambo {

namespace {

// Number and font size are enough, because numberLabelStyle sets everything else to constants. A
// style that varied in another way would need a further field here.
struct LabelKey {
  std::int64_t number;
  double fontSize;
  bool operator==(const LabelKey &) const = default;
};
struct LabelKeyHash {
  std::size_t operator()(const LabelKey &k) const {
    return hashCombine(std::hash<std::int64_t>()(k.number), std::hash<double>()(k.fontSize));
  }
};
using Label = std::shared_ptr<const TextLayout>;

// Each entry is inserted at cost 1, against a limit of 1024. The cache is allocated once and never
// deleted, so no destructor runs on it at exit.
LruCache<LabelKey, Label, LabelKeyHash> &labels() {
  static auto *c = new LruCache<LabelKey, Label, LabelKeyHash>(1024);
  return *c;
}

Label labelFor(const NumberAnnotation &a) {
  const TextStyle style = numberLabelStyle(a);
  const LabelKey key{a.number(), style.fontSize};
  Label label;
  if (!labels().find(key, label)) {
    label = std::make_shared<const TextLayout>(QString::number(a.number()), style, TextAnnotation::kNoWrap);
    labels().insert(key, label, 1);
  }
  return label;
}

// What a text's shadow depends on: the glyphs, their style and the scale.
struct ShadowKey {
  QString text;
  TextStyle style;
  double wrapWidth;
  double sx, sy;
  bool operator==(const ShadowKey &) const = default;
};
// Covers only part of the style; operator== settles collisions, and equal keys still hash alike.
struct ShadowKeyHash {
  std::size_t operator()(const ShadowKey &k) const {
    std::size_t h = qHash(k.text);
    for (const double d : {k.style.fontSize, k.wrapWidth, k.sx, k.sy}) h = hashCombine(h, std::hash<double>()(d));
    h = hashCombine(h, std::size_t(k.style.weight) << 4 | k.style.italic << 2 | k.style.underline << 1 |
                           k.style.lineThrough);
    return hashCombine(h, k.style.color);
  }
};
struct Shadow {
  QImage image;
  QPoint origin;  // relative to the device pixel of the shadow's own origin
};

// The limit is 32 MiB, since entries are charged by their image bytes.
LruCache<ShadowKey, Shadow, ShadowKeyHash> &shadows() {
  static auto *c = new LruCache<ShadowKey, Shadow, ShadowKeyHash>(std::size_t(32) << 20);
  return *c;
}

// How far italics and decorations may reach past a line's laid-out box.
double glyphOverhang(const TextLayout &layout) { return 0.3 * layout.height() / std::max(1, layout.lineCount()); }

// The laid-out lines as drawn: a word too long for the wrap width runs past it.
Rect glyphBox(const TextLayout &layout) {
  double right = layout.width();
  const QTextLayout &lines = layout.qtLayout();
  for (int i = 0; i < lines.lineCount(); ++i) {
    const QTextLine line = lines.lineAt(i);
    right = std::max(right, line.x() + line.naturalTextWidth());
  }
  return Rect(0, 0, right, layout.height());
}

// Three standard deviations hold practically all of a Gaussian. With a sigma of 4 the margin is 14
// plus the overhang.
double shadowExtent(const TextLayout &layout, const TextShadow &shadow) {
  return 3 * sigmaForBlurRadius(shadow.blurRadius) + 2 + glyphOverhang(layout);
}

// A blurred shadow shows no half-pixel step: it goes to the nearest device
// pixel, rounding halves up so that a whole-pixel move never changes it.
QPoint nearestPixel(QPointF p) { return QPoint(int(std::floor(p.x() + 0.5)), int(std::floor(p.y() + 0.5))); }

// The layout's glyphs in the shadow's colour, blurred, under transform t.
Shadow renderShadow(const TextLayout &layout, const QTransform &t, const TextShadow &shadow) {
  const double sigma = sigmaForBlurRadius(shadow.blurRadius);
  // The layout's own bounding box spans its whole line width (unbounded for
  // unwrapped text); the glyphs lie within the laid-out size, plus the
  // overhang of italics and decorations.
  const double extent = shadowExtent(layout, shadow);
  const QRectF glyphs = glyphBox(layout).toQt();
  PaintLayer layer(glyphs.adjusted(-extent, -extent, extent, extent), t);
  if (layer.isEmpty()) return {};
  QPainter &p = layer.painter();
  layout.qtLayout().draw(&p, QPointF(0, 0));
  // The fill below is in the layer's device pixels, so the logical transform has to go first.
  p.resetTransform();
  // SourceIn keeps the coverage of the glyphs already drawn and replaces their colour, so the fill
  // must follow the text.
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(QRect(QPoint(0, 0), layer.size()), QColor::fromRgba(shadow.color));
  QImage image = layer.finish();
  // The square root of the determinant turns the logical sigma into device pixels: at scale 2 on
  // both axes it is 4, and sigma doubles.
  gaussianBlur(image, sigma * std::sqrt(std::abs(t.determinant())));
  return {image, layer.origin()};
}

void paintShadow(QPainter &canvas, const TextAnnotation &a, const TextStyle &style) {
  const TextShadow &shadow = *style.shadow;
  const Offset at = a.position() + shadow.offset;
  const QTransform device = deviceTransformOf(canvas);
  // Under rotation or shear the shadow is rendered anew on each call, with its position inside the
  // transform, so its origin is already absolute.
  if (!onlyScalesAndTranslates(device)) {
    const Shadow s = renderShadow(a.layout(), QTransform::fromTranslate(at.dx, at.dy) * device, shadow);
    drawDeviceImage(canvas, s.origin, s.image);
    return;
  }
  const ShadowKey key{a.text(), style, a.wrapWidth(), device.m11(), device.m22()};
  Shadow s;
  if (!shadows().find(key, s)) {
    // Rendered at scale only, without the position, to match a key that leaves the position out.
    s = renderShadow(a.layout(), QTransform::fromScale(device.m11(), device.m22()), shadow);
    // The extra 64 gives even an empty image a cost.
    shadows().insert(key, s, std::size_t(s.image.sizeInBytes()) + 64);
  }
  // The kept origin is relative, so the rounded position is added on each draw: 10.5 goes to 11
  // and -0.5 to 0.
  drawDeviceImage(canvas, nearestPixel(device.map(at.toQt())) + s.origin, s.image);
}

}  // namespace

TextStyle numberLabelStyle(const NumberAnnotation &a) {
  TextStyle t;
  t.color = 0xFFFFFFFF;
  t.fontSize = 1.15 * a.radius();
  t.weight = 700;
  t.height = 1.0;
  t.decorationColor = t.color;
  return t;
}

void paintNumber(QPainter &canvas, const NumberAnnotation &a) {
  const double r = a.radius();
  // Written as a negation so that NaN is turned away too.
  if (!(r > 0)) return;
  const QPointF c = a.center().toQt();
  canvas.setPen(Qt::NoPen);
  canvas.setBrush(QColor::fromRgba(0x40000000));
  canvas.drawEllipse(c, r, r);
  // The coloured disc is one unit smaller, leaving a ring of the translucent black one; at a
  // radius of 1 or less only the black disc is drawn.
  if (r > 1) {
    canvas.setBrush(QColor::fromRgba(a.style().color()));
    canvas.drawEllipse(c, r - 1, r - 1);
  }
  const Label label = labelFor(a);
  // Centred in a line box 2r wide whose vertical middle is the centre.
  const double x = c.x() - r + (2 * r - label->width()) / 2;
  const double y = c.y() - label->height() / 2;
  label->qtLayout().draw(&canvas, QPointF(x, y));
}

void paintBubblePath(QPainter &canvas, const QPainterPath &bubble, const ToolStyle &style) {
  canvas.fillPath(bubble, Qt::white);
  const QPen pen(QColor::fromRgba(style.color()), std::max(2.0, 0.1 * style.fontSize()), Qt::SolidLine, Qt::FlatCap,
                 Qt::RoundJoin);
  canvas.strokePath(bubble, pen);
}

void paintText(QPainter &canvas, const TextAnnotation &a) {
  if (a.text().isEmpty()) return;
  if (a.style().frame() == TextFrame::bubble) paintBubblePath(canvas, a.bubble(), a.style());
  const TextStyle style = TextAnnotation::textStyle(a.style());
  if (style.shadow) paintShadow(canvas, a, style);
  a.layout().qtLayout().draw(&canvas, a.position().toQt());
}

Rect numberPaintBounds(const NumberAnnotation &a) {
  const double r = std::max(0.0, a.radius());
  const Label label = labelFor(a);
  // A number with many digits can be wider than its disc, so the larger of the two sets the half
  // side of the square.
  const double half = std::max({r, label->width() / 2 + glyphOverhang(*label), label->height() / 2});
  return Rect::fromCenter(a.center(), 2 * half, 2 * half).inflate(1);
}

Rect textPaintBounds(const TextAnnotation &a) {
  const TextLayout &layout = a.layout();
  Rect r = glyphBox(layout).shift(a.position()).expandToInclude(a.textRect()).inflate(glyphOverhang(layout) + 1);
  if (a.style().frame() == TextFrame::bubble && !a.bubble().isEmpty())
    r = r.expandToInclude(Rect::fromQt(a.bubble().boundingRect()).inflate(std::max(2.0, 0.1 * a.style().fontSize())));
  const TextStyle style = TextAnnotation::textStyle(a.style());
  // The shadow's box is moved by its offset and grown by the same extent renderShadow uses.
  if (style.shadow)
    r = r.expandToInclude(glyphBox(layout).shift(a.position() + style.shadow->offset).inflate(shadowExtent(layout, *style.shadow) + 1));
  return r;
}

// Labels are shared pointers, so one still held by a caller outlives the clearing.
void clearAnnotationPaintCaches() {
  labels().clear();
  shadows().clear();
  clearAnnotationImageCache();
}

}  // namespace frambo
