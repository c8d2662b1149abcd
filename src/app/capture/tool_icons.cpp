/*
 * Builds tool icons as filled paths and paints them at a chosen size. A tool is mapped to a
 * builder function, the widget passes that builder to a painter, and the painter calls it with the
 * scale from the 24-unit design square to pixels. The outlines rely on the even-odd rule: an area
 * inside one contour is filled, inside two is empty, inside three is filled again.
 */
#include "app/capture/tool_icons.h"

#include <QColor>
#include <QPaintEvent>
#include <cmath>

namespace frambo {

namespace {

// Each call adds a closed contour of its own, so several calls on one path combine under its fill
// rule.
void addPolygon(QPainterPath &path, std::initializer_list<QPointF> points, double f) {
  bool first = true;
  for (const QPointF &p : points) {
    if (first) path.moveTo(p * f);
    else path.lineTo(p * f);
    first = false;
  }
  path.closeSubpath();
}

void addRect(QPainterPath &path, double l, double t, double r, double b, double f) {
  addPolygon(path, {{l, t}, {r, t}, {r, b}, {l, b}}, f);
}

}  // namespace

void PathIconPainter::paint(QPainter &canvas, QSizeF size) const {
  // pathOf() returns null for some tools; such an icon paints nothing.
  if (!builder_) return;
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  // Only the width sets the scale: 20 pixels give a factor of 20 / 24, about 0.83, for both axes.
  canvas.fillPath(builder_(size.width() / 24), QColor::fromRgba(color_));
  canvas.restore();
}

PathIcon::PathIcon(QRgb color, PathBuilder builder, double size, QWidget *parent)
    : QWidget(parent), color_(color), builder_(builder), size_(size) {
  setAttribute(Qt::WA_TranslucentBackground);
}

QSize PathIcon::sizeHint() const {
  // Rounded up, so a size of 20.5 asks for 21 pixels and is not cut.
  const int side = int(std::ceil(size_));
  return {side, side};
}

void PathIcon::paintEvent(QPaintEvent *) {
  QPainter p(this);
  // A widget 24 wide shifts a 20-pixel icon by 2. In one smaller than the icon the shift is
  // negative, which crops both sides equally.
  p.translate((width() - size_) / 2, (height() - size_) / 2);
  PathIconPainter(color_, builder_).paint(p, QSizeF(size_, size_));
}

// The direction in which a hole's points run does not matter under the even-odd rule, but a hole
// must lie inside the outline: outside it, it would be filled.
QPainterPath PathIcon::_fromMdi(std::initializer_list<QPointF> outline, double factor,
                                std::initializer_list<std::initializer_list<QPointF>> holes) {
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  addPolygon(path, outline, factor);
  for (const auto &hole : holes) addPolygon(path, hole, factor);
  return path;
}

// Our own three outlines, drawn in the style of the others: straight
// segments, even-odd holes.
QPainterPath PathIcon::cursor(double f) {
  return _fromMdi({{6, 2}, {6, 19}, {10.2, 15.2}, {13, 21.6}, {15.8, 20.4}, {13, 14.2}, {18.5, 14.2}}, f);
}

QPainterPath PathIcon::vectorLine(double f) {
  // Two hollow squares joined by a band along the diagonal.
  return _fromMdi({{16, 2}, {22, 2}, {22, 8}, {17.4, 8}, {8, 17.4}, {8, 22}, {2, 22}, {2, 16}, {6.6, 16}, {16, 6.6}},
                  f, {{{4, 18}, {6, 18}, {6, 20}, {4, 20}}, {{18, 4}, {20, 4}, {20, 6}, {18, 6}}});
}

QPainterPath PathIcon::vectorPolyline(double f) {
  // Three hollow squares joined by two bands, one zigzag outline.
  return _fromMdi({{2, 22}, {2, 16}, {6, 16}, {9, 8}, {9, 2}, {15, 2}, {15, 6}, {16, 12}, {22, 12}, {22, 18},
                   {16, 18}, {16, 14}, {15, 8}, {11, 8}, {8, 16}, {8, 22}},
                  f,
                  {{{4, 18}, {6, 18}, {6, 20}, {4, 20}},
                   {{11, 4}, {13, 4}, {13, 6}, {11, 6}},
                   {{18, 14}, {20, 14}, {20, 16}, {18, 16}}});
}

// Radii 10 and 8 leave a ring 2 units wide. The digit lies inside both circles, so it is the third
// contour there and comes out solid.
QPainterPath PathIcon::numberOneCircle(double f) {
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  path.addEllipse(QPointF(12, 12) * f, 10 * f, 10 * f);
  path.addEllipse(QPointF(12, 12) * f, 8 * f, 8 * f);
  addPolygon(path, {{10, 7}, {14, 7}, {14, 17}, {12, 17}, {12, 9}, {10, 9}}, f);
  return path;
}

QPainterPath PathIcon::stickerAlert(double f) {
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  // Dot and bar of the exclamation mark; they lie within both contours below and are therefore
  // filled.
  addRect(path, 11, 15, 13, 17, f);
  addRect(path, 11, 7, 13, 13, f);
  const auto P = [f](double x, double y) { return QPointF(x, y) * f; };
  path.moveTo(P(22, 5.5));
  path.lineTo(P(22, 16));
  path.lineTo(P(16, 22));
  path.lineTo(P(5.5, 22));
  path.cubicTo(P(3.6, 22), P(2, 20.4), P(2, 18.5));
  path.lineTo(P(2, 5.5));
  path.cubicTo(P(2, 3.6), P(3.6, 2), P(5.5, 2));
  path.lineTo(P(18.5, 2));
  path.cubicTo(P(20.4, 2), P(22, 3.6), P(22, 5.5));
  path.closeSubpath();
  // The inner contour, about 2 units inside the outer one, leaves the border. At the lower right
  // it turns in to (15, 15.1), so the corner between it and the slanted outer edge stays filled as
  // a fold.
  path.moveTo(P(20, 5.8));
  path.cubicTo(P(20, 4.8), P(19.2, 4), P(18.2, 4));
  path.lineTo(P(5.8, 4));
  path.cubicTo(P(4.8, 4), P(4, 4.8), P(4, 5.8));
  path.lineTo(P(4, 18.3));
  path.cubicTo(P(4, 19.3), P(4.8, 20.1), P(5.8, 20.1));
  path.lineTo(P(15, 20.1));
  path.lineTo(P(15, 18.6));
  path.cubicTo(P(15, 16.7), P(16.6, 15.1), P(18.5, 15.1));
  path.lineTo(P(20, 15.1));
  path.closeSubpath();
  return path;
}

QPainterPath PathIcon::card(double f) {
  QPainterPath path;
  path.setFillRule(Qt::OddEvenFill);
  path.addRoundedRect(QRectF(QPointF(2, 4) * f, QPointF(22, 20) * f), 2 * f, 2 * f);
  // Cuts out the middle and leaves a frame 2 units wide, with square inner corners.
  addRect(path, 4, 6, 20, 18, f);
  return path;
}

// The bars fall inside the card's cut-out, so they are filled; moved onto the frame they would
// become holes.
QPainterPath PathIcon::cardText(double f) {
  QPainterPath path = card(f);
  addRect(path, 6, 9, 18, 11, f);
  addRect(path, 6, 13, 16, 15, f);
  return path;
}

PathBuilder ToolIcons::pathOf(Tool tool) {
  switch (tool) {
    case Tool::none: return &PathIcon::cursor;
    case Tool::line: return &PathIcon::vectorLine;
    case Tool::polyline: return &PathIcon::vectorPolyline;
    case Tool::number: return &PathIcon::numberOneCircle;
    case Tool::mask: return &PathIcon::stickerAlert;
    // A tool added without a case here also ends up with null, so callers need another icon for
    // it.
    default: return nullptr;
  }
}

}  // namespace frambo
