#pragma once

#include <QImage>
#include <QPainter>
#include <QPoint>
#include <QRectF>
#include <QTransform>
#include <optional>

namespace frambo {

// What QPainter lacks: a layer that collects drawing on its own, so that
// erasing and blurring touch only what was drawn into it, then lands on the
// canvas in one piece. The layer is an image in device pixels.
class PaintLayer {
 public:
  // A layer over `bounds`, given in the coordinates of `transform` (which
  // maps them to device pixels). Empty when the bounds cover no pixel.
  PaintLayer(const QRectF &bounds, const QTransform &transform);
  PaintLayer(const PaintLayer &) = delete;
  PaintLayer &operator=(const PaintLayer &) = delete;
  ~PaintLayer();

  bool isEmpty() const { return image_.isNull(); }
  // Draws into the layer in the coordinates of the transform it was made with.
  QPainter &painter() { return *painter_; }
  // Ends drawing; the layer's device pixels and where they go.
  QImage finish();
  QPoint origin() const { return origin_; }
  QSize size() const { return image_.size(); }

 private:
  QImage image_;
  QPoint origin_;
  std::optional<QPainter> painter_;
};

// The painter's transform from its current coordinates to device pixels
// (including the device's pixel ratio).
QTransform deviceTransformOf(const QPainter &painter);

// Draws device pixels at a device position, whatever the painter's current
// transform; the painter's state is kept.
void drawDeviceImage(QPainter &painter, QPoint origin, const QImage &image,
                     QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver);

// Whether a transform only scales and translates (no rotation, no shear), so
// that content rendered once can be reused at another place.
inline bool onlyScalesAndTranslates(const QTransform &t) { return t.type() <= QTransform::TxScale; }

}  // namespace frambo
