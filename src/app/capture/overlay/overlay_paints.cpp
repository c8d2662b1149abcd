#include "app/capture/overlay/overlay_paints.h"

#include "app/annotations/annotation_handles.h"
#include "app/capture/annotation_painting.h"

#include <array>
#include <cmath>

namespace frambo::overlay_paints {

namespace {

QPen pen(QRgb color, double width) {
  QPen p{QColor::fromRgba(color), width};
  p.setCapStyle(Qt::FlatCap);
  p.setJoinStyle(Qt::MiterJoin);
  return p;
}

void addDashes(QPainterPath &path, Offset a, Offset b) {
  const Offset delta = b - a;
  const double length = delta.distance() - 36;
  if (length < 8) return;
  const int n = int(std::floor((length + 6) / 14));
  const double dash = (length - 6.0 * (n - 1)) / n;
  const Offset u = delta / delta.distance();
  Offset start = a + u * 18;
  for (int i = 0; i < n; ++i) {
    const Offset end = start + u * dash;
    path.moveTo(start.toQt());
    path.lineTo(end.toQt());
    start = end + u * 6;
  }
}

}  // namespace

const Paints &paints() {
  static const Paints p{QBrush(QColor::fromRgba(0xFFFFFFFF)), pen(0x99000000, 1), pen(0xCCFFFFFF, 1),
                        pen(0x66000000, 3),                   pen(0xCCFFFFFF, 1), pen(0x66000000, 3),
                        QBrush(QColor::fromRgba(0x66000000))};
  return p;
}

namespace {

struct FrameParts {
  QPainterPath brackets;
  QPainterPath dashes;
};

FrameParts cropFrameParts(const Rect &f) {
  FrameParts parts;
  const std::array<Offset, 4> corners = {f.topLeft(), f.topRight(), f.bottomRight(), f.bottomLeft()};
  const std::array<Offset, 4> signs = {Offset{1, 1}, Offset{-1, 1}, Offset{-1, -1}, Offset{1, -1}};
  for (int i = 0; i < 4; ++i) {
    const Offset c = corners[i], s = signs[i];
    parts.brackets.moveTo(c.dx + 12 * s.dx, c.dy);
    parts.brackets.lineTo(c.toQt());
    parts.brackets.lineTo(c.dx, c.dy + 12 * s.dy);
  }
  for (int i = 0; i < 4; ++i) addDashes(parts.dashes, corners[i], corners[(i + 1) % 4]);
  return parts;
}

}  // namespace

QPainterPath cropFramePath(const Rect &f) {
  FrameParts parts = cropFrameParts(f);
  parts.brackets.addPath(parts.dashes);
  return parts.brackets;
}

void paintCropFrame(QPainter &canvas, const Rect &rect, Size display) {
  // Brackets and dashes are stroked apart: a path of nothing but two-point
  // segments takes the raster engine's fast line path, while one cornered
  // subpath sends the whole frame through the general stroker (about 8 ms
  // for the frame of a 4K crop). Their strokes never overlap (the dashes
  // start 18 from each corner, the brackets end at 12), so the frame looks
  // as one stroke of the whole path; only a few antialiased edge pixels of
  // the shadow differ, by at most 2 levels.
  const FrameParts parts = cropFrameParts(keepInside(rect.inflate(1), display, 2));
  canvas.setBrush(Qt::NoBrush);
  QPen shadow = pen(frameShadow, 4);
  shadow.setCapStyle(Qt::SquareCap);
  const QPen frame = pen(frameColor, 2);
  for (const QPen &p : {shadow, frame}) {
    canvas.strokePath(parts.brackets, p);
    if (!parts.dashes.isEmpty()) canvas.strokePath(parts.dashes, p);
  }
}

void paintHandles(QPainter &canvas, const Offset *points, std::size_t count) {
  const Paints &p = paints();
  for (std::size_t i = 0; i < count; ++i) {
    const QRectF square = Rect::fromCenter(points[i], 8, 8).toQt();
    canvas.fillRect(square, p.handleFill);
    canvas.setPen(p.handleStroke);
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(square);
  }
}

void paintDashedOutline(QPainter &canvas, const Rect &rect) {
  static constexpr std::array<double, 2> pattern = {4, 3};
  QPainterPath outline;
  outline.addRect(rect.toQt());
  const QPainterPath dashes = dashedPath(outline, pattern, 1);
  canvas.strokePath(dashes, paints().outlineShadow);
  canvas.strokePath(dashes, paints().outline);
}

}  // namespace frambo::overlay_paints
