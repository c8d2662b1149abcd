#pragma once

#include "host/display.h"
#include "host/screen_grabber.h"

#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QWidget>

namespace frambo {

// Shows the tray's menu at the pointer where the panel asks the item for it
// (a StatusNotifierItem's ContextMenu) on Wayland. A client may open a
// popup only from a surface of its own that the pointer is over, or the
// menu would become a window of its own that a tiling compositor tiles: so
// the menu opens as a popup of a full-screen window that shows the output
// as it was (a full-screen window hides the live screen and the panels) and
// goes with the menu.
class TrayMenuBackdrop : public QWidget {
  Q_OBJECT
 public:
  // `grabber` gives the picture of the output; without one (or when it
  // fails) the window is a plain dark one.
  TrayMenuBackdrop(const DisplaySource *displays, ScreenGrabber *grabber);

  void present(QMenu *menu);

  // The menu waits for the pointer over the window: its popup needs the
  // pointer's enter on one of the program's surfaces.
  bool menuPending() const { return pending_ != nullptr; }

 protected:
  void paintEvent(QPaintEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

 private:
  void _popUp(QPointF local);
  void _close();

  const DisplaySource *displays_;
  ScreenGrabber *grabber_;
  QImage backdrop_;
  QPointer<QMenu> pending_;
  QPointer<QMenu> shown_;
};

}  // namespace frambo
