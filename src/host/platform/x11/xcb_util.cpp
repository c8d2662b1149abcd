/*
 * Gives the X11 code Qt's own connection and turns names into atoms on it. The platform is checked
 * first, so callers off X11 get null and can leave early; each atom lookup waits for the server's
 * reply.
 */
#include "host/platform/x11/xcb_util.h"

#include <QGuiApplication>
#include <cstring>

namespace frambo {

xcb_connection_t *qtXcbConnection() {
  auto *app = qGuiApp;
  if (app == nullptr || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t *c, const char *name, bool onlyIfExists) {
  XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, onlyIfExists ? 1 : 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace frambo
