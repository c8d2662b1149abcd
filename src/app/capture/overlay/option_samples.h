#pragma once

#include "app/annotations/tool.h"
#include "app/annotations/tool_style.h"

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>
#include <functional>

namespace frambo {

// The small drawn samples of the style panel's option buttons and popover
// rows. Each painter draws a box of its sample's size; equal painters need
// no repaint, whatever object they are.
#define FRAMBO_SAMPLE_PAINTER(P)                  \
  bool operator==(const P &) const = default;     \
  bool shouldRepaint(const P &previous) const { return !(*this == previous); }

struct StrokeIconPainter {
  QRgb color;
  double width;
  LineStyle lineStyle;
  void paint(QPainter &canvas, QSizeF size) const;
  static QSizeF sizeFor(double length, double width) { return {length, std::max(width, 2.0)}; }
  FRAMBO_SAMPLE_PAINTER(StrokeIconPainter)
};

struct OpacityIconPainter {
  QRgb trackColor;
  QRgb color;
  double opacity;
  void paint(QPainter &canvas, QSizeF size) const;
  static QSizeF sizeFor(double length) { return {length, 12}; }
  FRAMBO_SAMPLE_PAINTER(OpacityIconPainter)
};

struct MaskLookPainter {
  QRgb color;
  MaskLook look;
  void paint(QPainter &canvas, QSizeF size) const;
  static QSizeF sizeFor(double width) { return {width, 0.7 * width}; }
  // Squares of side `cell` from the rectangle's top-left corner, alternately
  // in `color` and in `color` at 30 %, clipped to the rectangle.
  static void paintChecker(QPainter &canvas, const QRectF &rect, QRgb color, double cell);
  FRAMBO_SAMPLE_PAINTER(MaskLookPainter)
};

struct PixelBlockPainter {
  QRgb color;
  double block;
  void paint(QPainter &canvas, QSizeF size) const;
  // Grows with the block so a larger block shows larger squares.
  static double cellFor(double side, double block) { return side / 18 * (block * 0.22 + 1.5); }
  static QSizeF sizeFor(double side) { return {side, side}; }
  FRAMBO_SAMPLE_PAINTER(PixelBlockPainter)
};

struct ArrowIconPainter {
  QRgb color;
  double width = 2.5;
  ArrowHeads heads;
  void paint(QPainter &canvas, QSizeF size) const;
  static QSizeF sizeFor(double length) { return {length, 10}; }
  FRAMBO_SAMPLE_PAINTER(ArrowIconPainter)
};

struct BubbleIconPainter {
  QRgb color;
  TextFrame frame;
  BubbleTail tail;
  void paint(QPainter &canvas, QSizeF size) const;
  static QSizeF sizeFor() { return {30, 26}; }
  FRAMBO_SAMPLE_PAINTER(BubbleIconPainter)
};

// The speech bubble behind the in-place text editor: the same bubble a
// finished text with `style` shows, around the area inset by `insets`.
struct BubbleEditorPainter {
  ToolStyle style;
  QMarginsF insets;
  void paint(QPainter &canvas, QSizeF size) const;
  FRAMBO_SAMPLE_PAINTER(BubbleEditorPainter)
};

#undef FRAMBO_SAMPLE_PAINTER

// Paints `painter` in a box of `box` size centred in `space`.
template <typename P>
void paintCentred(QPainter &canvas, const QRectF &space, QSizeF box, const P &painter) {
  canvas.save();
  canvas.translate(space.center() - QPointF(box.width() / 2, box.height() / 2));
  painter.paint(canvas, box);
  canvas.restore();
}

// A fixed-size widget around one sample, for popover rows.
class SampleWidget : public QWidget {
 public:
  using Paint = std::function<void(QPainter &, QSizeF)>;
  SampleWidget(QSizeF box, Paint paint, QWidget *parent = nullptr);
  QSizeF box() const { return box_; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QSizeF box_;
  Paint paint_;
};

template <typename P>
SampleWidget *sampleWidget(QSizeF box, P painter) {
  return new SampleWidget(box, [painter](QPainter &p, QSizeF s) { painter.paint(p, s); });
}

// A caption's stamp: bold spaced capitals in a bordered box.
class StampSample : public QWidget {
 public:
  StampSample(const QString &text, QColor color, QWidget *parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QFont _font() const;
  QString text_;
  QColor color_;
};

}  // namespace frambo
