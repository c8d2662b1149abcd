/*
 * Provides a tappable surface that draws a ripple and, above it, content supplied by its owner. A
 * press starts the growth animation from the pressed point; the fade begins once the growth has
 * finished and the button is up, whichever comes last. Both animations just store a value and
 * request a repaint, and paintEvent combines the two. The tap callback also decides whether the
 * surface takes mouse and keyboard input at all.
 */
#include "app/app_ui_kit/ink.h"

#include "app/app_ui_kit/tokens.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

namespace frambo {

namespace {
constexpr char kClipProperty[] = "_frambo_ink_clip";
}

InkWell::InkWell(QWidget *parent)
    : QWidget(parent), grow_(new QVariantAnimation(this)), fade_(new QVariantAnimation(this)) {
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  grow_->setDuration(280);
  grow_->setStartValue(0.0);
  grow_->setEndValue(1.0);
  grow_->setEasingCurve(QEasingCurve::OutCubic);
  connect(grow_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    rippleGrowth_ = v.toDouble();
    update();
  });
  connect(grow_, &QVariantAnimation::finished, this, [this] {
    // Covers a quick tap, where the release came while the ripple was still growing; after a
    // longer hold the release handler starts the fade.
    if (!pressed_) fadeOut();
  });
  fade_->setDuration(200);
  fade_->setEndValue(0.0);
  connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    rippleOpacity_ = v.toDouble();
    update();
  });
}

void InkWell::setOnTap(std::function<void()> onTap) {
  onTap_ = std::move(onTap);
  // Without a callback, clicks pass through to the widget below and the surface cannot take focus.
  setAttribute(Qt::WA_TransparentForMouseEvents, !onTap_);
  setFocusPolicy(onTap_ ? Qt::TabFocus : Qt::NoFocus);
  setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void InkWell::setBorderRadius(double radius) {
  radius_ = radius;
  update();
}

void InkWell::setSplashColor(std::optional<QColor> color) { splash_ = color; }

void InkWell::setContentPainter(std::function<void(QPainter &)> paint) {
  paintContent_ = std::move(paint);
  update();
}

void InkWell::setInkClip(QWidget *widget, double radius) { widget->setProperty(kClipProperty, radius); }

// Shows a fully grown ripple at once and leaves it standing, since neither animation runs
// afterwards.
void InkWell::showRippleAt(QPointF point) {
  origin_ = point;
  fade_->stop();
  grow_->stop();
  rippleGrowth_ = 1;
  rippleOpacity_ = 1;
  update();
}

void InkWell::fadeOut() {
  if (rippleOpacity_ <= 0 || fade_->state() == QAbstractAnimation::Running) return;
  // The fade starts from the opacity now on screen, so the ripple doesn't jump.
  fade_->setStartValue(rippleOpacity_);
  fade_->start();
}

void InkWell::mousePressEvent(QMouseEvent *event) {
  if (!onTap_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = true;
  origin_ = event->position();
  fade_->stop();
  rippleOpacity_ = 1;
  grow_->stop();
  grow_->start();
  event->accept();
}

void InkWell::mouseReleaseEvent(QMouseEvent *event) {
  if (!pressed_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  pressed_ = false;
  if (grow_->state() != QAbstractAnimation::Running) fadeOut();
  event->accept();
  // Letting go outside the surface cancels the tap, though the ripple still fades.
  if (rect().contains(event->position().toPoint()) && onTap_) {
    const auto action = onTap_;  // the action may replace or delete this surface
    // Must stay the last step, as this object may be gone when the call returns.
    action();
  }
}

void InkWell::keyPressEvent(QKeyEvent *event) {
  if (onTap_ && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    // Copied for the same reason as on a mouse release, and nothing here is touched after the
    // call.
    const auto action = onTap_;
    action();
    return;
  }
  QWidget::keyPressEvent(event);
}

void InkWell::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (rippleOpacity_ > 0 && onTap_) {
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), radius_, radius_);
    // The nearest rounded container clips the ripple to its shape.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
      const QVariant r = w->property(kClipProperty);
      if (!r.isValid()) continue;
      QPainterPath outer;
      // The container's corner in this surface's coordinates: for a surface at (12, 4) inside it,
      // the box starts at (-12, -4).
      const QRectF box(mapFrom(w, QPoint(0, 0)), QSizeF(w->size()));
      outer.addRoundedRect(box, r.toDouble(), r.toDouble());
      clip = clip.intersected(outer);
      break;
    }
    p.setClipPath(clip);
    QColor c = splash_.value_or(withAlpha(ListItemTextColors::itemText(this), 0.12));
    // The fade scales the colour's own alpha: the default 0.12 is 0.06 halfway through.
    c.setAlphaF(c.alphaF() * rippleOpacity_);
    // The distance to the farthest corner lets the full circle cover the surface. On 100 x 40
    // pressed at (20, 20) it is about 82.5, so the radius grows from about 16.5 to 82.5.
    const double far = std::max({std::hypot(origin_.x(), origin_.y()), std::hypot(width() - origin_.x(), origin_.y()),
                                 std::hypot(origin_.x(), height() - origin_.y()),
                                 std::hypot(width() - origin_.x(), height() - origin_.y())});
    const double r = far * (0.2 + 0.8 * rippleGrowth_);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(origin_, r, r);
    p.restore();
  }
  // Drawn after restore, so the content lies over the ripple and isn't cut by its clip.
  if (paintContent_) paintContent_(p);
}

}  // namespace frambo
