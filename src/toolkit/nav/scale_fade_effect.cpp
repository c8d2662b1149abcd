#include "toolkit/nav/scale_fade_effect.h"

#include <QPainter>

namespace frambo {

void ScaleFadeEffect::setState(double opacity, double scale, QPointF origin) {
  // At rest the widget paints as if there were no effect (no offscreen
  // pixmap per frame, and direct rendering reaches it).
  setEnabled(!(opacity >= 1 && scale == 1));
  if (opacity == opacity_ && scale == scale_ && origin == origin_) return;
  const bool grew = scale > scale_ || scale > 1;
  opacity_ = opacity;
  scale_ = scale;
  origin_ = origin;
  if (grew) updateBoundingRect();
  update();
}

QRectF ScaleFadeEffect::boundingRectFor(const QRectF &rect) const {
  if (scale_ <= 1) return rect;
  // An overshooting scale reaches past the widget.
  QTransform t;
  t.translate(origin_.x(), origin_.y());
  t.scale(scale_, scale_);
  t.translate(-origin_.x(), -origin_.y());
  return t.mapRect(rect).united(rect);
}

void ScaleFadeEffect::draw(QPainter *painter) {
  if (opacity_ >= 1 && scale_ == 1) {
    drawSource(painter);
    return;
  }
  if (opacity_ <= 0) return;
  QPoint offset;
  const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
  painter->save();
  painter->setOpacity(painter->opacity() * opacity_);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->translate(origin_);
  painter->scale(scale_, scale_);
  painter->translate(-origin_);
  painter->drawPixmap(offset, pixmap);
  painter->restore();
}

}  // namespace frambo
