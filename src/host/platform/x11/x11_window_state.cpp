#include "host/platform/x11/x11_window_state.h"

#include "host/platform/x11/xcb_util.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace frambo {

namespace {

// EWMH source indication of a request the user made through a pager or
// task bar, which window managers honour without focus-stealing checks.
constexpr uint32_t kSourcePager = 2;

xcb_window_t rootOf(xcb_connection_t *c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

void sendToRoot(xcb_connection_t *c, xcb_window_t window, xcb_atom_t type, std::initializer_list<uint32_t> data) {
  xcb_client_message_event_t ev{};
  ev.response_type = XCB_CLIENT_MESSAGE;
  ev.format = 32;
  ev.window = window;
  ev.type = type;
  int i = 0;
  for (uint32_t value : data) ev.data.data32[i++] = value;
  xcb_send_event(c, 0, rootOf(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char *>(&ev));
}

std::optional<uint32_t> cardinalOf(xcb_connection_t *c, xcb_window_t window, const char *name) {
  const xcb_atom_t atom = internAtom(c, name, true);
  if (atom == XCB_ATOM_NONE) return std::nullopt;
  XcbReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return std::nullopt;
  return *static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
}

// What keeps the overlay on every desktop and out of the task bar, the
// pager and the window switcher.
constexpr const char *kOverlayStates[] = {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR",
                                          "_NET_WM_STATE_SKIP_PAGER"};

}  // namespace

void X11WindowState::setStaysAbove(WId window, bool above) {
  xcb_connection_t *c = qtXcbConnection();
  if (c == nullptr) return;
  sendToRoot(c, static_cast<xcb_window_t>(window), internAtom(c, "_NET_WM_STATE", false),
             {above ? 1u : 0u,  // _NET_WM_STATE_ADD / _REMOVE
              internAtom(c, "_NET_WM_STATE_ABOVE", false), 0, 1});
  xcb_flush(c);
}

void X11WindowState::setOverlayStates(WId window) {
  xcb_connection_t *c = qtXcbConnection();
  if (c == nullptr) return;
  const auto w = static_cast<xcb_window_t>(window);
  const xcb_atom_t state = internAtom(c, "_NET_WM_STATE", false);
  // Keep what Qt put there already (above, full screen); Qt in turn keeps
  // these when it maps the window.
  std::vector<xcb_atom_t> atoms;
  XcbReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, state, XCB_ATOM_ATOM, 0, 64), nullptr));
  if (reply && reply->format == 32) {
    const auto *data = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    atoms.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
  }
  for (const char *name : kOverlayStates) {
    const xcb_atom_t atom = internAtom(c, name, false);
    if (std::find(atoms.begin(), atoms.end(), atom) == atoms.end()) atoms.push_back(atom);
  }
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32, static_cast<uint32_t>(atoms.size()),
                      atoms.data());
  // Sticky for window managers that read the desktop rather than the state.
  const uint32_t allDesktops = 0xFFFFFFFF;
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, internAtom(c, "_NET_WM_DESKTOP", false), XCB_ATOM_CARDINAL, 32,
                      1, &allDesktops);
  xcb_flush(c);
}

void X11WindowState::confirmOverlayStates(WId window) {
  xcb_connection_t *c = qtXcbConnection();
  if (c == nullptr) return;
  // A window manager removes a window's states when it withdraws it, and
  // may do so only once it reads the withdrawal, after the states for the
  // next map were written (xfwm4 does): they are asked again, as for any
  // mapped window. Two atoms a message.
  const xcb_atom_t state = internAtom(c, "_NET_WM_STATE", false);
  const auto w = static_cast<xcb_window_t>(window);
  sendToRoot(c, w, state, {1u, internAtom(c, kOverlayStates[0], false), 0, 1});
  sendToRoot(c, w, state, {1u, internAtom(c, kOverlayStates[1], false), internAtom(c, kOverlayStates[2], false), 1});
  xcb_flush(c);
}

WId X11WindowState::activeWindow() {
  xcb_connection_t *c = qtXcbConnection();
  if (c == nullptr) return 0;
  const xcb_atom_t atom = internAtom(c, "_NET_ACTIVE_WINDOW", true);
  if (atom == XCB_ATOM_NONE) return 0;
  XcbReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, rootOf(c), atom, XCB_ATOM_WINDOW, 0, 1), nullptr));
  if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return 0;
  return *static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
}

void X11WindowState::restoreFocus(WId window) {
  xcb_connection_t *c = qtXcbConnection();
  if (c == nullptr || window == 0) return;
  const auto w = static_cast<xcb_window_t>(window);
  // Gone, or hidden meanwhile: the window manager chooses.
  XcbReply<xcb_get_window_attributes_reply_t> attributes(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
  if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) return;
  activate(window);
}

void X11WindowState::moveToCurrentDesktop(WId window, bool mapped) {
  xcb_connection_t *c = qtXcbConnection();
  if (c == nullptr) return;
  const std::optional<uint32_t> current = cardinalOf(c, rootOf(c), "_NET_CURRENT_DESKTOP");
  if (!current) return;
  const auto w = static_cast<xcb_window_t>(window);
  const xcb_atom_t desktop = internAtom(c, "_NET_WM_DESKTOP", false);
  if (mapped) {
    sendToRoot(c, w, desktop, {*current, kSourcePager});
  } else {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, desktop, XCB_ATOM_CARDINAL, 32, 1, &*current);
  }
  xcb_flush(c);
}

void X11WindowState::activate(WId window) {
  xcb_connection_t *c = qtXcbConnection();
  if (c == nullptr) return;
  sendToRoot(c, static_cast<xcb_window_t>(window), internAtom(c, "_NET_ACTIVE_WINDOW", false),
             {kSourcePager, XCB_CURRENT_TIME, 0});
  xcb_flush(c);
}

}  // namespace frambo
