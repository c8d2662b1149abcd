#pragma once

#include "plugins/window/window_manager.h"

#include <QPointer>
#include <QWidget>

namespace frambo {

// Drives one top-level widget; does nothing once the widget is gone.
class QtWindowManager : public WindowManager {
 public:
  explicit QtWindowManager(QWidget *window) : window_(window) {}
  QCoro::Task<bool> isVisible() override;
  QCoro::Task<> show() override;
  QCoro::Task<> hide() override;
  QCoro::Task<> focus() override;
  QCoro::Task<> setSkipTaskbar(bool skip) override;

 private:
  QPointer<QWidget> window_;
};

}  // namespace frambo
