/*
 * Finds out how a tray icon's surroundings look: the ink colour announced by the tray's owner,
 * whether the icon sits inside another window, and the colours at its four corners. The queries
 * are blocking round trips on Qt's connection. Missing ink does not stop the rest, while a later
 * failure returns what was gathered so far. Corner pixels are read only once the root visual is
 * known to have the channel layout that the pixel decoding assumes.
 */
#include "host/platform/x11/x11_tray_backdrop.h"

#include "host/platform/x11/xcb_util.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <xcb/xcb.h>

namespace frambo {

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T *r) {
  return Reply<T>(r, &std::free);
}

xcb_atom_t atom(xcb_connection_t *c, const QByteArray &name) {
  // The 1 looks up existing atoms only: nobody can own a selection or have set a property whose
  // name the server has never seen, so none ends the search early.
  auto r = reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, name.size(), name.constData()), nullptr));
  return r ? r->atom : XCB_ATOM_NONE;
}

std::optional<QRgb> trayInk(xcb_connection_t *c, int screen) {
  const xcb_atom_t selection = atom(c, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen));
  if (selection == XCB_ATOM_NONE) return std::nullopt;
  auto owner = reply(xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
  if (!owner || owner->owner == XCB_WINDOW_NONE) return std::nullopt;
  const xcb_atom_t colors = atom(c, "_NET_SYSTEM_TRAY_COLORS");
  if (colors == XCB_ATOM_NONE) return std::nullopt;
  auto prop = reply(xcb_get_property_reply(
      c, xcb_get_property(c, 0, owner->owner, colors, XCB_ATOM_CARDINAL, 0, 12), nullptr));
  // The request counts in 32-bit units but the reply's length is in bytes: 12 bytes are the three
  // channels read below.
  if (!prop || prop->format != 32 || xcb_get_property_value_length(prop.get()) < 12) return std::nullopt;
  const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(prop.get()));
  // 16-bit channels, as in an X colour.
  return qRgb(int((v[0] & 0xFFFF) >> 8), int((v[1] & 0xFFFF) >> 8), int((v[2] & 0xFFFF) >> 8));
}

std::optional<QRgb> pixelAt(xcb_connection_t *c, const xcb_screen_t &screen, int x, int y) {
  // The server refuses an image request that reaches outside the root, so a corner off the screen
  // is dropped before asking.
  if (x < 0 || y < 0 || x >= screen.width_in_pixels || y >= screen.height_in_pixels) return std::nullopt;
  auto image = reply(xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen.root, int16_t(x), int16_t(y), 1, 1, ~0u), nullptr));
  if (!image || image->depth < 24 || xcb_get_image_data_length(image.get()) < 4) return std::nullopt;
  uint32_t pixel;
  std::memcpy(&pixel, xcb_get_image_data(image.get()), sizeof pixel);
  if (xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST) pixel = __builtin_bswap32(pixel);
  // With the masks plainTrueColor() demands, 0x00336699 gives red 0x33, green 0x66 and blue 0x99;
  // the top byte is ignored.
  return qRgb(int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF));
}

// The root visual's channels, when they are the usual 8-bit red, green, blue.
bool plainTrueColor(const xcb_screen_t &screen) {
  for (auto depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem; xcb_depth_next(&depths)) {
    for (auto v = xcb_depth_visuals_iterator(depths.data); v.rem; xcb_visualtype_next(&v)) {
      if (v.data->visual_id != screen.root_visual) continue;
      return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xFF0000 &&
             v.data->green_mask == 0xFF00 && v.data->blue_mask == 0xFF;
    }
  }
  return false;
}

}  // namespace

TrayBackdrop readX11TrayBackdrop(WId iconWindow) {
  TrayBackdrop out;
  xcb_connection_t *c = qtXcbConnection();
  if (c == nullptr || iconWindow == 0) return out;
  const auto window = xcb_window_t(iconWindow);
  auto geometry = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
  if (!geometry) return out;
  // Counted along with the screens because the tray selection is named by screen number: an icon
  // on the second screen asks for _NET_SYSTEM_TRAY_S1.
  int index = 0;
  const xcb_screen_t *screen = nullptr;
  for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it), ++index) {
    if (it.data->root == geometry->root) {
      screen = it.data;
      break;
    }
  }
  if (screen == nullptr) return out;
  out.ink = trayInk(c, index);

  auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
  auto attributes = reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
  if (!tree || !attributes || tree->parent == screen->root || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
    return out;
  }
  out.embedded = true;
  if (!plainTrueColor(*screen)) return out;
  auto origin = reply(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, screen->root, 0, 0),
                                                      nullptr));
  if (!origin) return out;
  const int x0 = origin->dst_x, y0 = origin->dst_y;
  // The last pixel inside the icon, not the first beyond it: 24 pixels from x 100 end at 123.
  const int x1 = x0 + geometry->width - 1, y1 = y0 + geometry->height - 1;
  for (const auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}}) {
    if (const auto pixel = pixelAt(c, *screen, x, y)) out.panel << *pixel;
  }
  return out;
}

}  // namespace frambo
