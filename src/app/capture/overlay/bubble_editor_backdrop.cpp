#include "app/capture/overlay/bubble_editor_backdrop.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace frambo {

BubbleEditorBackdrop::BubbleEditorBackdrop(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("bubble-editor"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
}

void BubbleEditorBackdrop::place(const Rect &area, const BubbleEditorPainter &painter) {
  // Room for the tail (0.7 of the font size past the body) and the stroke
  // (at least 2, a tenth of the size) on every side.
  const double f = painter.style.fontSize();
  const double reach = 0.7 * f + std::max(2.0, 0.1 * f) + 2;
  const int x = int(std::floor(area.left - reach)), y = int(std::floor(area.top - reach));
  const QRect box(x, y, int(std::ceil(area.right + reach)) - x, int(std::ceil(area.bottom + reach)) - y);
  const bool repaint = !painter_ || painter_->shouldRepaint(painter) || !(area == area_);
  painter_ = painter;
  area_ = area;
  if (geometry() != box) setGeometry(box);
  if (repaint) update();
}

void BubbleEditorBackdrop::paintEvent(QPaintEvent *) {
  if (!painter_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(area_.left - x(), area_.top - y());
  painter_->paint(p, QSizeF(area_.width(), area_.height()));
}

}  // namespace frambo
