#pragma once

#include <QObject>
#include <optional>

namespace frambo {

enum class LifecycleState { resumed, inactive, hidden, paused };

// The application's foreground state. It follows Qt's application state,
// which on X11 comes from window activation: resumed while one of our
// windows is active, inactive otherwise. Unknown until the first change.
class AppLifecycle : public QObject {
  Q_OBJECT

 public:
  static AppLifecycle &instance();

  std::optional<LifecycleState> state() const { return state_; }
  // Also the entry for a platform layer that knows better.
  void setState(LifecycleState state);

 Q_SIGNALS:
  void stateChanged(frambo::LifecycleState state);

 private:
  AppLifecycle();
  std::optional<LifecycleState> state_;
};

}  // namespace frambo
