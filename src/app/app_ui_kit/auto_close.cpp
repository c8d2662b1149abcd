/*
 * Runs a countdown to zero and then calls onClose_ once. Showing, reparenting or enabling leads to
 * _maybeStart, which waits for the route to finish opening before _start; _run and _stop then
 * follow the application's lifecycle. An application-wide event filter and the scroll bars lead to
 * _cancel. Descendants read the shared countdown_ through progressOf and can ask again on
 * publicationChanged; started_, cancelled_ and closed_ are not cleared here once set.
 */
#include "app/app_ui_kit/auto_close.h"

#include "toolkit/nav/accessibility.h"
#include "toolkit/nav/route.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace frambo {

AutoCloseScope::AutoCloseScope(std::chrono::milliseconds duration, std::function<void()> onClose,
                               bool cancelOnInteraction, bool enabled, QWidget *child, QWidget *parent)
    : QWidget(parent),
      duration_(duration),
      onClose_(std::move(onClose)),
      cancelOnInteraction_(cancelOnInteraction),
      enabled_(enabled) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) layout->addWidget(child);
  // Pointer moves without a button reach only widgets that track them.
  setMouseTracking(true);
  // Widgets inside may accept their own mouse events, which the scope would miss without a filter
  // on the application.
  qApp->installEventFilter(this);
  connect(&AppLifecycle::instance(), &AppLifecycle::stateChanged, this, &AutoCloseScope::_onLifecycle);
}

AutoCloseScope::~AutoCloseScope() {
  qApp->removeEventFilter(this);
  // Child objects are deleted after the members are gone, so the ticker must not tick on into
  // countdown_.
  if (ticker_) ticker_->stop();
}

// The nearest scope decides, even when it has nothing to publish and an outer one does.
ValueNotifier<double> *AutoCloseScope::progressOf(const QWidget *context) {
  for (const QWidget *w = context; w; w = w->parentWidget()) {
    if (auto *scope = qobject_cast<const AutoCloseScope *>(w)) {
      const bool published = scope->started_ && !scope->cancelled_ && !scope->closed_;
      return published ? const_cast<ValueNotifier<double> *>(&scope->countdown_) : nullptr;
    }
  }
  return nullptr;
}

QMetaObject::Connection AutoCloseScope::onPublished(const QWidget *context, QObject *receiver, std::function<void()> f) {
  for (const QWidget *w = context; w; w = w->parentWidget()) {
    if (auto *scope = qobject_cast<const AutoCloseScope *>(w)) {
      return connect(scope, &AutoCloseScope::publicationChanged, receiver, std::move(f));
    }
  }
  return {};
}

void AutoCloseScope::setEnabled(bool enabled) {
  const bool rising = enabled && !enabled_;
  enabled_ = enabled;
  if (rising) _maybeStart();
}

bool AutoCloseScope::isRunning() const { return ticker_ && ticker_->state() == QAbstractAnimation::Running; }

bool AutoCloseScope::event(QEvent *event) {
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
    // Scrolling by keyboard or code brings no wheel event, so the bars are watched too; the unique
    // connection keeps repeated shows from adding more.
    for (QScrollBar *bar : findChildren<QScrollBar *>()) {
      connect(bar, &QScrollBar::valueChanged, this, &AutoCloseScope::_cancel, Qt::UniqueConnection);
    }
    _maybeStart();
  }
  return handled;
}

bool AutoCloseScope::eventFilter(QObject *watched, QEvent *event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::Wheel && type != QEvent::MouseMove) {
    return QWidget::eventFilter(watched, event);
  }
  if (cancelled_ || !watched->isWidgetType()) return false;
  auto *widget = static_cast<QWidget *>(watched);
  if (widget != this && !isAncestorOf(widget)) return false;
  // Showing a view under a still pointer may bring a move to the same place.
  if (type == QEvent::MouseMove && static_cast<QMouseEvent *>(event)->globalPosition().toPoint() == pointerAtStart_) {
    return false;
  }
  _cancel();
  // Observed, not consumed: returning false lets the event go on to its widget.
  return false;
}

void AutoCloseScope::_maybeStart() {
  if (started_ || cancelled_ || !enabled_ || !isVisible()) return;
  if (AccessibilityFeatures::accessibleNavigation() || AccessibilityFeatures::disableAnimations()) {
    // Settled for good: with these settings the countdown doesn't start later either.
    cancelled_ = true;
    return;
  }
  pointerAtStart_ = QCursor::pos();
  route_ = Route::of(this);
  if (!route_ || route_->hasOpened()) {
    _start();
    return;
  }
  if (waiting_) return;
  waiting_ = true;
  connect(route_, &Route::opened, this, [this] { _start(); }, Qt::SingleShotConnection);
}

void AutoCloseScope::_start() {
  // An interaction during the wait for the route may have cancelled already.
  if (started_ || cancelled_) return;
  started_ = true;
  const std::optional<LifecycleState> state = AppLifecycle::instance().state();
  // An unknown state counts as resumed; in another state the countdown waits until _onLifecycle
  // runs it.
  if (!state || *state == LifecycleState::resumed) _run();
  Q_EMIT publicationChanged();
}

void AutoCloseScope::_run() {
  if (isRunning()) return;
  // With 5000 ms and a countdown paused at 0.4, the new ticker runs from 0.4 to 0 in 2000 ms.
  const double from = countdown_.value();
  if (from <= 0) return;
  if (ticker_) ticker_->deleteLater();
  ticker_ = new QVariantAnimation(this);
  // Runs on from where it stood, so it takes only the remaining fraction.
  ticker_->setDuration(std::max(1, int(double(duration_.count()) * from)));
  ticker_->setStartValue(from);
  ticker_->setEndValue(0.0);
  connect(ticker_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { countdown_.setValue(v.toDouble()); });
  connect(ticker_, &QVariantAnimation::finished, this, [this] {
    countdown_.setValue(0.0);
    if (closed_ || cancelled_) return;
    // Set before the signal, so listeners asking progressOf get null; onClose_ comes last because
    // it may destroy this scope.
    closed_ = true;
    Q_EMIT publicationChanged();
    if (onClose_) onClose_();
  });
  ticker_->start();
}

void AutoCloseScope::_stop() {
  if (ticker_) ticker_->pause();
}

void AutoCloseScope::_cancel() {
  if (cancelled_ || !enabled_ || !cancelOnInteraction_) return;
  _stop();
  cancelled_ = true;
  Q_EMIT publicationChanged();
}

void AutoCloseScope::_onLifecycle(LifecycleState state) {
  if (!started_ || cancelled_ || closed_) return;
  if (state == LifecycleState::resumed) {
    _run();
  } else {
    _stop();
  }
}

}  // namespace frambo
