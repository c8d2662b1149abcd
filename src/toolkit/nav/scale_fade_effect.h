#pragma once

#include <QGraphicsEffect>
#include <QPointF>

namespace frambo {

// Draws a widget (with its children) faded and scaled about an origin in
// its own coordinates: the grow-in of cards and popups, without relaying
// out their content at every frame.
class ScaleFadeEffect : public QGraphicsEffect {
  Q_OBJECT

 public:
  explicit ScaleFadeEffect(QObject *parent = nullptr) : QGraphicsEffect(parent) {}

  void setState(double opacity, double scale, QPointF origin);
  double opacity() const { return opacity_; }
  double scale() const { return scale_; }

 protected:
  void draw(QPainter *painter) override;
  QRectF boundingRectFor(const QRectF &rect) const override;

 private:
  double opacity_ = 1;
  double scale_ = 1;
  QPointF origin_;
};

}  // namespace frambo
