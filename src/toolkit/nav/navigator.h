#pragma once

#include "toolkit/nav/completion.h"
#include "toolkit/nav/route.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <any>
#include <optional>

class QWidget;

namespace frambo {

class Route;

// Told of every change of a navigator's stack. `previous` is the route
// below (the one that becomes or stops being current), or null.
class NavigatorObserver {
 public:
  virtual ~NavigatorObserver() = default;
  virtual void didPush(Route *route, Route *previous) {}
  virtual void didPop(Route *route, Route *previous) {}
  virtual void didRemove(Route *route, Route *previous) {}
};

// A stack of in-window routes over a host widget. Routes are children of the
// host that cover it; they go with the host, completing with none.
class Navigator : public QObject {
  Q_OBJECT

 public:
  explicit Navigator(QWidget *host);
  ~Navigator() override;

  // The navigator of `context`'s window, created on first use.
  static Navigator *rootOf(const QWidget *context);
  // The navigator of the nearest route around `context`, else the root one.
  static Navigator *of(const QWidget *context);
  // As `of`, but null where no navigator exists yet (none is created).
  static Navigator *find(const QWidget *context);
  // Whether `context` lies in an active route of a navigator, the one a back
  // or close control there would pop. Content outside every route is the
  // window's base and has nothing to go back from.
  static bool canPopFrom(const QWidget *context);

  // Marks a child of the host as a layer that stays above every route (a
  // toast): routes pushed or raised later go below it.
  static void keepAbove(QWidget *layer);

  QWidget *host() const { return host_; }
  void push(Route *route);
  // Pushes `route` and completes with its result as a T.
  template <typename T>
  QCoro::Task<std::optional<T>> pushFor(Route *route);
  void pop(Route *route, std::optional<std::any> value = std::nullopt);
  // Asks the top route to close without a value; false when there is none
  // or it refused.
  Q_INVOKABLE bool maybePop();
  // A route is open that a close request could pop.
  Q_INVOKABLE bool canPop() const { return top() != nullptr; }
  // Closes every route without a value (their window has closed).
  void dismissAll();

  // Active routes, bottom first.
  QList<Route *> routes() const;
  Route *top() const;
  bool isCurrent(const Route *route) const { return route && top() == route; }

  void addObserver(NavigatorObserver *observer);
  void removeObserver(NavigatorObserver *observer);

 Q_SIGNALS:
  void changed();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  friend class Route;
  void _forget(Route *route);
  Route *_below(const Route *route) const;
  // Routes first, then the layers kept above them.
  void _restack();
  void _raiseKeptAbove();

  QWidget *host_;
  QList<QPointer<Route>> routes_;
  QList<NavigatorObserver *> observers_;
};

template <typename T>
QCoro::Task<std::optional<T>> Navigator::pushFor(Route *route) {
  auto completion = route->completion();
  push(route);
  co_return co_await awaitCompletion<T>(std::move(completion));
}

}  // namespace frambo
