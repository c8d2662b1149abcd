#pragma once

#include "app/annotations/tool.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRgb>
#include <QWidget>
#include <initializer_list>
#include <vector>

namespace frambo {

// Gives an icon's outline in a 24-unit design square, multiplied by the
// factor. A plain function, so that painters can tell builders apart.
using PathBuilder = QPainterPath (*)(double factor);

// Paints a path icon filled in one colour over a square of the given size.
class PathIconPainter {
 public:
  PathIconPainter(QRgb color, PathBuilder builder) : color_(color), builder_(builder) {}
  void paint(QPainter &canvas, QSizeF size) const;
  bool shouldRepaint(const PathIconPainter &old) const {
    return old.color_ != color_ || old.builder_ != builder_;
  }

 private:
  QRgb color_;
  PathBuilder builder_;
};

// A vector icon of `size` x `size` logical pixels, centred in its space.
class PathIcon : public QWidget {
 public:
  PathIcon(QRgb color, PathBuilder builder, double size = 20, QWidget *parent = nullptr);

  QRgb color() const { return color_; }
  PathBuilder builder() const { return builder_; }
  double iconSize() const { return size_; }
  QSize sizeHint() const override;

  // The outlines; every coordinate of the design square times the factor.
  static QPainterPath cursor(double factor);
  static QPainterPath vectorLine(double factor);
  static QPainterPath vectorPolyline(double factor);
  static QPainterPath numberOneCircle(double factor);
  static QPainterPath stickerAlert(double factor);
  static QPainterPath card(double factor);
  static QPainterPath cardText(double factor);

  // An even-odd path of the outline polygon with the holes cut out of it.
  static QPainterPath _fromMdi(std::initializer_list<QPointF> outline, double factor,
                               std::initializer_list<std::initializer_list<QPointF>> holes = {});

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QRgb color_;
  PathBuilder builder_;
  double size_;
};

namespace ToolIcons {
// The vector icon of a tool (`none` is the select tool), or none for tools
// drawn with stock icons.
PathBuilder pathOf(Tool tool);
}  // namespace ToolIcons

}  // namespace frambo
