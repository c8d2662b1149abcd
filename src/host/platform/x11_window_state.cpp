/*
 * Asks the window manager to add or remove the above state by sending a client message to the
 * first screen's root.
 */
#include "host/platform/x11_window_state.h"

#include "host/platform/xcb_util.h"

namespace frambo {

void setX11StaysAbove(WId window, bool above) {
  xcb_connection_t *c = qtXcbConnection();
  if (c == nullptr) return;
  const xcb_atom_t state = internAtom(c, "_NET_WM_STATE", false);
  const xcb_atom_t aboveAtom = internAtom(c, "_NET_WM_STATE_ABOVE", false);
  const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = static_cast<xcb_window_t>(window);
  ev.type = state;
  ev.data.data32[0] = above ? 1 : 0;  // _NET_WM_STATE_ADD / _REMOVE
  ev.data.data32[1] = aboveAtom;
  ev.data.data32[3] = 1;  // source: a normal application
  // The window manager selects these masks on the root, which is how the request reaches it. Slot
  // 2 stays zero from the initialiser: one state is changed.
  xcb_send_event(c, 0, screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char *>(&ev));
  xcb_flush(c);
}

}  // namespace frambo
