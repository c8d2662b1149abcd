/*
 * Gets a handle from the Wayland compositor by which another program can name one of our windows
 * as the parent of its dialog. The first export binds the compositor's exporter on a private event
 * queue over Qt's connection, and later ones reuse that link. An export then sends its request and
 * waits, dispatching only that queue, until the handle arrives or time runs out. The result
 * carries the handle together with the object that keeps the export alive. Failures give an empty
 * result, and each reason is logged once.
 */
#include "host/platform/xdg_foreign/xdg_foreign_exporter.h"

#include "toolkit/core/debug_print.h"
#include "xdg-foreign-unstable-v1-client-protocol.h"
#include "xdg-foreign-unstable-v2-client-protocol.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <poll.h>
#include <wayland-client.h>

namespace frambo {

struct XdgForeignExporter::Link {
  wl_display *display = nullptr;  // Qt's
  wl_event_queue *queue = nullptr;
  wl_display *wrapper = nullptr;  // the display as a proxy on `queue`
  wl_registry *registry = nullptr;
  zxdg_exporter_v2 *v2 = nullptr;
  zxdg_exporter_v1 *v1 = nullptr;

  // The proxies go before the queue they are attached to. The display belongs to Qt and is left
  // alone.
  ~Link() {
    if (v2 != nullptr) zxdg_exporter_v2_destroy(v2);
    if (v1 != nullptr) zxdg_exporter_v1_destroy(v1);
    if (registry != nullptr) wl_registry_destroy(registry);
    if (wrapper != nullptr) wl_proxy_wrapper_destroy(wrapper);
    if (queue != nullptr) wl_event_queue_destroy(queue);
  }
};

namespace {

using Link = XdgForeignExporter::Link;

// The compositor answers within a round trip; the limit only keeps a hung
// compositor from holding the window up for long.
constexpr std::chrono::milliseconds kAnswerWithin{2000};

// Dispatches `queue` alone until `done` holds: false when the connection
// failed or the time ran out. Reading goes through libwayland's shared
// read protocol (prepare, poll, read), which Qt's own reader follows too,
// so both may read the socket and each dispatches only its own queue.
bool dispatchUntil(wl_display *display, wl_event_queue *queue, const std::function<bool()> &done) {
  using Clock = std::chrono::steady_clock;
  // Fixed once for the whole wait, so events that do not satisfy `done` cannot extend it: after
  // 1500 ms of them the next poll gets at most 500.
  const Clock::time_point deadline = Clock::now() + kAnswerWithin;
  while (true) {
    // Dispatched before `done` is asked, so an answer that is already queued ends the wait without
    // touching the socket.
    if (wl_display_dispatch_queue_pending(display, queue) < 0) return false;
    if (done()) return true;
    if (wl_display_prepare_read_queue(display, queue) != 0) continue;  // more events queued meanwhile
    // EAGAIN means the socket's send buffer is full, not that the connection broke, so the wait
    // goes on. From a successful prepare on, each way out must either read or cancel, or other
    // threads reading this display would block.
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(display);
      return false;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd socket{wl_display_get_fd(display), POLLIN, 0};
    // Once the time is up poll is skipped and counts as a timeout, since a negative timeout would
    // wait for ever.
    const int ready = left > 0 ? ::poll(&socket, 1, int(left)) : 0;
    if (ready <= 0) {
      wl_display_cancel_read(display);
      if (ready < 0 && errno == EINTR) continue;
      return false;
    }
    if (wl_display_read_events(display) < 0) return false;
  }
}

void onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t) {
  auto *link = static_cast<Link *>(data);
  // Both versions are bound when offered, and exportWindow() prefers v2. The null checks keep the
  // first global of a kind, so a second one cannot overwrite and leak its proxy.
  if (std::strcmp(interface, zxdg_exporter_v2_interface.name) == 0 && link->v2 == nullptr) {
    link->v2 = static_cast<zxdg_exporter_v2 *>(wl_registry_bind(registry, name, &zxdg_exporter_v2_interface, 1));
  } else if (std::strcmp(interface, zxdg_exporter_v1_interface.name) == 0 && link->v1 == nullptr) {
    link->v1 = static_cast<zxdg_exporter_v1 *>(wl_registry_bind(registry, name, &zxdg_exporter_v1_interface, 1));
  }
}
void onGlobalRemove(void *, wl_registry *, uint32_t) {}
const wl_registry_listener kRegistryListener{onGlobal, onGlobalRemove};

void onSyncDone(void *data, wl_callback *, uint32_t) { *static_cast<bool *>(data) = true; }
const wl_callback_listener kSyncListener{onSyncDone};

// One window's export: the compositor knows the handle until this goes.
struct Exported {
  // Shared, so the queue and the connection's wrapper outlive this export's proxy even when the
  // exporter is destroyed first.
  std::shared_ptr<Link> link;
  zxdg_exported_v2 *v2 = nullptr;
  zxdg_exported_v1 *v1 = nullptr;
  std::optional<QByteArray> handle;

  ~Exported() {
    if (v2 != nullptr) zxdg_exported_v2_destroy(v2);
    if (v1 != nullptr) zxdg_exported_v1_destroy(v1);
    // Sent at once, not with Qt's next request.
    wl_display_flush(link->display);
  }
};

// The text belongs to the event and is gone after the call, hence the copy. `data` is the Exported
// itself, which must stay at its address while the listener is set.
void onHandle(void *data, const char *handle) { static_cast<Exported *>(data)->handle = QByteArray(handle); }
void onHandleV2(void *data, zxdg_exported_v2 *, const char *handle) { onHandle(data, handle); }
void onHandleV1(void *data, zxdg_exported_v1 *, const char *handle) { onHandle(data, handle); }
const zxdg_exported_v2_listener kExportedV2Listener{onHandleV2};
const zxdg_exported_v1_listener kExportedV1Listener{onHandleV1};

QPlatformNativeInterface *waylandNative() {
  if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return nullptr;
  return QGuiApplication::platformNativeInterface();
}

}  // namespace

XdgForeignExporter::XdgForeignExporter() = default;
XdgForeignExporter::~XdgForeignExporter() = default;

PortalParentWindow XdgForeignExporter::_none(const QString &why) {
  // Keyed by the reason, so repeated exports log a lasting condition once but still report a new
  // one.
  if (!told_.contains(why)) {
    told_.insert(why);
    debugPrint(QStringLiteral("[save] the file dialog's window cannot be exported (%1): the dialog has no parent").arg(why));
  }
  return {};
}

std::shared_ptr<XdgForeignExporter::Link> XdgForeignExporter::_link() {
  // One attempt only: set before the work starts, so a failed bind is not repeated and later calls
  // return the null link at once, without another wait of up to two seconds.
  if (bound_) return link_;
  bound_ = true;
  QPlatformNativeInterface *native = waylandNative();
  auto *display = native != nullptr ? static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display"))
                                    : nullptr;
  if (display == nullptr) {
    _none(QStringLiteral("no Wayland connection"));
    return nullptr;
  }
  auto link = std::make_shared<Link>();
  link->display = display;
  link->queue = wl_display_create_queue(display);
  link->wrapper = static_cast<wl_display *>(wl_proxy_create_wrapper(display));
  if (link->queue == nullptr || link->wrapper == nullptr) {
    _none(QStringLiteral("out of memory"));
    return nullptr;
  }
  // Must precede the registry request: new proxies inherit the queue of the one that creates them.
  // Setting it on the wrapper leaves Qt's display proxy on its own queue, and no early event can
  // land where Qt would dispatch it.
  wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(link->wrapper), link->queue);
  link->registry = wl_display_get_registry(link->wrapper);
  wl_registry_add_listener(link->registry, &kRegistryListener, link.get());
  bool synced = false;
  // The compositor handles requests in order, so when this callback fires, the globals announced
  // for the registry have already been through onGlobal().
  wl_callback *sync = wl_display_sync(link->wrapper);
  wl_callback_add_listener(sync, &kSyncListener, &synced);
  const bool answered = dispatchUntil(display, link->queue, [&synced] { return synced; });
  // Destroyed on failure too: its listener points at `synced` on this stack frame, which a late
  // answer must not reach.
  wl_callback_destroy(sync);
  if (!answered) {
    _none(QStringLiteral("the compositor did not answer"));
    return nullptr;
  }
  if (link->v2 == nullptr && link->v1 == nullptr) {
    _none(QStringLiteral("the compositor offers no zxdg_exporter_v2 or v1"));
    return nullptr;
  }
  debugPrint(QStringLiteral("[save] file dialogs belong to our window through the compositor's %1")
                 .arg(QLatin1String(link->v2 != nullptr ? zxdg_exporter_v2_interface.name : zxdg_exporter_v1_interface.name)));
  link_ = std::move(link);
  return link_;
}

PortalParentWindow XdgForeignExporter::exportWindow(QWindow *window) {
  QPlatformNativeInterface *native = waylandNative();
  if (window == nullptr || native == nullptr) return _none(QStringLiteral("no Wayland window"));
  // Only an xdg_toplevel may be exported: for any other surface the
  // compositor ends the connection, Qt's and so the program's. A hidden
  // window and a pop-up have none.
  auto *surface = static_cast<wl_surface *>(native->nativeResourceForWindow("surface", window));
  if (surface == nullptr || native->nativeResourceForWindow("xdg_toplevel", window) == nullptr) {
    return _none(QStringLiteral("the window is no shown toplevel"));
  }
  const std::shared_ptr<Link> link = _link();
  // Nothing is logged here, because _link() gave its reason when the binding failed.
  if (!link) return {};
  // A link bound earlier may sit on a connection that has failed since; this finds out before a
  // request is made.
  if (wl_display_get_error(link->display) != 0) return _none(QStringLiteral("the Wayland connection failed"));
  auto exported = std::make_shared<Exported>();
  exported->link = link;
  // The listener is added before the queue is next dispatched, so the handle event cannot be
  // missed.
  if (link->v2 != nullptr) {
    exported->v2 = zxdg_exporter_v2_export_toplevel(link->v2, surface);
    zxdg_exported_v2_add_listener(exported->v2, &kExportedV2Listener, exported.get());
  } else {
    exported->v1 = zxdg_exporter_v1_export(link->v1, surface);
    zxdg_exported_v1_add_listener(exported->v1, &kExportedV1Listener, exported.get());
  }
  const bool answered = dispatchUntil(link->display, link->queue, [&] { return exported->handle.has_value(); });
  // On a timeout the last share of `exported` goes here, which withdraws the export. An empty
  // handle names no window and counts as none.
  if (!answered || exported->handle->isEmpty()) return _none(QStringLiteral("the compositor gave no handle"));
  return PortalParentWindow(QStringLiteral("wayland:") + QString::fromUtf8(*exported->handle), std::move(exported));
}

}  // namespace frambo
