/*
 * Keeps the stack of routes open over a host widget and moves focus, stacking order and
 * notifications along with it. `push` and `pop` change `routes_` first and only then tell
 * observers and emit `changed`, so listeners see the new stack. Entries are QPointers and may turn
 * null when a route is destroyed, which is why readers skip nulls. An event filter on the host
 * closes, restacks or resizes the routes as the host changes.
 */
#include "toolkit/nav/navigator.h"

#include "toolkit/nav/route.h"

#include <QApplication>
#include <QChildEvent>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace frambo {

namespace {
constexpr const char *rootName = "frambo-root-navigator";
constexpr const char *aboveRoutes = "frambo-above-routes";
}

Navigator::Navigator(QWidget *host) : QObject(host), host_(host) { host_->installEventFilter(this); }

Navigator::~Navigator() {
  // The routes go with the host; they must not report to a dead navigator.
  for (const QPointer<Route> &route : routes_) {
    if (route) route->navigator_ = nullptr;
  }
}

Navigator *Navigator::rootOf(const QWidget *context) {
  if (!context) return nullptr;
  QWidget *window = context->window();
  // Only direct children are searched, so a navigator made for a nested host is not mistaken for
  // the window's own.
  if (auto *existing = window->findChild<Navigator *>(QLatin1String(rootName), Qt::FindDirectChildrenOnly)) {
    return existing;
  }
  auto *navigator = new Navigator(window);
  navigator->setObjectName(QLatin1String(rootName));
  return navigator;
}

Navigator *Navigator::of(const QWidget *context) {
  if (Route *route = Route::of(context); route && route->navigator()) return route->navigator();
  return rootOf(context);
}

Navigator *Navigator::find(const QWidget *context) {
  if (!context) return nullptr;
  if (Route *route = Route::of(context); route && route->navigator()) return route->navigator();
  return context->window()->findChild<Navigator *>(QLatin1String(rootName), Qt::FindDirectChildrenOnly);
}

bool Navigator::canPopFrom(const QWidget *context) {
  Route *route = Route::of(context);
  return route && route->isActive();
}

void Navigator::keepAbove(QWidget *layer) {
  layer->setProperty(aboveRoutes, true);
  layer->raise();
}

void Navigator::push(Route *route) {
  Route *previous = top();
  routes_.append(route);
  route->_attach(this);
  _raiseKeptAbove();
  // Iterating over a copy lets an observer add or remove observers from its callback; one removed
  // midway is still called this round.
  for (NavigatorObserver *o : QList(observers_)) o->didPush(route, previous);
  Q_EMIT changed();
}

void Navigator::pop(Route *route, std::optional<std::any> value) {
  if (!route || !routes_.contains(route)) return;
  const bool wasTop = top() == route;
  routes_.removeAll(route);
  Route *previous = top();
  route->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The route has already left `routes_`, so a second `pop` of it returns early and a later
  // `_forget` reports nothing.
  route->completion_->complete(std::move(value));
  if (wasTop || route->isAncestorOf(host_->window()->focusWidget())) {
    QWidget *back = route->focusBefore_;
    // The remembered widget is used only if it lies in the route now on top; otherwise focus would
    // land under an open layer. With A, B, C open and B popped while it holds focus, C's
    // `initialFocus` is taken.
    if (!back || Route::of(back) != previous) back = previous ? previous->initialFocus() : back;
    if (back) back->setFocus(Qt::OtherFocusReason);
  }
  route->setFocusPolicy(Qt::NoFocus);
  for (NavigatorObserver *o : QList(observers_)) o->didPop(route, previous);
  Q_EMIT changed();
  route->_animate(false);
}

bool Navigator::maybePop() {
  Route *route = top();
  return route && route->maybePop();
}

QList<Route *> Navigator::routes() const {
  QList<Route *> out;
  for (const QPointer<Route> &r : routes_) {
    if (r) out.append(r.data());
  }
  return out;
}

Route *Navigator::top() const {
  for (auto it = routes_.crbegin(); it != routes_.crend(); ++it) {
    if (*it) return it->data();
  }
  return nullptr;
}

// For A, B, C it gives B for C and null for A. A route not in the list yields the topmost live
// one.
Route *Navigator::_below(const Route *route) const {
  Route *below = nullptr;
  for (const QPointer<Route> &r : routes_) {
    if (r == route) return below;
    if (r) below = r.data();
  }
  return below;
}

void Navigator::addObserver(NavigatorObserver *observer) {
  if (!observers_.contains(observer)) observers_.append(observer);
}

void Navigator::removeObserver(NavigatorObserver *observer) { observers_.removeAll(observer); }

void Navigator::_forget(Route *route) {
  const int index = routes_.indexOf(route);
  if (index < 0) return;
  // Must be read before the removal: afterwards the route is no longer found and the top route
  // would be returned instead.
  Route *previous = _below(route);
  routes_.removeAt(index);
  for (NavigatorObserver *o : QList(observers_)) o->didRemove(route, previous);
  Q_EMIT changed();
}

void Navigator::dismissAll() {
  const QList<Route *> open = routes();
  // Works on a snapshot because `pop` edits `routes_`, and from the top down, so each route is
  // closed before the one below it.
  for (auto it = open.crbegin(); it != open.crend(); ++it) pop(*it, std::nullopt);
}

void Navigator::_restack() {
  for (const QPointer<Route> &route : routes_) {
    if (route) route->raise();
  }
  _raiseKeptAbove();
}

void Navigator::_raiseKeptAbove() {
  // A copy: raising reorders the children (kept in stacking order, so the
  // kept layers keep theirs among themselves).
  const QObjectList children = host_->children();
  for (QObject *child : children) {
    auto *widget = qobject_cast<QWidget *>(child);
    if (widget && widget->property(aboveRoutes).toBool()) widget->raise();
  }
}

bool Navigator::eventFilter(QObject *watched, QEvent *event) {
  if (watched == host_ && event->type() == QEvent::Close && host_->isWindow()) {
    // Whether the window really closes is known once the event is handled.
    QTimer::singleShot(0, this, [this] {
      // A refused close leaves the host visible, and the routes stay open.
      if (!host_->isVisible()) dismissAll();
    });
  }
  if (watched == host_ && event->type() == QEvent::ChildAdded && !routes_.isEmpty()) {
    // A page added to the host later (the window switching its screen)
    // would stack above the open routes.
    auto *child = static_cast<QChildEvent *>(event)->child();
    if (child->isWidgetType() && !qobject_cast<Route *>(child)) {
      // Deferred because ChildAdded can arrive before the child is fully constructed and placed.
      QTimer::singleShot(0, this, [this] { _restack(); });
    }
  }
  if (watched == host_ && event->type() == QEvent::Resize) {
    for (QObject *child : host_->children()) {
      // Goes through the children, not `routes_`, so a popped route still closing on screen is
      // resized too.
      if (auto *route = qobject_cast<Route *>(child)) route->setGeometry(host_->rect());
    }
  }
  // The cases above only observe; the host still receives each event.
  return QObject::eventFilter(watched, event);
}

}  // namespace frambo
