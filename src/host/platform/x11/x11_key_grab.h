#pragma once

#include "host/platform/x11/x11_shortcut_probe.h"

struct xcb_connection_t;

namespace frambo {

// Trial grabs on a private X connection of their own, so that they never
// replace or release a grab made on Qt's connection. Every variant
// answers Failed when the program does not run on X11.
class X11KeyGrabTrial : public KeyGrabTrial {
 public:
  X11KeyGrabTrial() = default;
  ~X11KeyGrabTrial() override;
  X11KeyGrabTrial(const X11KeyGrabTrial &) = delete;
  X11KeyGrabTrial &operator=(const X11KeyGrabTrial &) = delete;

  QList<Outcome> grab(quint8 keycode, const QList<quint16> &masks) override;
  void release(quint8 keycode, const QList<quint16> &masks) override;

 private:
  xcb_connection_t *connection();
  xcb_connection_t *c_ = nullptr;
};

}  // namespace frambo
