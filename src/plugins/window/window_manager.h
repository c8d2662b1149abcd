#pragma once

#include <QCoro/QCoroTask>

namespace frambo {

// The application's settings window, as the window plug-in exposes it.
class WindowManager {
 public:
  virtual ~WindowManager() = default;
  virtual QCoro::Task<bool> isVisible() = 0;
  virtual QCoro::Task<> show() = 0;
  virtual QCoro::Task<> hide() = 0;
  virtual QCoro::Task<> focus() = 0;
  // Keeps the window out of the task bar (the Dock icon off) or puts it back.
  virtual QCoro::Task<> setSkipTaskbar(bool skip) = 0;
};

}  // namespace frambo
