/*
 * Declares the Qt-backed window manager: callers drive the widget through the overrides, while the
 * event filter passes focus changes to the base class's listeners and turns prevented closes into
 * a handler call.
 */
#pragma once

#include "plugins/window/window_manager.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace frambo {

// Drives one top-level widget; does nothing once the widget is gone.
class QtWindowManager : public QObject, public WindowManager {
  Q_OBJECT
 public:
  explicit QtWindowManager(QWidget *window);
  QCoro::Task<bool> isVisible() override;
  QCoro::Task<> show() override;
  QCoro::Task<> hide() override;
  QCoro::Task<> focus() override;
  QCoro::Task<> setSkipTaskbar(bool skip) override;
  QCoro::Task<> applyOptions(WindowOptions options) override;
  QCoro::Task<> setResizable(bool resizable) override;
  QCoro::Task<> setOpacity(double opacity) override;
  QCoro::Task<> setPreventClose(bool prevent) override;
  void setCloseHandler(std::function<void()> handler) override;
  QCoro::Task<> destroy() override;
  QCoro::Task<bool> isFocused() override;
  QCoro::Task<QSize> size() override;
  QCoro::Task<> setSize(QSize size) override;
  double displayHeight() override;

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  // Not owned; the QPointer becomes null when the widget is destroyed, which the methods test
  // before touching it.
  QPointer<QWidget> window_;
  bool preventClose_ = false;
  std::function<void()> onClose_;
  // The last valid size requested, not necessarily the one on screen; invalid until one is given.
  QSize size_;
};

}  // namespace frambo
