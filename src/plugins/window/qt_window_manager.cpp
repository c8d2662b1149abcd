/*
 * Turns the window calls into direct operations on one widget and feeds that widget's activation
 * and close events back through an event filter. Widget operations are skipped once the widget is
 * gone, though destroy() still ends the event loop. The last valid size asked for is kept in
 * size_, which setResizable(false) pins, so applyOptions or setSize must come before it when a
 * particular size is wanted.
 */
#include "plugins/window/qt_window_manager.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace frambo {

QtWindowManager::QtWindowManager(QWidget *window) : window_(window) {
  if (window_) window_->installEventFilter(this);
}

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
  // Returning early when the flag already matches spares a visible window the hide and show below.
  if (!window_ || window_->windowFlags().testFlag(Qt::Tool) == skip) co_return;
  // Qt maps a tool window to _NET_WM_WINDOW_TYPE_UTILITY, which task bars
  // leave out; changing the flag hides the window, so show it again.
  const bool visible = window_->isVisible();
  window_->setWindowFlag(Qt::Tool, skip);
  if (visible) window_->show();
  co_return;
}

QCoro::Task<> QtWindowManager::applyOptions(WindowOptions options) {
  if (!window_) co_return;
  window_->setWindowTitle(options.title);
  // A default QSize is (-1, -1) and so invalid: it leaves both the current size and size_ alone.
  if (options.size.isValid()) {
    size_ = options.size;
    window_->resize(options.size);
  }
  if (options.center) {
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
      // Uses the size just applied, so the resize has to come first. With a 1920x1040 available
      // area at the origin and a 400x300 window, the top left lands at (760, 370).
      QRect frame(QPoint(), window_->size());
      frame.moveCenter(screen->availableGeometry().center());
      window_->move(frame.topLeft());
    }
  }
  co_await setSkipTaskbar(options.skipTaskbar);
}

QCoro::Task<> QtWindowManager::setResizable(bool resizable) {
  if (!window_) co_return;
  // Lifting both limits undoes setFixedSize, which makes minimum and maximum equal; setSize tells
  // the two modes apart by that equality.
  if (resizable) {
    window_->setMinimumSize(0, 0);
    window_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    // A fixed size also takes the maximise button away on X11 window managers.
    window_->setFixedSize(size_.isValid() ? size_ : window_->size());
  }
  co_return;
}

QCoro::Task<> QtWindowManager::setOpacity(double opacity) {
  if (window_) window_->setWindowOpacity(opacity);
  co_return;
}

QCoro::Task<> QtWindowManager::setPreventClose(bool prevent) {
  preventClose_ = prevent;
  co_return;
}

void QtWindowManager::setCloseHandler(std::function<void()> handler) { onClose_ = std::move(handler); }

QCoro::Task<> QtWindowManager::destroy() {
  // Cleared first, so the event filter no longer refuses a close that arrives from here on.
  preventClose_ = false;
  if (window_) window_->hide();
  QCoreApplication::exit(0);
  co_return;
}

QCoro::Task<bool> QtWindowManager::isFocused() { co_return window_ && window_->isActiveWindow(); }

QCoro::Task<QSize> QtWindowManager::size() { co_return window_ ? window_->size() : QSize(); }

QCoro::Task<> QtWindowManager::setSize(QSize size) {
  if (!window_ || !size.isValid()) co_return;
  size_ = size;
  // The user cannot resize the window; only this call changes its size.
  if (window_->minimumSize() == window_->maximumSize()) {
    // A plain resize would be held to the old fixed size.
    window_->setFixedSize(size);
  } else {
    window_->resize(size);
  }
}

double QtWindowManager::displayHeight() {
  QScreen *screen = window_ ? window_->screen() : nullptr;
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  // Qt's geometry is already in logical pixels.
  return screen != nullptr ? screen->geometry().height() : 0;
}

bool QtWindowManager::eventFilter(QObject *watched, QEvent *event) {
  if (watched == window_ && (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)) {
    notifyFocus(event->type() == QEvent::WindowActivate);
  }
  // Counted before preventClose_ is looked at, so refused closes count as well.
  if (watched == window_ && event->type() == QEvent::Close) noteCloseRequest();
  if (watched == window_ && event->type() == QEvent::Close && preventClose_) {
    event->ignore();
    if (onClose_) {
      // After the close event: the handler hides the window.
      QMetaObject::invokeMethod(this, [this] { if (onClose_) onClose_(); }, Qt::QueuedConnection);
    }
    // Stopping the event here keeps the widget's own closeEvent from running and accepting it.
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace frambo
