#pragma once

// The kit's tap surface: a transparent area that runs an action on a click
// and draws a ripple from the press point. Without an action it takes no
// pointer input and draws nothing. A rounded container above it (a list
// tile, a pill) clips the ripple to its shape.

#include <QColor>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <optional>

class QVariantAnimation;

namespace frambo {

class InkWell : public QWidget {
  Q_OBJECT
 public:
  explicit InkWell(QWidget *parent = nullptr);

  void setOnTap(std::function<void()> onTap);
  bool tappable() const { return static_cast<bool>(onTap_); }
  // Corner radius of the ripple's own clip (0: the widget's rectangle).
  void setBorderRadius(double radius);
  // The ripple colour; by default the theme's item text at 12 %.
  void setSplashColor(std::optional<QColor> color);
  // Draws what lies on the surface, above the ripple.
  void setContentPainter(std::function<void(QPainter &)> paint);

  // Whether a ripple is showing (for tests and the gallery).
  bool rippleVisible() const { return rippleOpacity_ > 0; }
  // Shows a ripple as if pressed at point, without running the action.
  void showRippleAt(QPointF point);

  // Marks widget as the rounded clip of every ink surface below it.
  static void setInkClip(QWidget *widget, double radius);

 protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

 private:
  void fadeOut();

  std::function<void()> onTap_;
  std::function<void(QPainter &)> paintContent_;
  std::optional<QColor> splash_;
  double radius_ = 0;
  QPointF origin_;
  double rippleGrowth_ = 0;   // 0..1 of the farthest corner
  double rippleOpacity_ = 0;  // 0..1
  bool pressed_ = false;
  QVariantAnimation *grow_;
  QVariantAnimation *fade_;
};

}  // namespace frambo
