#include "host/tray_menu_backdrop.h"

#include "host/display_lookup.h"
#include "toolkit/core/debug_print.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QBackingStore>
#include <QWindow>

namespace frambo {

TrayMenuBackdrop::TrayMenuBackdrop(const DisplaySource *displays, ScreenGrabber *grabber)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      displays_(displays),
      grabber_(grabber) {
  setObjectName(QStringLiteral("trayMenuBackdrop"));
  setAttribute(Qt::WA_OpaquePaintEvent, true);
  setMouseTracking(true);
}

void TrayMenuBackdrop::present(QMenu *menu) {
  if (menu == nullptr || (shown_ && shown_->isVisible())) return;
  const std::optional<HostDisplay> display = displayUnderCursor(*displays_);
  if (!display) return;
  debugPrint(QStringLiteral("[tray] the panel asked for the menu: it opens over ") + display->name);
  backdrop_ = QImage();
  if (grabber_ != nullptr) {
    GrabResult grab = grabber_->grab(*display);
    if (grab.image) {
      const GrabbedImage &img = *grab.image;
      // A copy: the grabber's buffer serves its next grab.
      backdrop_ = QImage(reinterpret_cast<const uchar *>(img.bytes.constData()), img.width, img.height,
                         img.width * 4, QImage::Format_ARGB32_Premultiplied)
                      .copy();
      backdrop_.setDevicePixelRatio(scaleOfImage(*display, img.width));
    } else {
      debugPrint(QStringLiteral("[tray] menu over the output without its picture: ") + grab.message);
    }
  }
  pending_ = menu;
  create();
  if (!display->screen.isNull() && windowHandle() != nullptr) windowHandle()->setScreen(display->screen);
  setGeometry(display->geometry);
  setWindowState(Qt::WindowFullScreen);
  show();
  raise();
  activateWindow();
  // Where the pointer already rests on the output, its enter comes as
  // soon as the window maps.
}

void TrayMenuBackdrop::paintEvent(QPaintEvent *) {
  QPainter p(this);
  if (backdrop_.isNull()) {
    p.fillRect(rect(), QColor(0x26, 0x28, 0x2C));
  } else {
    p.drawImage(QRectF(rect()), backdrop_);
  }
}

void TrayMenuBackdrop::enterEvent(QEnterEvent *event) {
  QWidget::enterEvent(event);
  if (pending_) _popUp(event->position());
}

void TrayMenuBackdrop::mousePressEvent(QMouseEvent *event) {
  // A press outside the menu ends it, as outside any menu.
  if (pending_) {
    _popUp(event->position());
    return;
  }
  _close();
}

void TrayMenuBackdrop::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Escape) _close();
}

void TrayMenuBackdrop::_popUp(QPointF local) {
  QMenu *menu = pending_;
  pending_ = nullptr;
  shown_ = menu;
  // The menu's surface is a popup of this window: no window of its own.
  menu->winId();
  if (menu->windowHandle() != nullptr) menu->windowHandle()->setTransientParent(windowHandle());
  connect(menu, &QMenu::aboutToHide, this, &TrayMenuBackdrop::_close, Qt::UniqueConnection);
  menu->popup(mapToGlobal(local.toPoint()));
}

void TrayMenuBackdrop::_close() {
  pending_ = nullptr;
  if (shown_) {
    disconnect(shown_, &QMenu::aboutToHide, this, &TrayMenuBackdrop::_close);
    // An entry's action runs after the menu has hidden.
    shown_ = nullptr;
  }
  hide();
  backdrop_ = QImage();
  // A hidden window keeps its output-sized back buffer until it is painted
  // again, which sizes it anew.
  if (QBackingStore *store = backingStore()) store->resize(QSize(1, 1));
}

}  // namespace frambo
