#pragma once

#include <QList>
#include <QRect>
#include <QString>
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

}  // namespace frambo
