/*
 * Turns Qt's application state changes into a `LifecycleState` held by one shared object, and
 * emits `stateChanged` only when the value differs, whoever calls `setState`.
 */
#include "toolkit/nav/app_lifecycle.h"

#include <QGuiApplication>
#include <QPointer>

namespace frambo {

namespace {
LifecycleState fromQt(Qt::ApplicationState state) {
  switch (state) {
    case Qt::ApplicationActive:
      return LifecycleState::resumed;
    case Qt::ApplicationHidden:
      return LifecycleState::hidden;
    case Qt::ApplicationSuspended:
      return LifecycleState::paused;
    case Qt::ApplicationInactive:
      break;
  }
  return LifecycleState::inactive;
}
}  // namespace

AppLifecycle::AppLifecycle() : QObject(qApp) {
  if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { setState(fromQt(state)); });
  }
}

AppLifecycle &AppLifecycle::instance() {
  static QPointer<AppLifecycle> lifecycle;
  // The object is a child of `qApp` and dies with it; the QPointer then reads null, so a later
  // application gets a new one.
  if (!lifecycle) lifecycle = new AppLifecycle();
  return *lifecycle;
}

void AppLifecycle::setState(LifecycleState state) {
  // `state_` starts empty, so the first call always emits.
  if (state_ == state) return;
  state_ = state;
  Q_EMIT stateChanged(state);
}

}  // namespace frambo
