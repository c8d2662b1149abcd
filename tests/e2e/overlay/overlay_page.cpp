#include "tests/e2e/overlay/overlay_page.h"

#include "app/capture/capture_controller.h"
#include "app/capture/overlay/capture_overlay.h"

#include <QEvent>
#include <QWidget>

namespace frambo {

OverlayPage::OverlayPage(CaptureSession &session, CaptureController &controller, QWidget *window)
    : session_(session), controller_(controller), window_(window) {
  QObject::connect(&session_, &ChangeNotifier::changed, this, [this] { _onSession(); });
  window_->installEventFilter(this);
  _onSession();
}

OverlayPage::~OverlayPage() {
  window_->removeEventFilter(this);
  delete overlay_.data();
}

void OverlayPage::_onSession() {
  const bool capturing = session_.target().has_value();
  if (capturing && overlay_.isNull()) {
    overlay_ = new CaptureOverlay(session_, controller_, window_);
    ++built_;
    overlay_->setGeometry(window_->rect());
    overlay_->show();
    overlay_->setFocus();
  } else if (!capturing && !overlay_.isNull()) {
    // The session notifies from inside the overlay's own handlers; the
    // overlay goes once they have returned.
    overlay_->hide();
    overlay_->deleteLater();
    overlay_.clear();
  }
}

bool OverlayPage::eventFilter(QObject *watched, QEvent *event) {
  // Entering the overlay resizes the window to its display.
  if (watched == window_ && event->type() == QEvent::Resize && !overlay_.isNull()) {
    overlay_->setGeometry(window_->rect());
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace frambo
