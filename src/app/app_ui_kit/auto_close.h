#pragma once

#include "toolkit/core/notifiers.h"
#include "toolkit/nav/app_lifecycle.h"

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>

class QVariantAnimation;

namespace frambo {

class Route;

// Closes a sheet by itself after `duration`, unless the user shows interest
// first (a press, a wheel turn, hovering, scrolling inside it). The
// countdown starts once the sheet has finished opening, stands still while
// the application is in the background, and is published (1.0 down to 0.0)
// for a button to draw. A screen reader or disabled animations cancel it.
class AutoCloseScope : public QWidget {
  Q_OBJECT

 public:
  AutoCloseScope(std::chrono::milliseconds duration, std::function<void()> onClose, bool cancelOnInteraction,
                 bool enabled, QWidget *child, QWidget *parent = nullptr);
  ~AutoCloseScope() override;

  // The running countdown of the scope around `context`, or null when there
  // is none or it is not published.
  static ValueNotifier<double> *progressOf(const QWidget *context);
  // Told when publication starts or ends.
  static QMetaObject::Connection onPublished(const QWidget *context, QObject *receiver, std::function<void()> f);

  void setEnabled(bool enabled);
  bool isCancelled() const { return cancelled_; }
  bool isStarted() const { return started_; }
  bool isClosed() const { return closed_; }
  bool isRunning() const;
  double countdown() const { return countdown_.value(); }

 Q_SIGNALS:
  void publicationChanged();

 protected:
  bool event(QEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void _maybeStart();
  void _start();
  void _run();
  void _stop();
  void _cancel();
  void _onLifecycle(LifecycleState state);
  void _watch(QObject *object);

  std::chrono::milliseconds duration_;
  std::function<void()> onClose_;
  bool cancelOnInteraction_;
  bool enabled_;
  ValueNotifier<double> countdown_{1.0};
  QPointer<QVariantAnimation> ticker_;
  QPointer<Route> route_;
  bool cancelled_ = false;
  bool started_ = false;
  bool closed_ = false;
  bool waiting_ = false;
  QPoint pointerAtStart_;
};

}  // namespace frambo
