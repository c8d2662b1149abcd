#include "host/reopen_handler.h"

#include "host/main_window.h"
#include "toolkit/core/debug_print.h"

namespace frambo {

ReopenHandler::ReopenHandler(MainWindow *window, Clock lastResponseAt, Scheduler schedule, Clock now)
    : window_(window), lastResponseAt_(std::move(lastResponseAt)), schedule_(std::move(schedule)), now_(std::move(now)) {}

bool ReopenHandler::applicationShouldHandleReopen(bool hasVisibleWindows) {
  if (hasVisibleWindows) return true;
  schedule_(300, [this] { step(); });
  return true;
}

void ReopenHandler::reopen() {
  // A window left at opacity 0 by start-up is on screen for nobody.
  const bool visible = window_ && window_->isVisible() && window_->windowOpacity() > 0.0;
  applicationShouldHandleReopen(visible);
}

void ReopenHandler::step() {
  const QDateTime clicked = lastResponseAt_();
  if (clicked.isValid() && clicked.msecsTo(now_()) < 1500) {
    debugPrint(QStringLiteral("[Reopen] from notification click - no window"));
    return;
  }
  if (!window_) return;
  // The regular activation policy: the window has its task bar entry.
  if (window_->windowFlags().testFlag(Qt::Tool)) window_->setWindowFlag(Qt::Tool, false);
  window_->raiseWindow();
}

}  // namespace frambo
