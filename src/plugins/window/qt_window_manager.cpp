#include "plugins/window/qt_window_manager.h"

namespace frambo {

QCoro::Task<bool> QtWindowManager::isVisible() { co_return window_ && window_->isVisible(); }

QCoro::Task<> QtWindowManager::show() {
  if (window_) window_->show();
  co_return;
}

QCoro::Task<> QtWindowManager::hide() {
  if (window_) window_->hide();
  co_return;
}

QCoro::Task<> QtWindowManager::focus() {
  if (window_) {
    window_->raise();
    window_->activateWindow();
  }
  co_return;
}

QCoro::Task<> QtWindowManager::setSkipTaskbar(bool skip) {
  if (!window_ || window_->windowFlags().testFlag(Qt::Tool) == skip) co_return;
  // Qt maps a tool window to _NET_WM_WINDOW_TYPE_UTILITY, which task bars
  // leave out; changing the flag hides the window, so show it again.
  const bool visible = window_->isVisible();
  window_->setWindowFlag(Qt::Tool, skip);
  if (visible) window_->show();
  co_return;
}

}  // namespace frambo
