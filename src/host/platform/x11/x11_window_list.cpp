/*
 * Lists the windows on screen from front to back, and names the process of the active one, from
 * properties kept on the X server. The root's stacking list is read first; then the requests for
 * all its windows are sent in one batch, and the replies become records in the same order. Windows
 * that have vanished, are not viewable, are hidden or are the desktop drop out. Rectangles grow by
 * the window manager's frame and then go from pixels to points.
 */
#include "host/platform/x11/x11_window_list.h"

#include "host/platform/x11/xcb_util.h"

#include <QRectF>
#include <algorithm>
#include <cstring>

namespace frambo {
namespace {

struct Atoms {
  xcb_atom_t stacking, active, pid, type, typeNormal, typeDialog, typeDesktop, extents, opacity, state, hidden,
      netName, utf8;
};

Atoms atomsOf(xcb_connection_t *c) {
  // Interned once per connection; Qt's connection lives as long as the
  // application object.
  static xcb_connection_t *cached = nullptr;
  static Atoms atoms{};
  if (cached != c) {
    // Atoms that do not exist yet are created. The values are kept for the whole connection, so a
    // lookup of existing ones only would stay at none if the window manager started later.
    auto a = [c](const char *name) { return internAtom(c, name, false); };
    // The values fill the fields by position and share one type, so a change of order here or in
    // Atoms compiles silently and mixes up the properties.
    atoms = {a("_NET_CLIENT_LIST_STACKING"), a("_NET_ACTIVE_WINDOW"), a("_NET_WM_PID"),
             a("_NET_WM_WINDOW_TYPE"), a("_NET_WM_WINDOW_TYPE_NORMAL"), a("_NET_WM_WINDOW_TYPE_DIALOG"),
             a("_NET_WM_WINDOW_TYPE_DESKTOP"), a("_NET_FRAME_EXTENTS"), a("_NET_WM_WINDOW_OPACITY"),
             a("_NET_WM_STATE"), a("_NET_WM_STATE_HIDDEN"), a("_NET_WM_NAME"), a("UTF8_STRING")};
    cached = c;
  }
  return atoms;
}

xcb_get_property_cookie_t ask(xcb_connection_t *c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type,
                              uint32_t longs = 1024) {
  return xcb_get_property(c, 0, w, prop, type, 0, longs);
}

using Property = XcbReply<xcb_get_property_reply_t>;

Property take(xcb_connection_t *c, xcb_get_property_cookie_t cookie) {
  return Property(xcb_get_property_reply(c, cookie, nullptr));
}

QList<uint32_t> cardinals(const Property &p) {
  // A property that is not set comes back with format 0 and so gives an empty list, as does a
  // failed request. The length is in bytes: 8 bytes are two values.
  if (!p || p->format != 32) return {};
  const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(p.get()));
  return QList<uint32_t>(data, data + xcb_get_property_value_length(p.get()) / 4);
}

std::optional<QByteArray> bytes(const Property &p) {
  // Keeps an unset property apart from an empty one: the first gives nothing, the second an empty
  // array.
  if (!p || p->format != 8 || p->type == XCB_ATOM_NONE) return std::nullopt;
  return QByteArray(static_cast<const char *>(xcb_get_property_value(p.get())),
                    xcb_get_property_value_length(p.get()));
}

// A window without a type, or a normal or dialog one, is an ordinary
// application window (EWMH); anything else sits in another layer.
std::optional<qint64> layerOf(const QList<uint32_t> &types, const Atoms &a) {
  if (types.isEmpty()) return 0;
  // EWMH has clients list their types in order of preference, so the first decides and later ones
  // are not looked at.
  const uint32_t t = types.first();
  return t == a.typeNormal || t == a.typeDialog ? 0 : 1;
}

xcb_window_t rootOf(xcb_connection_t *c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

}  // namespace

QRectF pointsFromPixels(const QRectF &pixels, const QList<HostDisplay> &displays) {
  const HostDisplay *through = nullptr;
  for (const HostDisplay &d : displays) {
    if (QRectF(d.pixelRect).contains(pixels.topLeft())) {
      through = &d;
      break;
    }
  }
  for (const HostDisplay &d : displays) {
    // Runs only when no display holds the corner; the null check keeps the first overlapping
    // display.
    if (through == nullptr && QRectF(d.pixelRect).intersects(pixels)) through = &d;
  }
  if (through == nullptr || through->scale <= 0) return pixels;
  const double s = through->scale;
  // The offset inside the display is scaled, the display's own position is not. At scale 2, with
  // pixels from (3840, 0) and points from (1920, 0), pixel (4040, 100) becomes 1920 + 200 / 2 =
  // 2020 and 100 / 2 = 50.
  const QPointF origin = QPointF(through->geometry.topLeft()) + (pixels.topLeft() - QPointF(through->pixelRect.topLeft())) / s;
  return {origin, pixels.size() / s};
}

std::optional<QList<WindowRecord>> X11WindowList::windows() {
  xcb_connection_t *c = qtXcbConnection();
  if (c == nullptr) return std::nullopt;
  const Atoms a = atomsOf(c);
  const xcb_window_t root = rootOf(c);
  const Property list = take(c, ask(c, root, a.stacking, XCB_ATOM_WINDOW, 65536));
  // An unset property has type none, which means no window manager keeps the list, so the answer
  // is none. A list that is set but empty passes and gives an empty result.
  if (!list || list->type != XCB_ATOM_WINDOW) return std::nullopt;
  QList<uint32_t> stack = cardinals(list);
  std::reverse(stack.begin(), stack.end());  // the list is bottom to top

  // Every request goes out before any reply is read: one round trip in all.
  struct Pending {
    xcb_window_t window;
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
    xcb_get_property_cookie_t pid, type, extents, opacity, state, netName, name, wmClass;
  };
  QList<Pending> pending;
  for (const uint32_t w : stack) {
    pending.append({w, xcb_get_window_attributes(c, w), xcb_get_geometry(c, w),
                    xcb_translate_coordinates(c, w, root, 0, 0), ask(c, w, a.pid, XCB_ATOM_CARDINAL),
                    ask(c, w, a.type, XCB_ATOM_ATOM), ask(c, w, a.extents, XCB_ATOM_CARDINAL),
                    ask(c, w, a.opacity, XCB_ATOM_CARDINAL), ask(c, w, a.state, XCB_ATOM_ATOM),
                    ask(c, w, a.netName, a.utf8), ask(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY),
                    ask(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)});
  }
  const QList<HostDisplay> displays = displays_->displays();
  QList<WindowRecord> out;
  for (const Pending &p : pending) {
    // All replies of a window are taken before the checks below may skip it: one never fetched
    // would stay queued in the connection.
    XcbReply<xcb_get_window_attributes_reply_t> attrs(xcb_get_window_attributes_reply(c, p.attributes, nullptr));
    XcbReply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, p.geometry, nullptr));
    XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(c, p.origin, nullptr));
    const QList<uint32_t> pid = cardinals(take(c, p.pid));
    const QList<uint32_t> types = cardinals(take(c, p.type));
    const QList<uint32_t> extents = cardinals(take(c, p.extents));
    const QList<uint32_t> opacity = cardinals(take(c, p.opacity));
    const QList<uint32_t> state = cardinals(take(c, p.state));
    const std::optional<QByteArray> netName = bytes(take(c, p.netName));
    const std::optional<QByteArray> name = bytes(take(c, p.name));
    const std::optional<QByteArray> wmClass = bytes(take(c, p.wmClass));

    // Gone since the list was read, unmapped or minimised: not on screen.
    if (!attrs || attrs->map_state != XCB_MAP_STATE_VIEWABLE || state.contains(a.hidden)) continue;
    if (!types.isEmpty() && types.first() == a.typeDesktop) continue;

    WindowRecord r;
    r.layer = layerOf(types, a);
    // Without a process id or an opacity the record keeps its own default.
    if (!pid.isEmpty()) r.ownerPid = pid.first();
    // The property spans the full 32 bits: 0xffffffff is opaque, 0x7fffffff about half.
    if (!opacity.isEmpty()) r.alpha = opacity.first() / double(0xffffffffU);
    if (geometry && origin) {
      // The frame the window manager draws around the window is part of
      // what the user sees as the window.
      const QList<uint32_t> e = extents.size() == 4 ? extents : QList<uint32_t>{0, 0, 0, 0};
      // The extents come as left, right, top, bottom. A client area of 800 by 600 at (100, 130)
      // with extents 5, 5, 30, 5 becomes 810 by 635 at (95, 100). Doubles keep the subtraction
      // from wrapping round in unsigned arithmetic.
      const QRectF px(origin->dst_x - double(e[0]), origin->dst_y - double(e[2]),
                      geometry->width + double(e[0]) + e[1], geometry->height + double(e[2]) + e[3]);
      const QRectF pt = pointsFromPixels(px, displays);
      r.x = pt.x();
      r.y = pt.y();
      r.width = pt.width();
      r.height = pt.height();
    }
    if (wmClass) {
      // "instance\0class\0": the class names the application.
      const QList<QByteArray> parts = wmClass->split('\0');
      // The closing zero adds an empty third part; a value without any zero has one part and
      // leaves the owner's name unset.
      if (parts.size() >= 2) r.ownerName = QString::fromLocal8Bit(parts[1]);
    }
    if (netName) {
      r.name = QString::fromUtf8(*netName);
    } else if (name) {
      r.name = QString::fromLocal8Bit(*name);
    }
    out.append(r);
  }
  return out;
}

std::optional<qint64> X11WindowList::frontmostPid() {
  xcb_connection_t *c = qtXcbConnection();
  if (c == nullptr) return std::nullopt;
  const Atoms a = atomsOf(c);
  const QList<uint32_t> active = cardinals(take(c, ask(c, rootOf(c), a.active, XCB_ATOM_WINDOW)));
  if (active.isEmpty() || active.first() == XCB_WINDOW_NONE) return std::nullopt;
  // A second round trip; if the active window went away in between, the reply is null and the
  // answer is none.
  const QList<uint32_t> pid = cardinals(take(c, ask(c, active.first(), a.pid, XCB_ATOM_CARDINAL)));
  if (pid.isEmpty()) return std::nullopt;
  return pid.first();
}

}  // namespace frambo
