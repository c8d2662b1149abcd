/*
 * Draws annotations with QPainter. paintAnnotation hands paintCached a key variant, a bounds
 * function and a direct-drawing function, and draws directly when the cache declines. Direct
 * drawing visits the value with Painter, which picks the routine for its type. Shapes are built as
 * paths, filled first where the style asks for it, then stroked, so the outline lies over the
 * fill. Anything a drawing reads beyond the annotation itself has to show in paintVariant, or an
 * outdated image would be reused.
 */
#include "app/capture/annotation_painting.h"

#include "app/capture/annotation_painting_cache.h"
#include "app/capture/annotation_painting_text.h"
#include "app/annotations/annotations.h"
#include "app/capture/mask_painting.h"

#include <QColor>
#include <cmath>

namespace frambo {

namespace {

constexpr double kCornerRadius = 3;

// Replaces the colour's own alpha; out-of-range opacities are clamped to 0 to 1.
QColor withOpacity(QRgb color, double opacity) {
  QColor c = QColor::fromRgba(color);
  c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
  return c;
}

// Dashes are cut into the path by styledPath, which is why the pen itself is always solid.
void _strokePath(QPainter &canvas, const QPainterPath &path, const ToolStyle &style) {
  canvas.strokePath(styledPath(path, style.line(), style.width()), strokePen(style));
}

// The style's opacity applies to the fill only; the outline drawn by _strokePath keeps the plain
// colour.
void _fillPath(QPainter &canvas, const QPainterPath &path, const ToolStyle &style) {
  if (style.fill()) canvas.fillPath(path, withOpacity(style.color(), style.opacity()));
}

QPainterPath roundedRect(const Rect &r) {
  QPainterPath p;
  p.addRoundedRect(r.toQt(), kCornerRadius, kCornerRadius);
  return p;
}

// Needs at least one point, as front() on an empty span is undefined; callers check first.
QPainterPath throughPoints(std::span<const Offset> points) {
  QPainterPath p;
  p.moveTo(points.front().toQt());
  for (std::size_t i = 1; i < points.size(); ++i) p.lineTo(points[i].toQt());
  return p;
}

QPainterPath triangle(const std::array<Offset, 3> &corners) {
  QPainterPath p;
  p.moveTo(corners[0].toQt());
  p.lineTo(corners[1].toQt());
  p.lineTo(corners[2].toQt());
  p.closeSubpath();
  return p;
}

QPainterPath _markPath(const MarkAnnotation &a) {
  const auto pts = a.strokePoints();
  QPainterPath p;
  // A cross is two separate strokes, points 0 to 1 and 2 to 3, so no line joins them. Three points
  // make one bent line, and any other count gives an empty path.
  if (a.tool() == Tool::cross && pts.size() == 4) {
    p.moveTo(pts[0].toQt());
    p.lineTo(pts[1].toQt());
    p.moveTo(pts[2].toQt());
    p.lineTo(pts[3].toQt());
  } else if (pts.size() == 3) {
    p = throughPoints(pts);
  }
  return p;
}

void paintPolyline(QPainter &canvas, const PolylineAnnotation &a) {
  const auto pts = a.points().span();
  const ToolStyle &s = a.style();
  if (pts.empty()) return;
  if (pts.size() == 1) {
    // A round dot of the stroke's width, as a round cap on no length shows.
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(QColor::fromRgba(s.color()));
    canvas.drawEllipse(pts[0].toQt(), s.width() / 2, s.width() / 2);
    return;
  }
  QPainterPath path = throughPoints(pts);
  // Two points enclose no area, so a closed flag on them still draws a plain line.
  if (a.closed() && pts.size() > 2) {
    path.closeSubpath();
    _fillPath(canvas, path, s);
  }
  _strokePath(canvas, path, s);
}

void paintMarker(QPainter &canvas, const MarkerAnnotation &a) {
  const auto pts = a.points().span();
  if (pts.empty()) return;
  QPainterPath path = throughPoints(pts);
  // A single point gets a 0.1 long line, because a path without length leaves the stroker nothing
  // to put its round caps on.
  if (pts.size() == 1) path.lineTo(pts[0].dx + 0.1, pts[0].dy);
  QPen pen = strokePen(a.style());
  pen.setColor(withOpacity(a.style().color(), a.style().opacity()));
  // One stroke of the whole path, so the translucent ink does not darken
  // where the stroke crosses itself.
  canvas.strokePath(path, pen);
}

// The visitor for visitAnnotation, with one overload per annotation type. It holds references
// only, so it must not outlive the painter and context it was made from.
struct Painter {
  QPainter &canvas;
  const PaintContext &context;

  void operator()(const ArrowAnnotation &a) const { paintArrow(canvas, a.start(), a.end(), a.style()); }
  void operator()(const LineAnnotation &a) const {
    QPainterPath p;
    p.moveTo(a.start().toQt());
    p.lineTo(a.end().toQt());
    _strokePath(canvas, p, a.style());
  }
  void operator()(const PolylineAnnotation &a) const { paintPolyline(canvas, a); }
  void operator()(const RectAnnotation &a) const {
    const QPainterPath p = roundedRect(a.rect());
    _fillPath(canvas, p, a.style());
    _strokePath(canvas, p, a.style());
  }
  void operator()(const EllipseAnnotation &a) const {
    QPainterPath p;
    p.addEllipse(a.rect().toQt());
    _fillPath(canvas, p, a.style());
    _strokePath(canvas, p, a.style());
  }
  void operator()(const MarkAnnotation &a) const {
    if (a.style().box()) _strokePath(canvas, roundedRect(a.rect()), a.style());
    _strokePath(canvas, _markPath(a), a.style());
  }
  void operator()(const NumberAnnotation &a) const { paintNumber(canvas, a); }
  void operator()(const TextAnnotation &a) const { paintText(canvas, a); }
  void operator()(const MarkerAnnotation &a) const { paintMarker(canvas, a); }
  void operator()(const MaskAnnotation &a) const { paintMask(canvas, a, context); }
};

// What a value's drawing reads besides the value: the mosaic image under a
// mosaic mask.
std::uint64_t paintVariant(const Annotation &a, const PaintContext &context) {
  // Everything else is drawn from the value alone and shares variant 0.
  if (a.tool() != Tool::mask || a.style().look() != MaskLook::mosaic) return 0;
  const auto mosaic = context.mosaicFor(a.style().pixelBlock());
  // The image's cache key changes with its content, so a new mosaic misses the old entry. While
  // there is no mosaic the variant is 0, and what was painted then is not reused once one exists.
  return mosaic ? std::uint64_t(mosaic->image.cacheKey()) : 0;
}

// The logical area a value's drawing stays within.
Rect paintedBounds(const Annotation &a) {
  switch (a.tool()) {
    case Tool::mask: return maskPaintBounds(static_cast<const MaskAnnotation &>(a));
    case Tool::text: return textPaintBounds(static_cast<const TextAnnotation &>(a));
    case Tool::number: return numberPaintBounds(static_cast<const NumberAnnotation &>(a));
    // At width 4 the margin is 10, while an arrow head there is at most 14.4 wide and reaches 7.2
    // to each side. Larger heads or caps need a larger margin, or cached images would cut them
    // off.
    default:
      // Round caps, joins and arrow heads stay within twice the width of the
      // marked points.
      return a.bounds().inflate(2 * a.style().width() + 2);
  }
}

}  // namespace

QPen strokePen(const ToolStyle &style) {
  return QPen(QColor::fromRgba(style.color()), style.width(), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void paintAnnotation(QPainter &canvas, const Annotation &annotation, const PaintContext &context) {
  // Runs either on the cache's image or on the canvas itself, so it sets every hint and mode it
  // relies on and restores the painter. paintCached returns false before drawing anything, for
  // example under rotation or for an oversized image, so the fallback never paints twice.
  const auto direct = [&](QPainter &p) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    visitAnnotation(annotation, Painter{p, context});
    p.restore();
  };
  // Stroking wide antialiased paths, laying out and blurring text and
  // wearing stamps are the slow parts of a frame; the painted value is kept
  // as an image and later frames only blit it.
  if (!paintCached(canvas, annotation, paintVariant(annotation, context), [&] { return paintedBounds(annotation); },
                   direct))
    direct(canvas);
}

std::optional<ArrowGeometry> arrowGeometry(Offset from, Offset to, const ToolStyle &style) {
  const Offset v = to - from;
  const double L = v.distance();
  // Written as a negation so that a NaN length is refused too; it also keeps the division by L
  // below away from zero.
  if (!(L >= 1)) return std::nullopt;
  const bool both = style.heads() == ArrowHeads::both;
  ArrowGeometry g;
  // The cap leaves room for the shaft. Width 4 over length 100 gives a head of 18; with two heads
  // over length 12 it is 12 / 3 = 4, and the shaft keeps the middle third.
  g.headLength = std::min(4.5 * style.width(), both ? L / 3 : L / 2);
  g.headWidth = 0.8 * g.headLength;
  const Offset u = v / L;
  // The unit direction turned by a right angle, used to place the base corners on either side of
  // the shaft.
  const Offset n{-u.dy, u.dx};
  const double h = g.headLength;
  g.shaftStart = both ? from + u * h : from;
  // The shaft stops at the head's base, since a stroke running to the tip would blunt the point.
  // From (0, 0) to (100, 0) at width 4 it ends at (82, 0), with base corners at (82, 7.2) and (82,
  // -7.2).
  g.shaftEnd = to - u * h;
  const Offset half = n * (0.4 * h);
  g.tipHead = {to, g.shaftEnd + half, g.shaftEnd - half};
  if (both) g.tailHead = std::array<Offset, 3>{from, g.shaftStart + half, g.shaftStart - half};
  return g;
}

void paintArrow(QPainter &canvas, Offset from, Offset to, const ToolStyle &style) {
  const auto g = arrowGeometry(from, to, style);
  if (!g) return;
  // Saved here as well because callers can reach this without going through paintAnnotation.
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  QPainterPath shaft;
  shaft.moveTo(g->shaftStart.toQt());
  shaft.lineTo(g->shaftEnd.toQt());
  // The line style affects the shaft alone; the heads are filled solid.
  _strokePath(canvas, shaft, style);
  const QColor color = QColor::fromRgba(style.color());
  canvas.fillPath(triangle(g->tipHead), color);
  if (g->tailHead) canvas.fillPath(triangle(*g->tailHead), color);
  canvas.restore();
}

void paintBubble(QPainter &canvas, const Rect &textRect, const ToolStyle &style) {
  paintBubblePath(canvas, bubblePath(textRect, style), style);
}

}  // namespace frambo
