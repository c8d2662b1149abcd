/*
 * Reads the monitor layout and the pointer position from the X server. The cache fetches the
 * layout on first use and keeps it until a Qt screen signal clears it, after which the next call
 * fetches it again. The pointer is asked for on every call, since no signal would tell of its
 * moves.
 */
#include "host/platform/x11/x11_monitors.h"

#include "host/platform/x11/xcb_util.h"

#include <QGuiApplication>
#include <QScreen>
#include <xcb/randr.h>

namespace frambo {

QList<X11Monitor> x11Monitors(xcb_connection_t *c) {
  QList<X11Monitor> out;
  if (c == nullptr) return out;
  const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_randr_id);
  if (ext == nullptr || !ext->present) return out;
  XcbReply<xcb_randr_query_version_reply_t> version(
      xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
  // Monitors came with RandR 1.5, and the server may answer with a lower version than the one
  // asked for.
  if (!version || (version->major_version == 1 && version->minor_version < 5)) return out;
  const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  // The last argument asks for active monitors only.
  XcbReply<xcb_randr_get_monitors_reply_t> reply(
      xcb_randr_get_monitors_reply(c, xcb_randr_get_monitors(c, screen->root, 1), nullptr));
  if (!reply) return out;
  QList<xcb_get_atom_name_cookie_t> names;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem; xcb_randr_monitor_info_next(&it)) {
    X11Monitor m;
    m.nameAtom = it.data->name;
    m.pixels = QRect(it.data->x, it.data->y, it.data->width, it.data->height);
    out.append(m);
    // Names are requested here and read in the next loop, so the waits overlap. Both lists grow
    // together, so index i means the same monitor in each.
    names.append(xcb_get_atom_name(c, it.data->name));
  }
  for (qsizetype i = 0; i < out.size(); ++i) {
    XcbReply<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(c, names.at(i), nullptr));
    // A monitor whose name cannot be read stays in the list with an empty name; its atom still
    // identifies it.
    if (name) {
      out[i].name = QString::fromUtf8(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get()));
    }
  }
  return out;
}

void X11MonitorCache::watchScreens() const {
  // Without an application object the flag stays unset, so a later call tries again; once set, no
  // signal is connected twice.
  if (watching_ || qGuiApp == nullptr) return;
  watching_ = true;
  const auto forget = [this] { monitors_.reset(); };
  const auto watch = [this, forget](QScreen *screen) {
    // With the watcher as context, the connections end when the cache is destroyed, so the
    // captured pointer is never used after that.
    QObject::connect(screen, &QScreen::geometryChanged, &watcher_, forget);
  };
  for (QScreen *screen : QGuiApplication::screens()) watch(screen);
  QObject::connect(qGuiApp, &QGuiApplication::screenAdded, &watcher_, [watch, forget](QScreen *screen) {
    watch(screen);
    forget();
  });
  QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, &watcher_, forget);
  QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, &watcher_, forget);
}

std::optional<QList<X11Monitor>> X11MonitorCache::monitors() const {
  xcb_connection_t *c = qtXcbConnection();
  if (c == nullptr) return std::nullopt;
  watchScreens();
  // An empty result is kept like any other, so a server without RandR 1.5 is not asked again until
  // the screens change.
  if (!monitors_) monitors_ = x11Monitors(c);
  return *monitors_;
}

std::optional<QPoint> x11PointerPixel() {
  xcb_connection_t *c = qtXcbConnection();
  if (c == nullptr) return std::nullopt;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  XcbReply<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr));
  if (!reply) return std::nullopt;
  return QPoint(reply->root_x, reply->root_y);
}

}  // namespace frambo
