/*
 * Paints the full-size layer under the overlay's panels and, separately, the intro flash and ring.
 * OverlayScene::of gathers what the painter needs from the session, and painting then works from
 * that scene and the presentation state. A live display gets a wash and a tinted crop; a frozen
 * one tries the cached route first and otherwise composes image, annotations, decorations and
 * dimming in that order. The crosshair and its label go on top either way. The label's text, font
 * and box come from the same helpers for measuring and for drawing, so the area repainted on a
 * pointer move fits what is drawn.
 */
#include "app/capture/overlay/overlay_painter.h"

#include "app/annotations/annotation_handles.h"
#include "app/capture/annotation_painting.h"
#include "app/capture/overlay/overlay_base_cache.h"
#include "app/capture/overlay/overlay_paints.h"
#include "toolkit/paint/shadow.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>
#include <cmath>

namespace frambo {

using namespace overlay_paints;

namespace {

constexpr double kLabelHeight = 40;
constexpr double kLabelOffset = 14;
constexpr double kEdge = 4;

// Shared by labelBox, which measures the text, and _paintCrosshair, which draws it; a different
// font in either would make the text miss its box.
QFont labelFont() {
  QFont font;
  font.setPixelSize(13);
  font.setWeight(QFont::Medium);
  return font;
}

bool isNonEmpty(const std::optional<Rect> &r) { return r && !r->isEmpty(); }

}  // namespace

OverlayScene OverlayScene::of(const CaptureSession &session) {
  OverlayScene scene;
  scene.source = &session;
  scene.target = session.target();
  // A disposed screen leaves `frozen` null, and paint then treats the display as live.
  if (const CapturedScreen *screen = session.screen(); screen && !screen->isDisposed()) {
    scene.frozen = screen->image();
    scene.frozenSize = screen->target().size;
  }
  scene.selection = session.selection();
  scene.hasSelection = session.hasSelection();
  // Without mosaics paintContext stays unset, and the uncached route of _paintFrozen then leaves
  // out annotations and decorations.
  if (!session.mosaics().empty()) {
    std::vector<PaintContext::Mosaic> mosaics;
    for (const auto &[block, image] : session.mosaics()) mosaics.push_back({image, block});
    scene.paintContext = PaintContext(std::move(mosaics));
  }
  scene.annotations = session.annotations();
  scene.draft = session.draft();
  scene.selectedIndices = session.selectedIndices();
  scene.selected = session.selected();
  scene.polylineCanClose = session.polylineCanClose();
  scene.polylineStart = session.polylineStart();
  return scene;
}

std::array<Offset, 8> selectionHandles(const Rect &rect, Size size) { return rectHandles(keepInside(rect, size, 4)); }

OverlayPainter::OverlayPainter(OverlayScene scene, OverlayPresentation presentation, const PanelTheme &theme,
                               QImage logo, OverlayBaseCache *cache)
    : scene_(std::move(scene)),
      presentation_(std::move(presentation)),
      theme_(theme),
      logo_(std::move(logo)),
      cache_(cache) {}

double OverlayPainter::_scale() const { return scene_.target ? scene_.target->scale : 1.0; }

// Session and theme are compared by address and the logo by its cacheKey, so the test stays cheap;
// edits within the same session are not seen here.
bool OverlayPainter::shouldRepaint(const OverlayPainter &previous) const {
  const OverlayPresentation &a = presentation_, &b = previous.presentation_;
  return scene_.source != previous.scene_.source || &theme_ != &previous.theme_ || a.cursor != b.cursor ||
         a.sizeLabel != b.sizeLabel || a.editingIndex != b.editingIndex ||
         logo_.cacheKey() != previous.logo_.cacheKey() || a.marquee != b.marquee;
}

void OverlayPainter::paint(QPainter &canvas, Size size) const {
  if (!scene_.target) return;
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  const QRectF whole(0, 0, size.width, size.height);
  if (scene_.frozen.isNull()) {
    canvas.fillRect(whole, QColor::fromRgba(liveWash));
    if (isNonEmpty(scene_.selection)) {
      canvas.fillRect(scene_.selection->toQt(), QColor::fromRgba(tint));
      paintCropFrame(canvas, *scene_.selection, size);
    }
  } else {
    _paintFrozen(canvas, size);
  }
  _paintCrosshair(canvas, size);
  canvas.restore();
}

void OverlayPainter::_paintFrozen(QPainter &canvas, Size size) const {
  // True ends the frozen part here; otherwise the frame is composed step by step below.
  if (cache_ && _paintFrozenCached(canvas, size)) return;
  _paintFrozenImage(canvas);
  // _paintAnnotations and _paintDecorations dereference the selection for their clip, so they must
  // not be reached without a crop area.
  if (!isNonEmpty(scene_.selection)) {
    _paintSurroundings(canvas, size);
    return;
  }
  if (scene_.paintContext) {
    _paintAnnotations(canvas);
    _paintDecorations(canvas);
  }
  // Last, so that the crop frame and handles lie over marks that reach the crop edge.
  _paintSurroundings(canvas, size);
}

void OverlayPainter::_paintFrozenImage(QPainter &canvas) const {
  canvas.save();
  canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
  canvas.setRenderHint(QPainter::Antialiasing, false);
  const QImage &image = scene_.frozen;
  const std::optional<DeviceGrid> grid = deviceGrid(canvas);
  // The image must have exactly the display's size in device pixels: 1280 points at scale 1.5 need
  // 1920 pixels. Rounding lets fractional products match too.
  if (grid && image.width() == std::lround(scene_.frozenSize.width * grid->scale) &&
      image.height() == std::lround(scene_.frozenSize.height * grid->scale)) {
    // One image pixel per device pixel: a plain blit, no scaling path; an
    // opaque image by row copies on several threads.
    if (!cache_ || !cache_->frozenOpaque(image) || !copyOpaqueAtDevicePixels(canvas, *grid, QPoint(0, 0), image))
      drawAtDevicePixels(canvas, *grid, QPoint(0, 0), image);
  } else {
    canvas.drawImage(QRectF(0, 0, scene_.frozenSize.width, scene_.frozenSize.height), image);
  }
  canvas.restore();
}

void OverlayPainter::_paintAnnotations(QPainter &canvas) const {
  // Needs both paintContext and selection to be set; _paintFrozen checks them before calling.
  const PaintContext &context = *scene_.paintContext;
  canvas.save();
  canvas.setClipRect(scene_.selection->toQt(), Qt::IntersectClip);
  for (std::size_t i = 0; i < scene_.annotations.size(); ++i) {
    if (presentation_.editingIndex && std::size_t(*presentation_.editingIndex) == i) continue;
    paintAnnotation(canvas, *scene_.annotations[i], context);
  }
  canvas.restore();
}

// Repeats the conditions of the steps in _paintDecorations, which returns early when this is
// false. A new kind of decoration has to be added here too, or it is not drawn when it is the only
// one.
bool OverlayPainter::_hasDecorations() const {
  return scene_.draft || (scene_.polylineCanClose && scene_.polylineStart) ||
         (!presentation_.editingIndex && !scene_.selectedIndices.empty()) || isNonEmpty(presentation_.marquee);
}

void OverlayPainter::_paintSurroundings(QPainter &canvas, Size size) const {
  const QRectF whole(0, 0, size.width, size.height);
  if (!isNonEmpty(scene_.selection)) {
    canvas.fillRect(whole, paints().dim);
    return;
  }
  const Rect crop = *scene_.selection;
  QPainterPath surroundings;
  // With the odd-even rule a point inside the crop lies in both rectangles and is left out, while
  // a point outside lies in one and is dimmed.
  surroundings.setFillRule(Qt::OddEvenFill);
  surroundings.addRect(whole);
  surroundings.addRect(crop.toQt());
  canvas.fillPath(surroundings, paints().dim);
  paintCropFrame(canvas, crop, size);
  if (scene_.hasSelection) {
    const Size display = scene_.target ? scene_.target->size : Size{};
    const auto handles = selectionHandles(crop, display);
    paintHandles(canvas, handles.data(), handles.size());
  }
}

void OverlayPainter::_paintDecorations(QPainter &canvas) const {
  if (!_hasDecorations()) return;
  const PaintContext &context = *scene_.paintContext;
  canvas.save();
  canvas.setClipRect(scene_.selection->toQt(), Qt::IntersectClip);
  if (scene_.draft) paintAnnotation(canvas, *scene_.draft, context);
  _paintCloseHint(canvas);
  if (!presentation_.editingIndex) {
    // A single selected mark shows its handles, or a dashed outline if it has none; several
    // selected marks show outlines only.
    if (scene_.selectedIndices.size() == 1 && scene_.selected) {
      const std::vector<Offset> handles = scene_.selected->handles();
      if (handles.empty()) {
        paintDashedOutline(canvas, scene_.selected->bounds().inflate(3));
      } else {
        paintHandles(canvas, handles.data(), handles.size());
      }
    } else if (scene_.selectedIndices.size() > 1) {
      for (int index : scene_.selectedIndices) {
        // The sign is tested before the cast, since a negative index would turn into a huge
        // unsigned one.
        if (index < 0 || std::size_t(index) >= scene_.annotations.size()) continue;
        paintDashedOutline(canvas, scene_.annotations[index]->bounds().inflate(3));
      }
    }
  }
  if (isNonEmpty(presentation_.marquee)) {
    canvas.fillRect(presentation_.marquee->toQt(), QColor::fromRgba(tint));
    paintDashedOutline(canvas, *presentation_.marquee);
  }
  canvas.restore();
}

void OverlayPainter::_paintCloseHint(QPainter &canvas) const {
  if (!scene_.polylineCanClose || !scene_.polylineStart) return;
  const Offset start = *scene_.polylineStart;
  // 8 is the radius of the 16-wide circle, so the pointer counts as near when it is within the
  // ring.
  const bool near = presentation_.pointer && (*presentation_.pointer - start).distance() <= 8;
  const QRectF circle = Rect::fromCenter(start, 16, 16).toQt();
  if (near) {
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(paints().handleFill);
    canvas.drawEllipse(circle);
  }
  canvas.setBrush(Qt::NoBrush);
  canvas.setPen(paints().handleStroke);
  canvas.drawEllipse(circle);
  canvas.setPen(Qt::NoPen);
  canvas.setBrush(paints().line.color());
  canvas.drawEllipse(circle.adjusted(1, 1, -1, -1));
}

// The size wins over the position while sizeLabel is set and the crop is not empty. Values are
// scaled to device pixels before rounding: a width of 100.4 at scale 1.5 is 150.6 and reads 151.
QString OverlayPainter::labelText() const {
  const double s = _scale();
  const auto number = [](double v) { return QString::number(qint64(std::round(v))); };
  if (presentation_.sizeLabel && isNonEmpty(scene_.selection)) {
    return number(scene_.selection->width() * s) + QStringLiteral(" × ") + number(scene_.selection->height() * s);
  }
  if (!presentation_.cursor) return {};
  return number(presentation_.cursor->dx * s) + QStringLiteral(", ") + number(presentation_.cursor->dy * s);
}

std::optional<Rect> OverlayPainter::labelBox(Size size) const {
  if (!presentation_.cursor) return std::nullopt;
  const Offset c = *presentation_.cursor;
  const double logoSpace = logo_.isNull() ? 0 : 28;
  // 20 is the padding of 10 on both sides; the logo's 28 is its width of 20 plus a gap of 8, the
  // same step _paintCrosshair moves the text by.
  const double w = QFontMetricsF(labelFont()).horizontalAdvance(labelText()) + 20 + logoSpace;
  double left = c.dx + kLabelOffset;
  // Flips the label to the other side of the cursor when it would come too near the edge. On an
  // overlay 1920 wide, a label of 120 at cursor x = 1800 would end at 1934, past 1916, so it
  // starts at 1666 instead.
  if (left + w > size.width - kEdge) left = c.dx - kLabelOffset - w;
  double top = c.dy + kLabelOffset;
  if (top + kLabelHeight > size.height - kEdge) top = c.dy - kLabelOffset - kLabelHeight;
  return Rect::fromLTWH(left, top, w, kLabelHeight);
}

std::optional<Rect> OverlayPainter::crosshairBounds(Size size) const {
  if (!scene_.target || !presentation_.cursor) return std::nullopt;
  const Offset c = *presentation_.cursor;
  // The arms reach 12 from the centre, so a half-width of 14 leaves 2 for the stroke. The centre
  // is rounded exactly as in _paintCrosshair.
  const Rect arms = Rect::fromCenter({std::round(c.dx) + 0.5, std::round(c.dy) + 0.5}, 28, 28);
  // labelBox is empty only without a cursor, which was ruled out above. The elevation of 6 must
  // match the shadow _paintCrosshair paints, or a moving label would leave shadow behind.
  const Rect box = labelBox(size)->inflate(elevationShadowExtent(6));
  return arms.expandToInclude(box);
}

void OverlayPainter::_paintCrosshair(QPainter &canvas, Size size) const {
  if (!presentation_.cursor) return;
  // The half puts the arms' axes on pixel centres at scale 1, so a thin line is not smeared over
  // two rows: 100.3 becomes 100.5.
  const Offset c{std::round(presentation_.cursor->dx) + 0.5, std::round(presentation_.cursor->dy) + 0.5};
  QPainterPath arms;
  // Each arm runs from 3 to 12 out from the centre, which keeps the spot under the pointer
  // uncovered.
  for (const Offset dir : {Offset{-1, 0}, Offset{1, 0}, Offset{0, -1}, Offset{0, 1}}) {
    arms.moveTo((c + dir * 3).toQt());
    arms.lineTo((c + dir * 12).toQt());
  }
  canvas.strokePath(arms, paints().lineShadow);
  canvas.strokePath(arms, paints().line);

  const Rect box = *labelBox(size);
  QPainterPath outline;
  outline.addRoundedRect(QRectF(0, 0, box.width(), box.height()), 8, 8);
  // The outline sits at the origin and its height and corners are fixed, so only the width tells
  // shapes apart. It enters in steps of 1/64: 120.5 gives 7712.
  const std::uint64_t key = 0x4C4142454Cull ^ std::uint64_t(std::llround(box.width() * 64));
  paintElevationShadow(canvas, outline, box.topLeft(), 0xFF000000, 6, true, key);
  canvas.setPen(Qt::NoPen);
  canvas.setBrush(theme_.background());
  canvas.drawRoundedRect(box.toQt(), 8, 8);

  const double contentLeft = box.left + 10;
  double textLeft = contentLeft;
  if (!logo_.isNull()) {
    canvas.save();
    canvas.setRenderHint(QPainter::SmoothPixmapTransform, true);
    canvas.drawImage(QRectF(contentLeft, box.top + 10, 20, 20), logo_);
    canvas.restore();
    textLeft += 28;
  }
  const QFont font = labelFont();
  const QFontMetricsF metrics(font);
  canvas.setFont(font);
  canvas.setPen(theme_.foreground());
  const double textTop = box.top + (kLabelHeight - metrics.height()) / 2;
  // drawText takes the baseline, not the top, hence the ascent added to the centred top.
  canvas.drawText(QPointF(textLeft, textTop + metrics.ascent()), labelText());
}

IntroPainter::IntroPainter(const void *animation, double value, Rect rect, Size displaySize, bool flash)
    : animation_(animation), value_(value), rect_(rect), displaySize_(displaySize), flash_(flash) {}

bool IntroPainter::shouldRepaint(const IntroPainter &previous) const {
  return animation_ != previous.animation_ || rect_ != previous.rect_ || displaySize_ != previous.displaySize_ ||
         flash_ != previous.flash_;
}

double IntroPainter::easeOut(double t) {
  // Cubic Bezier (0, 0), (0.58, 1): solve x(u) = t by bisection, then y(u).
  t = std::clamp(t, 0.0, 1.0);
  // One coordinate of a cubic Bezier from 0 to 1, with a and b as its inner control values.
  const auto bez = [](double a, double b, double u) {
    const double v = 1 - u;
    return 3 * v * v * u * a + 3 * v * u * u * b + u * u * u;
  };
  double lo = 0, hi = 1;
  // x(u) only rises over 0..1, so bisection finds the one solution, and 40 halvings narrow it to
  // 2^-40. For t = 0.5, u comes to about 0.626 and the result to about 0.685.
  for (int i = 0; i < 40; ++i) {
    const double mid = (lo + hi) / 2;
    (bez(0.0, 0.58, mid) < t ? lo : hi) = mid;
  }
  return bez(0.0, 1.0, (lo + hi) / 2);
}

void IntroPainter::paintRing(QPainter &canvas, const Rect &rect, double width, const QColor &color) {
  // The mitred stroke of a rectangle as four bars on whole device pixels:
  // the raster engine strokes a display-sized rectangle through its general
  // path (some 5 ms at 5K), while bars on the pixel grid are plain fills,
  // and bars that meet on it blend no pixel twice. The edges land within
  // half a device pixel of the stroke's, which shows no difference on a
  // frame that pulses for a moment.
  const double half = width / 2;
  const double dpr = canvas.device() != nullptr ? canvas.device()->devicePixelRatio() : 1;
  const QTransform &m = canvas.transform();
  const bool grid = m.type() <= QTransform::TxTranslate && m.dx() == std::round(m.dx()) && m.dy() == std::round(m.dy());
  // Rounds to the nearest device pixel: at a ratio of 2, 10.3 becomes 10.5. Off the grid the value
  // is kept and antialiasing is switched on instead.
  const auto snap = [&](double v) { return grid ? std::round(v * dpr) / dpr : v; };
  const double ol = snap(rect.left - half), ot = snap(rect.top - half);
  // The bounds keep the edges in order when the ring is wider than the rectangle, as clamp
  // requires. For 10 to 12 with width 5 and a ratio of 2, the outer edges are 7.5 and 14.5 and
  // both inner ones 12.5, so the side bars meet without overlapping.
  const double or_ = std::max(snap(rect.right + half), ol), ob = std::max(snap(rect.bottom + half), ot);
  const double il = std::clamp(snap(rect.left + half), ol, or_), it = std::clamp(snap(rect.top + half), ot, ob);
  const double ir = std::clamp(snap(rect.right - half), il, or_), ib = std::clamp(snap(rect.bottom - half), it, ob);
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing, !grid);
  // The top and bottom bars take the corners and the side bars only fill the height between them,
  // so a translucent colour stays even.
  canvas.fillRect(QRectF(QPointF(ol, ot), QPointF(or_, it)), color);
  canvas.fillRect(QRectF(QPointF(ol, ib), QPointF(or_, ob)), color);
  canvas.fillRect(QRectF(QPointF(ol, it), QPointF(il, ib)), color);
  canvas.fillRect(QRectF(QPointF(ir, it), QPointF(or_, ib)), color);
  canvas.restore();
}

void IntroPainter::paint(QPainter &canvas, Size size) const {
  const double v = value_;
  if (v >= 1) return;
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  // The flash is over at 80% of the animation: at 0.4 the eased value is about 0.685 and the
  // white's opacity about 0.24.
  if (flash_ && v < 0.8) {
    const double e = easeOut(1 - v / 0.8);
    canvas.fillRect(QRectF(0, 0, size.width, size.height), colorWithOpacity(Qt::white, 0.35 * e));
  }
  const double t = easeOut(1 - v);
  if (t > 0) {
    // The ring is widest at the start, 5, and so reaches 2.5 beyond this frame; the margin of 3
    // keeps it on the display even when rect_ fills it. From there it thins towards 1 while fading
    // out.
    const Rect frame = keepInside(rect_.inflate(1), displaySize_, 3);
    paintRing(canvas, frame, 4 * t + 1, colorWithOpacity(QColor::fromRgba(frameColor), 0.9 * t));
  }
  canvas.restore();
}

}  // namespace frambo
