#pragma once

#include <QCoro/QCoroTask>
#include <QSize>
#include <QString>
#include <functional>

namespace frambo {

// How the settings window starts out.
struct WindowOptions {
  QString title;
  QSize size;          // logical pixels
  bool center = true;  // on the display under the pointer, else the primary one
  bool skipTaskbar = true;
};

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

  virtual QCoro::Task<> applyOptions(WindowOptions options) = 0;
  virtual QCoro::Task<> setResizable(bool resizable) = 0;
  virtual QCoro::Task<> setOpacity(double opacity) = 0;
  // While on, the close button only calls the close handler.
  virtual QCoro::Task<> setPreventClose(bool prevent) = 0;
  virtual void setCloseHandler(std::function<void()> handler) = 0;
  // Closes the window for good and ends the program's event loop with 0.
  virtual QCoro::Task<> destroy() = 0;
};

}  // namespace frambo
