/*
 * Hosts a sheet's content, and runs the sheets opened from inside it on a navigator layered over
 * that content. The observer's route count decides whether this layer takes the mouse. Ancestor
 * lookups tell widgets which host and which kind of handle surround them. For a drag, the handle
 * calls the route, the route passes it to SheetDrag, and the changed offset comes back through
 * applyProgress, which places the surface.
 */
#include "app/app_ui_kit/sheet_host.h"

#include "app/app_ui_kit/sheet_blocks.h"
#include "app/app_ui_kit/sheet_surface.h"
#include "app/app_ui_kit/sheets.h"
#include "toolkit/nav/curves.h"

#include <QEvent>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace frambo {

_CenteredSheetHost::_CenteredSheetHost(QWidget *content, double topInset, QWidget *parent)
    : QWidget(parent), content_(content), observer_([this](bool open) { _update(open); }) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  inset_ = new QWidget;
  inset_->setFixedHeight(int(topInset));
  layout->addWidget(inset_);
  // A handle that is not drag-dismissible, so a title bar in this content keeps its close button.
  handle_ = new AppBottomSheetHandle(content, false);
  layout->addWidget(handle_);
  layer_ = new QWidget(this);
  layer_->setObjectName(QStringLiteral("nestedSheetLayer"));
  // The layer covers the whole host, so it must let the mouse through until _update reports a
  // nested sheet.
  layer_->setAttribute(Qt::WA_TransparentForMouseEvents);
  layer_->setFocusPolicy(Qt::NoFocus);
  navigator_ = new Navigator(layer_);
  navigator_->addObserver(&observer_);
}

// observer_ is a member and dies before the base class deletes the child widgets, so the navigator
// must let go of it here or it would hold a dangling pointer.
_CenteredSheetHost::~_CenteredSheetHost() {
  // The nested routes go with the layer; their removal is no news to a
  // host that is going.
  navigator_->removeObserver(&observer_);
}

void _CenteredSheetHost::setTopInset(double inset) { inset_->setFixedHeight(int(inset)); }

void _CenteredSheetHost::setHandleShown(bool shown) { handle_->setShown(shown); }

int _CenteredSheetHost::contentHeightFor(int width) const {
  QLayout *l = layout();
  // Brings pending layout changes in first, so the answer fits the content as it is now.
  l->activate();
  return l->hasHeightForWidth() ? l->totalHeightForWidth(width) : l->totalSizeHint().height();
}

void _CenteredSheetHost::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // The layer is in no layout, so its size has to follow the host's by hand.
  layer_->setGeometry(rect());
  layer_->raise();
}

void _CenteredSheetHost::_update(bool open) {
  // The observer reports each push and pop, but only a change counts: a second nested sheet on top
  // of the first emits nothing.
  if (open == nestedOpen_) return;
  nestedOpen_ = open;
  // While a nested sheet is open the layer takes pointer input; otherwise
  // clicks and hovering reach the content below.
  layer_->setAttribute(Qt::WA_TransparentForMouseEvents, !open);
  layer_->raise();
  Q_EMIT nestedOpenChanged(open);
}

// NestedSheetRoute makes no host of its own, so a sheet opened from a nested sheet lands on the
// same layer.
_CenteredSheetHost *CenteredSheetScope::hostOf(const QWidget *context) {
  for (const QWidget *w = context; w; w = w->parentWidget()) {
    if (auto *host = qobject_cast<const _CenteredSheetHost *>(w)) return const_cast<_CenteredSheetHost *>(host);
  }
  return nullptr;
}

QWidget *CenteredSheetScope::sheetHostContextOf(const QWidget *context) {
  _CenteredSheetHost *host = hostOf(context);
  return host ? host->nestedLayer() : nullptr;
}

bool DragDismissibleSheetScope::of(const QWidget *context) {
  for (const QWidget *w = context; w; w = w->parentWidget()) {
    if (auto *handle = qobject_cast<const AppBottomSheetHandle *>(w)) return handle->dragDismissible();
  }
  return false;
}

// Bisection: 30 halvings narrow the range to about one billionth. On a linear curve with value
// 0.25, `hi` drops to 0.5, then to 0.25, and `lo` closes in from below.
double inverseEase(const QEasingCurve &curve, double value) {
  double lo = 0, hi = 1;
  for (int i = 0; i < 30; ++i) {
    const double mid = (lo + hi) / 2;
    (curve.valueForProgress(mid) < value ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

// A fling outweighs the distance in both directions. At a height of 400 a slow drag dismisses at
// 201 but not at 200, and an upward fling of 800 keeps the sheet even at 350.
bool sheetDragDismisses(double offset, double height, double velocity) {
  if (velocity > sheetFlingVelocity) return true;
  if (velocity < -sheetFlingVelocity) return false;
  return height > 0 && offset > height / 2;
}

SheetDrag::SheetDrag(Route *route, std::function<void()> relayout) : route_(route), relayout_(std::move(relayout)) {}

void SheetDrag::update(double dy) {
  if (route_->isClosing()) return;
  // Catching the sheet during its spring-back stops the animation and goes on from the offset it
  // had reached.
  if (back_) back_->stop();
  // The sheet cannot be pulled above its resting place; upward steps beyond it are dropped.
  offset_ = std::max(0.0, offset_ + dy);
  relayout_();
}

void SheetDrag::end(double velocity, double sheetHeight) {
  if (route_->isClosing()) return;
  if (sheetDragDismisses(offset_, sheetHeight, velocity)) {
    // The closing slide goes on from where the finger left the sheet.
    const double progress = sheetHeight > 0 ? std::clamp(1 - offset_ / sheetHeight, 0.0, 1.0) : 0.0;
    // From here the progress carries the displacement; keeping the offset as well would count it
    // twice.
    offset_ = 0;
    // applyProgress eases the progress, so the inverse is needed to land on the same spot. Dragged
    // 300 of 400, the eased value must be 0.25, which puts the sheet (1 - 0.25) * 400 = 300 down.
    route_->jumpToProgress(inverseEase(easeOutCubic(), progress));
    route_->maybePop();
    return;
  }
  back_ = new QVariantAnimation(route_);
  back_->setDuration(150);
  back_->setStartValue(offset_);
  // Written as 0.0 because QVariantAnimation needs both end values to be of one type.
  back_->setEndValue(0.0);
  back_->setEasingCurve(QEasingCurve::OutCubic);
  QObject::connect(back_, &QVariantAnimation::valueChanged, route_, [this](const QVariant &v) {
    offset_ = v.toDouble();
    relayout_();
  });
  // The animation deletes itself once stopped; back_ is a QPointer and turns null then, so
  // update() can test it.
  back_->start(QAbstractAnimation::DeleteWhenStopped);
}

NestedSheetRoute::NestedSheetRoute(QWidget *content)
    : Route(RouteSettings{sheetTransitionMs, QColor(0, 0, 0, 0x8A), true, QStringLiteral("Dismiss")}),
      drag_(this, [this] { applyProgress(progress()); }) {
  auto *surface = new SheetSurface(SheetSurface::Mode::bottom, this);
  surface->setChild(new AppBottomSheetHandle(content, true));
  surface_ = surface;
  surface->child()->installEventFilter(this);
}

bool NestedSheetRoute::eventFilter(QObject *watched, QEvent *event) {
  // Content that changes its size posts a layout request; the sheet is then placed again at its
  // current progress.
  if (event->type() == QEvent::LayoutRequest) applyProgress(progress());
  return Route::eventFilter(watched, event);
}

void NestedSheetRoute::applyProgress(double progress) {
  // The whole height of the host at most; slid up from below it.
  auto *surface = static_cast<SheetSurface *>(surface_);
  const int w = width();
  const int h = std::min(height(), surface->childHeightFor(w));
  const double eased = easeOutCubic().valueForProgress(progress);
  // With a host of 600 and a sheet of 400, y runs from 600 when closed to 200 when open. Half open
  // by the eased value and dragged by 50, it is 200 + 200 + 50 = 450.
  const double y = height() - h + (1 - eased) * h + drag_.offset();
  surface->setVisibleRect(QRect(0, int(std::round(y)), w, h));
}

void NestedSheetRoute::sheetDragUpdate(double dy) { drag_.update(dy); }

void NestedSheetRoute::sheetDragEnd(double velocity) {
  drag_.end(velocity, static_cast<SheetSurface *>(surface_)->visibleRect().height());
}

}  // namespace frambo
