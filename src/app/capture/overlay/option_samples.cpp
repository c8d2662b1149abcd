/*
 * Draws miniature previews of annotation styles with QPainter. The painters are plain values that
 * fill a box of given size from the origin, and those that alter the canvas state directly restore
 * it afterwards. Where a sample needs a real arrow, torn edge or bubble, it calls the shared
 * annotation and mask drawing functions. Two widgets put such drawings into layouts: one forwards
 * to a stored paint function, the other draws a bordered text stamp itself.
 */
#include "app/capture/overlay/option_samples.h"

#include "app/capture/annotation_painting.h"
#include "app/capture/mask_painting.h"
#include "app/annotations/text_annotation.h"
#include "app/annotations/text_layout.h"

#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace frambo {

namespace {

// Changes the canvas pen without restoring it, so callers wrap it in save and restore. The round
// caps add half the width beyond each end.
void strokeLine(QPainter &canvas, QPointF from, QPointF to, const QColor &color, double width) {
  QPen pen(color, width);
  pen.setCapStyle(Qt::RoundCap);
  canvas.setPen(pen);
  canvas.drawLine(from, to);
}

}  // namespace

void StrokeIconPainter::paint(QPainter &canvas, QSizeF size) const {
  const double W = size.width(), H = size.height();
  QPainterPath path;
  // Inset by half the width so the round caps stay inside the box.
  path.moveTo(width / 2, H / 2);
  // With width 4 in a 24 px box the line runs from 2 to 22, and its caps reach 0 and 24.
  path.lineTo(W - width / 2, H / 2);
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  QPen pen(QColor::fromRgba(color), width);
  pen.setCapStyle(Qt::RoundCap);
  canvas.setPen(pen);
  canvas.setBrush(Qt::NoBrush);
  canvas.drawPath(styledPath(path, lineStyle, width));
  canvas.restore();
}

void OpacityIconPainter::paint(QPainter &canvas, QSizeF size) const {
  const double W = size.width(), H = size.height();
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  // The track goes first so it shows through the bar when that is translucent.
  strokeLine(canvas, {1, H / 2}, {W - 1, H / 2}, QColor::fromRgba(trackColor), 2);
  QColor bar = QColor::fromRgba(color);
  // Opacity scales the colour's own alpha instead of replacing it: alpha 0.5 at opacity 0.6 gives
  // 0.3.
  bar.setAlphaF(float(bar.alphaF() * std::clamp(opacity, 0.0, 1.0)));
  // The bar is as thick as the box is high, so its ends are pulled in by H / 2: for 40 x 12 it
  // runs from 6 to 34 and the caps fill the rest.
  strokeLine(canvas, {H / 2, H / 2}, {W - H / 2, H / 2}, bar, H);
  canvas.restore();
}

void MaskLookPainter::paintChecker(QPainter &canvas, const QRectF &rect, QRgb color, double cell) {
  // Written as a negation so that NaN is turned away along with zero and negative sizes, before
  // the divisions below.
  if (!(cell > 0)) return;
  canvas.save();
  // Intersecting keeps any clip the caller has set.
  canvas.setClipRect(rect, Qt::IntersectClip);
  // Rounding up covers the remainder: a width of 10 with cells of 4 needs 3 columns, and the clip
  // cuts the last to 2.
  const int columns = int(std::ceil(rect.width() / cell));
  const int rows = int(std::ceil(rect.height() / cell));
  const QColor on = QColor::fromRgba(color);
  QColor off = on;
  off.setAlphaF(float(on.alphaF() * 0.3));
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < columns; ++j) {
      canvas.fillRect(QRectF(rect.left() + j * cell, rect.top() + i * cell, cell, cell), (i + j) % 2 ? off : on);
    }
  }
  canvas.restore();
}

void MaskLookPainter::paint(QPainter &canvas, QSizeF size) const {
  const QRectF r = QRectF(QPointF(0, 0), size).adjusted(1.5, 1.5, -1.5, -1.5);
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  switch (look) {
    case MaskLook::straight:
      canvas.fillRect(r, QColor::fromRgba(color));
      break;
    case MaskLook::torn:
      canvas.fillPath(tornPath(Rect::fromLTWH(r.left(), r.top(), r.width(), r.height())), QColor::fromRgba(color));
      break;
    case MaskLook::mosaic:
      // A third of the height gives three rows. For a 20 x 14 box the inner area is 17 x 11, the
      // cell about 3.67, and five columns are drawn, the last one cut.
      paintChecker(canvas, r, color, r.height() / 3);
      break;
  }
  canvas.restore();
}

void PixelBlockPainter::paint(QPainter &canvas, QSizeF size) const {
  // For a side of 18 and a block of 10 the cell is 18 / 18 * (2.2 + 1.5) = 3.7.
  MaskLookPainter::paintChecker(canvas, QRectF(QPointF(0, 0), size), color, cellFor(size.width(), block));
}

void ArrowIconPainter::paint(QPainter &canvas, QSizeF size) const {
  const double H = size.height();
  // Starts from the arrow tool's defaults and replaces four fields. The line is forced solid, so
  // the sample does not reflect a dashed or dotted choice.
  const ToolStyle style = ToolStyle::defaultFor(Tool::arrow).copyWith(
      {.color = color, .width = width, .line = LineStyle::solid, .heads = heads});
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  paintArrow(canvas, {1.25, H / 2}, {size.width() - 1.25, H / 2}, style);
  canvas.restore();
}

void BubbleIconPainter::paint(QPainter &canvas, QSizeF size) const {
  const double W = size.width(), H = size.height();
  const ToolStyle s = ToolStyle().copyWith(
      {.color = color, .width = 2, .frame = frame, .tail = tail, .fontSize = 9, .bold = true});
  TextStyle textStyle = TextAnnotation::textStyle(s);
  textStyle.shadow.reset();
  const TextLayout text(QStringLiteral("Aa"), textStyle, 0);
  const Rect T = Rect::fromLTWH(0, 0, text.width(), text.height());
  const QPainterPath bubble = frame == TextFrame::bubble ? bubblePath(T, s) : QPainterPath();
  // The bubble can extend past the text on any side, so its outline's bounds are fitted, not the
  // text box. Without a bubble the text box is used and the letters alone are drawn.
  const QRectF B = frame == TextFrame::bubble ? bubble.boundingRect() : QRectF(0, 0, T.width(), T.height());
  // Empty bounds would divide by zero in the scale below. Returning before save keeps the canvas
  // state balanced.
  if (B.width() <= 0 || B.height() <= 0) return;
  // Shrunk to fit, never enlarged.
  const double a = std::min({W / B.width(), H / B.height(), 1.0});
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  // Translation precedes scaling, so offsets are in box units and B's origin is multiplied by a.
  // With W = 30, B 40 wide and its left at -5, a is 0.75 if the height allows it; the shift is
  // 3.75 and the left edge lands on 0.
  canvas.translate((W - B.width() * a) / 2 - B.left() * a, (H - B.height() * a) / 2 - B.top() * a);
  canvas.scale(a, a);
  if (frame == TextFrame::bubble) {
    // Dividing by the scale keeps the outline 1.2 thick: at 0.75 the pen is 1.6, drawn as 1.2.
    QPen pen(QColor::fromRgba(color), 1.2 / a);
    pen.setJoinStyle(Qt::RoundJoin);
    canvas.setPen(pen);
    canvas.setBrush(Qt::NoBrush);
    canvas.drawPath(bubble);
  }
  text.qtLayout().draw(&canvas, QPointF(0, 0));
  canvas.restore();
}

void BubbleEditorPainter::paint(QPainter &canvas, QSizeF size) const {
  // Insets of 8 on every side of a 100 x 40 box leave an 84 x 24 area at (8, 8), and the bubble is
  // built around that.
  const QRectF area = QRectF(QPointF(0, 0), size).marginsRemoved(insets);
  paintBubble(canvas, Rect::fromLTWH(area.left(), area.top(), area.width(), area.height()), style);
}

SampleWidget::SampleWidget(QSizeF box, Paint paint, QWidget *parent)
    : QWidget(parent), box_(box), paint_(std::move(paint)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Widgets have whole-pixel sizes, so a 20.5 wide box gets 21 px, and paintEvent centres the
  // sample by shifting it 0.25. Mouse events pass through to the widget beneath.
  setFixedSize(int(std::ceil(box.width())), int(std::ceil(box.height())));
}

void SampleWidget::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate((width() - box_.width()) / 2, (height() - box_.height()) / 2);
  paint_(p, box_);
}

StampSample::StampSample(const QString &text, QColor color, QWidget *parent)
    : QWidget(parent), text_(text), color_(color) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFixedSize(sizeHint());
}

// Used for both measuring and drawing; a difference between the two would make the text miss the
// box computed for it.
QFont StampSample::_font() const {
  QFont font;
  font.setPixelSize(12);
  font.setWeight(QFont::Black);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
  return font;
}

QSize StampSample::sizeHint() const {
  const QFontMetricsF metrics(_font());
  // Line height 1.0: the box is the font size tall plus the insets.
  return QSize(int(std::ceil(metrics.horizontalAdvance(text_) + 16 + 3)), 12 + 6 + 3);
}

void StampSample::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color_, 1.5));
  p.setBrush(Qt::NoBrush);
  // Inset by half the 1.5 px pen, so the border's outer edge meets the widget's edge instead of
  // being cut off.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 3, 3);
  p.setFont(_font());
  p.drawText(QRectF(rect()), Qt::AlignCenter, text_);
}

}  // namespace frambo
