/*
 * Runs one layer over a navigator's host widget, from being shown to its deferred deletion.
 * _attach() parents the layer, lays it out at progress 0, places the focus and starts the opening;
 * _animate() then drives progress_ through _setProgress(), which lays out, repaints the barrier
 * and signals. Barrier presses and Escape go through maybePop(), which may refuse, to pop(), which
 * hands the value to the navigator. A finished closing schedules deletion, and the destructor
 * completes the result with no value.
 */
#include "toolkit/nav/route.h"

#include "toolkit/nav/accessibility.h"
#include "toolkit/nav/navigator.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace frambo {

Route::Route(RouteSettings settings) : settings_(std::move(settings)) {
  setFocusPolicy(Qt::StrongFocus);
  if (!settings_.barrierLabel.isEmpty()) setAccessibleName(settings_.barrierLabel);
}

Route::~Route() {
  if (animation_) animation_->stop();
  // navigator_ is a QPointer and reads null once the navigator is gone, so either may be destroyed
  // first.
  if (navigator_) navigator_->_forget(this);
  completion_->complete(std::nullopt);
}

Navigator *Route::navigator() const { return navigator_.data(); }

bool Route::isActive() const { return navigator_ && navigator_->routes().contains(const_cast<Route *>(this)); }

bool Route::isCurrent() const { return navigator_ && navigator_->isCurrent(this); }

void Route::pop(std::optional<std::any> value) {
  if (navigator_) {
    navigator_->pop(this, std::move(value));
  } else {
    // With no navigator the answer goes straight to the completion; nothing is animated or deleted
    // here.
    completion_->complete(std::move(value));
  }
}

bool Route::maybePop() {
  if (closing_ || !willPop()) return false;
  pop(std::nullopt);
  return true;
}

Route *Route::of(const QWidget *widget) {
  for (const QWidget *w = widget; w; w = w->parentWidget()) {
    if (auto *route = qobject_cast<const Route *>(w)) return const_cast<Route *>(route);
  }
  return nullptr;
}

void Route::_attach(Navigator *navigator) {
  navigator_ = navigator;
  QWidget *host = navigator->host();
  // Read before show(), which can already move the focus.
  focusBefore_ = host->window()->focusWidget();
  setParent(host);
  setGeometry(host->rect());
  _setProgress(0);
  show();
  raise();
  // Content that took the focus while being shown keeps it.
  if (!isAncestorOf(window()->focusWidget())) {
    if (QWidget *focus = initialFocus()) focus->setFocus(Qt::OtherFocusReason);
  }
  _animate(true);
}

void Route::_animate(bool forward) {
  opening_ = forward;
  closing_ = !forward;
  // Stopped short of its end, an animation does not emit finished, so an interrupted opening never
  // reports opened().
  if (animation_) animation_->stop();
  const int ms = AccessibilityFeatures::disableAnimations() ? 0 : settings_.transitionMs;
  auto finish = [this, forward] {
    opening_ = false;
    if (forward) {
      opened_ = true;
      Q_EMIT opened();
    } else {
      deleteLater();
    }
  };
  if (ms <= 0) {
    _setProgress(forward ? 1 : 0);
    if (forward) {
      // Without a duration opened() is emitted inside this call, before _attach() returns.
      finish();
    } else {
      // Out of sight and input at once; deleted from the event loop, since
      // whoever popped may still be running inside this route.
      hide();
      finish();
    }
    return;
  }
  animation_ = new QVariantAnimation(this);
  // Only the distance left is timed: closing a 200 ms route from progress 0.5 takes 101 ms. The
  // extra 1 keeps the duration above zero.
  animation_->setDuration(int(ms * (forward ? 1 - progress_ : progress_)) + 1);
  animation_->setStartValue(progress_);
  animation_->setEndValue(forward ? 1.0 : 0.0);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { _setProgress(v.toDouble()); });
  connect(animation_, &QVariantAnimation::finished, this, finish);
  animation_->start(QAbstractAnimation::DeleteWhenStopped);
}

void Route::_setProgress(double progress) {
  progress_ = progress;
  applyProgress(progress);
  if (settings_.barrierColor.alpha() > 0) update();
  Q_EMIT progressChanged(progress);
}

void Route::paintEvent(QPaintEvent *) {
  if (settings_.barrierColor.alpha() == 0) return;
  QColor c = settings_.barrierColor;
  c.setAlphaF(c.alphaF() * progress_);
  QPainter(this).fillRect(rect(), c);
}

void Route::mousePressEvent(QMouseEvent *event) {
  // Only presses outside every child reach here: the barrier.
  event->accept();
  if (settings_.barrierDismissible && isCurrent()) maybePop();
}

void Route::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape && settings_.barrierDismissible && isCurrent()) {
    event->accept();
    // Repeats are swallowed, so a held Escape does not go on to close the next route.
    if (!event->isAutoRepeat()) maybePop();
    return;
  }
  QWidget::keyPressEvent(event);
}

// QWidget passes Tab from child to parent until it arrives here. Returning true even when no other
// widget qualifies ends that climb and keeps the focus inside.
bool Route::focusNextPrevChild(bool next) {
  QWidget *start = window()->focusWidget();
  if (!start || !(start == this || isAncestorOf(start))) start = this;
  QWidget *w = start;
  // The focus chain is the window's; walk it once round.
  for (int guard = 0; guard < 100000; ++guard) {
    w = next ? w->nextInFocusChain() : w->previousInFocusChain();
    if (!w || w == start) break;
    if (w == this || !isAncestorOf(w)) continue;
    if (!w->isVisibleTo(this) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)) continue;
    if (w->testAttribute(Qt::WA_TransparentForMouseEvents)) continue;
    w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
  return true;
}

void Route::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  applyProgress(progress_);
}

}  // namespace frambo
