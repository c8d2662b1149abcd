#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>
#include <xcb/xcb.h>

namespace frambo {

// A RandR 1.5 monitor: its name atom is the stable number the host gives
// the display, for as long as the X server runs.
struct X11Monitor {
  xcb_atom_t nameAtom = XCB_ATOM_NONE;
  QString name;
  QRect pixels;  // in the root window
};

// The active monitors of the first screen; empty without RandR 1.5.
QList<X11Monitor> x11Monitors(xcb_connection_t *c);

// The monitors of Qt's own X connection. They take round trips to the X
// server, which is busy drawing the overlay while a capture asks for its
// display; they change only with the screens, whose signals drop the copy
// kept here.
class X11MonitorCache {
 public:
  // None when the program is not an X client.
  std::optional<QList<X11Monitor>> monitors() const;

 private:
  void watchScreens() const;

  mutable std::optional<QList<X11Monitor>> monitors_;
  mutable QObject watcher_;
  mutable bool watching_ = false;
};

// Where the X server has the pointer, in root-window pixels; none when the
// program is not an X client or the server does not answer.
std::optional<QPoint> x11PointerPixel();

}  // namespace frambo
