#pragma once

#include <QCoro/QCoroTask>
#include <QList>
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

// Told when the settings window gains or loses the keyboard focus.
class WindowListener {
 public:
  virtual ~WindowListener() = default;
  virtual void onWindowFocus() {}
  virtual void onWindowBlur() {}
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

  virtual QCoro::Task<bool> isFocused() = 0;
  // Logical pixels.
  virtual QCoro::Task<QSize> size() = 0;
  virtual QCoro::Task<> setSize(QSize size) = 0;
  // The height of the display that shows the window, in logical pixels.
  virtual double displayHeight() = 0;

  void addListener(WindowListener *listener) {
    if (!listeners_.contains(listener)) listeners_.append(listener);
  }
  void removeListener(WindowListener *listener) { listeners_.removeAll(listener); }

  // How many times the user has asked the window to close: a reveal still
  // checking its show leaves a window closed meanwhile closed.
  quint64 closeRequests() const { return closeRequests_; }

 protected:
  void noteCloseRequest() { ++closeRequests_; }

  // A listener may remove itself (or others) while being told.
  void notifyFocus(bool focused) {
    const QList<WindowListener *> copy = listeners_;
    for (WindowListener *listener : copy) {
      if (!listeners_.contains(listener)) continue;
      if (focused) listener->onWindowFocus(); else listener->onWindowBlur();
    }
  }

 private:
  QList<WindowListener *> listeners_;
  quint64 closeRequests_ = 0;
};

}  // namespace frambo
