/*
 * Tests whether keys are free by really grabbing them on a separate connection and reporting the
 * server's answer for each mask. Granted grabs stay in force until release() is called or the
 * connection closes, so a caller must follow grab() with release().
 */
#include "host/platform/x11/x11_key_grab.h"

#include "host/platform/x11/xcb_util.h"

#include <xcb/xcb.h>

namespace frambo {
namespace {

constexpr uint8_t kBadAccess = 10;

xcb_window_t rootOf(xcb_connection_t *c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

// Waits until the server has handled everything sent so far.
void sync(xcb_connection_t *c) {
  // Ungrab requests have no reply, but this one does, and the server handles a client's requests
  // in order.
  XcbReply<xcb_get_input_focus_reply_t> r(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

}  // namespace

X11KeyGrabTrial::~X11KeyGrabTrial() {
  if (c_ != nullptr) xcb_disconnect(c_);
}

xcb_connection_t *X11KeyGrabTrial::connection() {
  // A broken connection is replaced on the next use; the server drops its grabs when it closes.
  if (c_ != nullptr && xcb_connection_has_error(c_) != 0) {
    xcb_disconnect(c_);
    c_ = nullptr;
  }
  // Only beside Qt's own X11 connection: the same display, and never on
  // platforms where the program is not an X client.
  if (c_ == nullptr && qtXcbConnection() != nullptr) {
    c_ = xcb_connect(nullptr, nullptr);
    // xcb_connect reports failure through the returned object, never as null, and that object must
    // still be disconnected to free it.
    if (xcb_connection_has_error(c_) != 0) {
      xcb_disconnect(c_);
      c_ = nullptr;
    }
  }
  return c_;
}

QList<KeyGrabTrial::Outcome> X11KeyGrabTrial::grab(quint8 keycode, const QList<quint16> &masks) {
  xcb_connection_t *c = connection();
  if (c == nullptr) return QList<Outcome>(masks.size(), Outcome::Failed);
  const xcb_window_t root = rootOf(c);
  QList<xcb_void_cookie_t> cookies;
  for (quint16 mask : masks) {
    cookies.append(xcb_grab_key_checked(c, 1, root, mask, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  }
  QList<Outcome> out;
  for (const xcb_void_cookie_t &cookie : cookies) {
    XcbReply<xcb_generic_error_t> error(xcb_request_check(c, cookie));
    // No error means the grab was granted. Outcomes keep the order of the masks, one for each.
    if (!error) {
      out.append(Outcome::Granted);
    } else {
      out.append(error->error_code == kBadAccess ? Outcome::Taken : Outcome::Failed);
    }
  }
  return out;
}

void X11KeyGrabTrial::release(quint8 keycode, const QList<quint16> &masks) {
  xcb_connection_t *c = connection();
  if (c == nullptr) return;
  const xcb_window_t root = rootOf(c);
  // Ungrabbing a mask this client does not hold has no effect, so refused variants may be passed
  // too.
  for (quint16 mask : masks) xcb_ungrab_key(c, keycode, root, mask);
  sync(c);
}

}  // namespace frambo
