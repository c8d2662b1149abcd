#pragma once

// Attention indicators with a ring that grows out of them and fades: the
// PulsingDot, and (attention_ping_icon.h) the red screen icon. The ring runs
// on a repeating 2400 ms period and stands still when FRAMBO_REDUCE_MOTION
// asks for it.

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <optional>

class QVariantAnimation;

namespace frambo {

// The ring's phase t at animation value v: ease-out(min(1, v / 0.55)), the
// ease-out being the cubic Bézier with control points (0, 0) and (0.58, 1).
// The ring shows only while t < 1.
double ringPhase(double v);

struct RingState {
  bool visible = false;
  double diameter = 0;
  double opacity = 0;
};

// A view with a ring drawn below it and beyond its box. The box is what the
// layout sees; the ring is painted by a sibling layer under the view, so it
// is neither cut off by the box nor enlarges it.
class RingIndicator : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPeriodMs = 2400;

  // The ring at animation value v (none while the animation stands still).
  virtual RingState ringAt(double v) const = 0;
  RingState ring() const;
  bool animating() const;
  double animationValue() const { return value_; }
  QColor ringColor() const;
  // The layer that paints the ring (for tests and the gallery).
  QWidget *ringLayer() const { return halo_; }
  // Holds the ring at v without running (the gallery's pictures).
  void freezeAt(double v);

 protected:
  explicit RingIndicator(QWidget *parent);
  ~RingIndicator() override;
  bool event(QEvent *event) override;
  void syncAnimation();
  virtual bool wantsAnimation() const = 0;
  virtual QColor indicatorColor() const = 0;

 private:
  void placeHalo();

  QVariantAnimation *animation_;
  QPointer<QWidget> halo_;
  double value_ = 0;
  bool frozen_ = false;
};

class PulsingDot : public RingIndicator {
  Q_OBJECT
 public:
  // color none: the kit primary colour of the theme in force.
  explicit PulsingDot(std::optional<QColor> color = std::nullopt, bool animate = true, double size = 8,
                      QWidget *parent = nullptr);

  void setColor(std::optional<QColor> color);
  void setAnimate(bool animate);
  QSize sizeHint() const override;
  RingState ringAt(double v) const override;

 protected:
  void paintEvent(QPaintEvent *) override;
  bool wantsAnimation() const override { return animate_; }
  QColor indicatorColor() const override;

 private:
  std::optional<QColor> color_;
  bool animate_;
  double size_;
};

}  // namespace frambo
