/*
 * Draws attention dots whose ring grows and fades outside their own box. A looping animation
 * drives value_ from 0 to 1, and each change repaints a halo widget that lives beside the
 * indicator under the same parent. While painting, the halo asks its owner for the ring, which the
 * subclass computes in ringAt(). Show, hide, move and parent changes arrive in event(), which
 * keeps the halo in place and starts or stops the animation.
 */
#include "app/app_ui_kit/pulsing_dot.h"

#include "app/app_ui_kit/tokens.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace frambo {

namespace {

// x(s) and y(s) of a cubic Bézier from (0, 0) to (1, 1).
double bezier(double s, double p1, double p2) {
  // The end points 0 and 1 are built in, so p1 and p2 are just the two inner control values of one
  // coordinate.
  const double u = 1 - s;
  return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
}

double easeOut(double x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  // Control points (0, 0) and (0.58, 1): solve x(s) = x by bisection, x is
  // monotonic in s.
  double lo = 0, hi = 1;
  // Each round halves the interval, so 40 rounds leave an error in s below 1e-12.
  for (int i = 0; i < 40; ++i) {
    const double mid = (lo + hi) / 2;
    if (bezier(mid, 0.0, 0.58) < x) lo = mid;
    else hi = mid;
  }
  return bezier((lo + hi) / 2, 0.0, 1.0);
}

// Paints the ring of its indicator, under it.
class RingHalo : public QWidget {
 public:
  explicit RingHalo(RingIndicator *owner) : owner_(owner) { setAttribute(Qt::WA_TransparentForMouseEvents); }

 protected:
  void paintEvent(QPaintEvent *) override {
    // The halo belongs to the host, not to the indicator, so it can outlive its owner until the
    // deferred delete runs.
    if (!owner_) return;
    const RingState ring = owner_->ring();
    if (!ring.visible) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(owner_->ringColor(), ring.opacity));
    const QPointF c = QRectF(rect()).center();
    p.drawEllipse(c, ring.diameter / 2, ring.diameter / 2);
  }

 private:
  QPointer<RingIndicator> owner_;
};

constexpr int kHaloSide = 48;  // the largest ring (44) with room for anti-aliasing

}  // namespace

// The growth takes the first 55% of the period, 1320 of 2400 ms; after that the phase stays at 1
// and no ring shows. For example v = 0.275 gives x = 0.5 and a phase of about 0.68.
double ringPhase(double v) { return easeOut(std::min(1.0, std::max(0.0, v) / 0.55)); }

RingIndicator::RingIndicator(QWidget *parent) : QWidget(parent), animation_(new QVariantAnimation(this)) {
  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);
  animation_->setDuration(kPeriodMs);
  animation_->setLoopCount(-1);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    value_ = v.toDouble();
    if (halo_) halo_->update();
  });
}

RingIndicator::~RingIndicator() {
  // The halo is a child of the host, so destroying the indicator doesn't take it along. If the
  // host has already deleted it, the QPointer is null.
  if (halo_) halo_->deleteLater();
}

// A frozen indicator counts as animating; otherwise ring() would return no ring for the held
// value.
bool RingIndicator::animating() const { return frozen_ || animation_->state() == QAbstractAnimation::Running; }

RingState RingIndicator::ring() const {
  if (!animating()) return {};
  return ringAt(value_);
}

QColor RingIndicator::ringColor() const { return indicatorColor(); }

void RingIndicator::freezeAt(double v) {
  frozen_ = true;
  animation_->stop();
  value_ = v;
  if (halo_) halo_->update();
}

void RingIndicator::syncAnimation() {
  // Once frozen, later shows, hides and setAnimate() calls can't restart the animation or
  // overwrite the held value.
  if (frozen_) return;
  // The platform setting is read at each change, like a rebuild would.
  const bool run = wantsAnimation() && !reduceMotion() && isVisible();
  if (run && animation_->state() != QAbstractAnimation::Running) animation_->start();
  if (!run && animation_->state() != QAbstractAnimation::Stopped) {
    animation_->stop();
    value_ = 0;
  }
  if (halo_) halo_->update();
  update();
}

void RingIndicator::placeHalo() {
  QWidget *host = parentWidget();
  if (!host) {
    if (halo_) halo_->hide();
    return;
  }
  // The halo has to be a sibling of the indicator, as stackUnder() works only between children of
  // one parent, so a new host gets a new halo.
  if (!halo_ || halo_->parentWidget() != host) {
    if (halo_) halo_->deleteLater();
    halo_ = new RingHalo(this);
    halo_->setParent(host);
  }
  // QRect::center() rounds down for even sizes, hence the extra pixel. A dot 8 wide at x = 10 has
  // its middle at 14 but center() gives 13; 13 - 24 + 1 = -10 puts the middle of the 48 wide halo
  // at 14.
  const QPoint c = geometry().center();
  halo_->setGeometry(c.x() - kHaloSide / 2 + (width() % 2 == 0 ? 1 : 0), c.y() - kHaloSide / 2 + (height() % 2 == 0 ? 1 : 0),
                     kHaloSide, kHaloSide);
  halo_->setVisible(isVisible());
  halo_->stackUnder(this);
}

bool RingIndicator::event(QEvent *event) {
  switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ZOrderChange:
      placeHalo();
      break;
    case QEvent::Show:
    case QEvent::Hide:
      // Qt updates isVisible() before it delivers these events, so both calls see the new state.
      placeHalo();
      syncAnimation();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

// -- PulsingDot

PulsingDot::PulsingDot(std::optional<QColor> color, bool animate, double size, QWidget *parent)
    : RingIndicator(parent), color_(color), animate_(animate), size_(size) {
  setFixedSize(sizeHint());
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize PulsingDot::sizeHint() const {
  // A fractional size rounds the box up, while paintEvent() still draws the exact diameter: 7.5
  // gives an 8 x 8 box.
  const int s = static_cast<int>(std::ceil(size_));
  return QSize(s, s);
}

void PulsingDot::setColor(std::optional<QColor> color) {
  color_ = color;
  update();
  // The halo is a separate widget that reads the colour from here, so update() on the dot alone
  // would leave the ring in the old colour.
  if (ringLayer()) ringLayer()->update();
}

void PulsingDot::setAnimate(bool animate) {
  animate_ = animate;
  syncAnimation();
}

QColor PulsingDot::indicatorColor() const { return color_.value_or(AppColors::primaryOf(this)); }

RingState PulsingDot::ringAt(double v) const {
  // The ring starts at the dot's own size with opacity 0.35 and ends 12 wider at opacity 0. With
  // size 8 and t = 0.5 it is 14 across at 0.175.
  const double t = ringPhase(v);
  if (t >= 1) return {};
  return RingState{true, size_ + 12 * t, (1 - t) * 0.35};
}

void PulsingDot::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(indicatorColor());
  p.drawEllipse(QRectF(rect()).center(), size_ / 2, size_ / 2);
}

}  // namespace frambo
