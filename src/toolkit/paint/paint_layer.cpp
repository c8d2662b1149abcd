/*
 * Collects drawing in a transparent image of device pixels and later places that image on a
 * painter one pixel to one. The constructor leaves the layer empty for unusable bounds, and then
 * there is no painter, so isEmpty() has to be checked before painter().
 */
#include "toolkit/paint/paint_layer.h"

#include <QPaintDevice>
#include <cmath>

namespace frambo {

PaintLayer::PaintLayer(const QRectF &bounds, const QTransform &transform) {
  const QRectF device = transform.mapRect(bounds);
  // Written as a negated test so that NaN sizes are turned away too.
  if (!(device.width() > 0 && device.height() > 0) || !std::isfinite(device.width()) ||
      !std::isfinite(device.height()))
    return;
  const QRect pixels = device.toAlignedRect();
  // A layer beyond any screen is a fault of the caller's geometry; drawing
  // nothing beats allocating gigabytes.
  if (qint64(pixels.width()) * pixels.height() > (qint64(1) << 28)) return;
  origin_ = pixels.topLeft();
  image_ = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
  image_.fill(Qt::transparent);
  painter_.emplace(&image_);
  painter_->setRenderHint(QPainter::Antialiasing);
  painter_->setRenderHint(QPainter::TextAntialiasing);
  // The shift comes after the transform: a device position equal to origin_ lands on image pixel
  // (0, 0).
  painter_->setTransform(transform * QTransform::fromTranslate(-origin_.x(), -origin_.y()));
}

PaintLayer::~PaintLayer() { finish(); }

QImage PaintLayer::finish() {
  if (painter_) painter_->end();
  painter_.reset();
  return image_;
}

QTransform deviceTransformOf(const QPainter &painter) {
  const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  return painter.worldTransform() * QTransform::fromScale(dpr, dpr);
}

void drawDeviceImage(QPainter &painter, QPoint origin, const QImage &image, QPainter::CompositionMode mode) {
  if (image.isNull()) return;
  const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  painter.save();
  painter.resetTransform();
  painter.setCompositionMode(mode);
  QImage scaled = image;
  // At ratio 2, origin 30 is drawn at 15 and 100 image pixels span 50 units, so nothing is
  // resampled.
  scaled.setDevicePixelRatio(dpr);
  painter.drawImage(QPointF(origin.x() / dpr, origin.y() / dpr), scaled);
  painter.restore();
}

}  // namespace frambo
