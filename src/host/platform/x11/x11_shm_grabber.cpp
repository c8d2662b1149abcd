#include "host/platform/x11/x11_shm_grabber.h"

#include "host/platform/x11/xcb_util.h"
#include "toolkit/channel/large_buffer.h"
#include "toolkit/channel/message_room.h"
#include "toolkit/core/vector_loop.h"

#include <QByteArray>
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <chrono>
#include <thread>
#include <vector>

namespace frambo {
namespace {

// The one layout the copy below understands: 32 bits a pixel, least
// significant byte first, blue in the low byte. It is what every 24- and
// 32-bit true-colour X server on little-endian hardware gives.
bool rootLayoutUsable(const xcb_setup_t *setup, const xcb_screen_t *screen) {
  if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
  bool formatOk = false;
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
    if (f.data->depth == screen->root_depth) formatOk = f.data->bits_per_pixel == 32;
  }
  if (!formatOk) return false;
  for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
      if (v.data->visual_id != screen->root_visual) continue;
      return v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && v.data->red_mask == 0xff0000 &&
             v.data->green_mask == 0x00ff00 && v.data->blue_mask == 0x0000ff;
    }
  }
  return false;
}

FRAMBO_VECTOR_LOOP void setOpaque(const quint32 *__restrict src, quint32 *__restrict dst, size_t count) {
  for (size_t i = 0; i < count; ++i) dst[i] = src[i] | 0xff000000u;
}

FRAMBO_VECTOR_LOOP void setOpaqueInPlace(quint32 *p, size_t count) {
  for (size_t i = 0; i < count; ++i) p[i] |= 0xff000000u;
}

// The root has no alpha (or a meaningless top byte): every pixel becomes
// opaque, which is also its premultiplied form.
void copyOpaque(const quint32 *src, quint32 *dst, size_t count) {
  forLargeRange(count * 4, [&](size_t at, size_t n) { setOpaque(src + at / 4, dst + at / 4, n / 4); });
}

}  // namespace

std::unique_ptr<X11ShmGrabber> X11ShmGrabber::open(const char *display) {
  int screenNumber = 0;
  xcb_connection_t *c = nullptr;
  // Xvfb drops a connection set-up that arrives while it is still tearing
  // down the previous client's large segment; a short retry gets through.
  for (int attempt = 0; attempt < 5; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt));
    c = xcb_connect(display, &screenNumber);
    if (!xcb_connection_has_error(c)) break;
    xcb_disconnect(c);
    c = nullptr;
  }
  if (c == nullptr) return nullptr;
  std::unique_ptr<X11ShmGrabber> g(new X11ShmGrabber);
  g->c_ = c;
  const xcb_setup_t *setup = xcb_get_setup(c);
  auto it = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  if (it.data == nullptr) return nullptr;
  const xcb_query_extension_reply_t *ext = xcb_get_extension_data(c, &xcb_shm_id);
  if (ext == nullptr || !ext->present) return nullptr;
  XcbReply<xcb_shm_query_version_reply_t> version(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
  if (!version || !rootLayoutUsable(setup, it.data)) return nullptr;
  g->root_ = it.data->root;
  g->rootRect_ = QRect(0, 0, it.data->width_in_pixels, it.data->height_in_pixels);
  const QByteArray cm = "_NET_WM_CM_S" + QByteArray::number(screenNumber);
  g->compositorAtom_ = internAtom(c, cm.constData(), false);
  // A server on another machine cannot map our memory; find out now, so
  // the caller can fall back instead of failing every capture.
  QString error;
  if (!g->ensureSegment(size_t{1} << 16, &error)) return nullptr;
  return g;
}

X11ShmGrabber::~X11ShmGrabber() {
  if (!segmentLent()) releaseSegment();
  // Images that still share the segment keep it mapped; the last of them
  // unmaps it.
  MessageRoom::withdraw(segment_);
  segment_ = ByteBuffer();
  if (c_ != nullptr) xcb_disconnect(c_);
}

void X11ShmGrabber::releaseSegment() {
  if (shm_ == nullptr) return;
  Q_ASSERT(!segmentLent());
  MessageRoom::withdraw(segment_);
  xcb_shm_detach(c_, seg_);
  xcb_flush(c_);
  segment_ = ByteBuffer();  // the only share: unmaps the segment
  shm_ = nullptr;
  shmSize_ = 0;
}

void X11ShmGrabber::release() {
  const std::lock_guard<std::mutex> lock(lock_);
  grabbedSinceRelease_ = false;
  kept_ = ByteBuffer();
  // An image still pointing into the segment keeps it; the next release
  // takes it.
  if (!segmentLent()) releaseSegment();
}

void X11ShmGrabber::trim() {
  const std::lock_guard<std::mutex> lock(lock_);
  kept_ = ByteBuffer();
}

bool X11ShmGrabber::isWarm(const QRect &pixels) const {
  const QRect area = pixels.intersected(rootRect_);
  const std::lock_guard<std::mutex> lock(lock_);
  return shm_ != nullptr && shmSize_ >= kPixelsAt + size_t(area.width()) * size_t(area.height()) * 4 + kRoomAfter;
}

void X11ShmGrabber::warm(const QRect &pixels) {
  const QRect area = pixels.intersected(rootRect_);
  const std::lock_guard<std::mutex> lock(lock_);
  if (area.isEmpty() || xcb_connection_has_error(c_) || segmentLent()) return;
  QString error;
  if (!ensureSegment(size_t(area.width()) * size_t(area.height()) * 4, &error)) return;
  // Under the lock no grab writes the segment, and the server writes it
  // only when asked.
  prefaultPages(shm_, shmSize_, Prefault::Backed);
  // The server maps its side of the segment on its first write to it.
  segmentGetImage(area);
  grabbedSinceRelease_ = true;
}

bool X11ShmGrabber::ensureSegment(size_t pixelBytes, QString *error) {
  // The pixels start a page in, and room follows them: a channel message
  // is built around them there.
  const size_t bytes = kPixelsAt + pixelBytes + kRoomAfter;
  if (shm_ != nullptr && shmSize_ >= bytes) return true;
  if (segmentLent()) {
    *error = QStringLiteral("the segment is in use");
    return false;
  }
  releaseSegment();
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) {
    *error = QStringLiteral("shmget: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  void *addr = shmat(id, nullptr, 0);
  if (addr == reinterpret_cast<void *>(-1)) {
    *error = QStringLiteral("shmat: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    shmctl(id, IPC_RMID, nullptr);
    return false;
  }
  const xcb_shm_seg_t seg = xcb_generate_id(c_);
  XcbReply<xcb_generic_error_t> failed(xcb_request_check(c_, xcb_shm_attach_checked(c_, seg, id, 0)));
  // Marked for removal at once: the kernel frees it when both sides detach,
  // even if this process dies.
  shmctl(id, IPC_RMID, nullptr);
  if (failed) {
    shmdt(addr);
    *error = QStringLiteral("MIT-SHM attach failed (X error %1)").arg(failed->error_code);
    return false;
  }
  seg_ = seg;
  shm_ = addr;
  shmSize_ = bytes;
  segment_ = ByteBuffer::adopt(static_cast<const char *>(addr), qsizetype(bytes), [addr] { shmdt(addr); });
  return true;
}

bool X11ShmGrabber::composited() const {
  if (compositorAtom_ == XCB_ATOM_NONE) return false;
  XcbReply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(c_, xcb_get_selection_owner(c_, compositorAtom_), nullptr));
  return owner && owner->owner != XCB_WINDOW_NONE;
}

GrabResult X11ShmGrabber::grab(const HostDisplay &display) { return grabPixels(display.pixelRect); }

bool X11ShmGrabber::prepare(const QRect &pixels) {
  const QRect area = pixels.intersected(rootRect_);
  const std::lock_guard<std::mutex> lock(lock_);
  if (segmentLent()) return false;
  if (area.isEmpty() || xcb_connection_has_error(c_)) return false;
  QString error;
  if (!ensureSegment(size_t(area.width()) * size_t(area.height()) * 4, &error)) return false;
  prefaultPages(shm_, shmSize_);
  return true;
}

GrabResult X11ShmGrabber::grabPixels(const QRect &pixels) {
  const std::lock_guard<std::mutex> lock(lock_);
  if (xcb_connection_has_error(c_)) return {std::nullopt, QStringLiteral("X connection lost")};
  const QRect area = pixels.intersected(rootRect_);
  if (area.isEmpty()) return {std::nullopt, QStringLiteral("display outside the root window")};
  const size_t count = static_cast<size_t>(area.width()) * static_cast<size_t>(area.height());
  const qsizetype bytes = static_cast<qsizetype>(count * 4);
  GrabbedImage image;
  image.width = area.width();
  image.height = area.height();
  const bool segmentFits = shm_ != nullptr && shmSize_ >= kPixelsAt + count * 4 + 64;
  if (segmentFits && !segmentLent()) {
    const QString failure = segmentGetImage(area);
    if (!failure.isEmpty()) return {std::nullopt, failure};
    auto *p = reinterpret_cast<quint32 *>(segmentPixels());
    forLargeRange(count * 4, [&](size_t at, size_t n) { setOpaqueInPlace(p + at / 4, n / 4); });
    grabbedSinceRelease_ = true;
    // Nothing is kept beside the segment.
    kept_ = ByteBuffer();
    // Nothing shares the segment: the room around the pixels is free.
    MessageRoom::offer(segment_);
    image.bytes = segment_.sliced(qsizetype(kPixelsAt), bytes);
    return {std::move(image), {}};
  }
  // A fresh buffer's pages are mapped on the kept threads ahead of the
  // strips filling it, rather than before the first strip is asked for.
  PagePrefault mapping;
  if (kept_.isShared() || kept_.size() != bytes) kept_ = largeBuffer(bytes, 0, &mapping);
  auto *out = reinterpret_cast<quint32 *>(kept_.writable());
  // The first grab since release() goes in strips; a second one means
  // captures follow each other, and a segment kept for them pays off.
  // A segment an earlier image still points into is neither written nor
  // replaced.
  QString error;
  const bool segment = !segmentLent() && (segmentFits || (grabbedSinceRelease_ && ensureSegment(count * 4, &error)));
  const QString failure = segment ? grabThroughSegment(area, out) : grabThroughConnection(area, out);
  mapping.wait();
  grabbedSinceRelease_ = true;
  if (!failure.isEmpty()) return {std::nullopt, failure};
  image.bytes = kept_;
  return {std::move(image), {}};
}

QString X11ShmGrabber::grabThroughSegment(const QRect &area, quint32 *out) {
  const QString failure = segmentGetImage(area);
  if (!failure.isEmpty()) return failure;
  copyOpaque(reinterpret_cast<const quint32 *>(segmentPixels()), out, size_t(area.width()) * size_t(area.height()));
  return {};
}

QString X11ShmGrabber::segmentGetImage(const QRect &area) {
  const size_t count = static_cast<size_t>(area.width()) * static_cast<size_t>(area.height());
  xcb_generic_error_t *rawError = nullptr;
  XcbReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
      c_,
      xcb_shm_get_image(c_, root_, static_cast<int16_t>(area.x()), static_cast<int16_t>(area.y()),
                        static_cast<uint16_t>(area.width()), static_cast<uint16_t>(area.height()), ~0u,
                        XCB_IMAGE_FORMAT_Z_PIXMAP, seg_, uint32_t(kPixelsAt)),
      &rawError));
  XcbReply<xcb_generic_error_t> failed(rawError);
  if (failed) return QStringLiteral("MIT-SHM GetImage failed (X error %1)").arg(failed->error_code);
  if (!reply || reply->size < count * 4) return QStringLiteral("MIT-SHM GetImage gave no pixels");
  return {};
}

QString X11ShmGrabber::grabThroughConnection(const QRect &area, quint32 *out) {
  // Strips of ~160 KB with only a few requested ahead of the one being
  // read: the server's copy overlaps ours, yet it never has more replies
  // than the socket holds. With every strip requested at once it buffers
  // the whole screen for this client in memory of its own, fresh on every
  // capture, which took several times the transfer itself. Each reply
  // stays small enough for the heap to hand the same warm pages to the next.
  constexpr size_t kStripBytes = size_t{160} << 10;
  constexpr size_t kAhead = 4;
  const int width = area.width();
  const int rows = std::max(1, int(kStripBytes / (size_t(width) * 4)));
  const size_t strips = (size_t(area.height()) + size_t(rows) - 1) / size_t(rows);
  std::vector<xcb_get_image_cookie_t> cookies(strips);
  size_t requested = 0;
  const auto requestNext = [&] {
    const int y = int(requested) * rows;
    cookies[requested++] = xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<int16_t>(area.x()),
                                         static_cast<int16_t>(area.y() + y), static_cast<uint16_t>(width),
                                         static_cast<uint16_t>(std::min(rows, area.height() - y)), ~0u);
  };
  while (requested < std::min(strips, kAhead)) requestNext();
  xcb_flush(c_);
  QString failure;
  for (size_t i = 0; i < strips; ++i) {
    xcb_generic_error_t *rawError = nullptr;
    XcbReply<xcb_get_image_reply_t> reply(xcb_get_image_reply(c_, cookies[i], &rawError));
    XcbReply<xcb_generic_error_t> failed(rawError);
    if (requested < strips) {
      requestNext();
      xcb_flush(c_);
    }
    // Every reply is still read, so none is left queued on the connection.
    if (!failure.isEmpty()) continue;
    const size_t y = i * size_t(rows);
    const size_t pixels = size_t(width) * std::min<size_t>(rows, size_t(area.height()) - y);
    if (failed) {
      failure = QStringLiteral("GetImage failed (X error %1)").arg(failed->error_code);
    } else if (!reply || size_t(xcb_get_image_data_length(reply.get())) < pixels * 4) {
      failure = QStringLiteral("GetImage gave no pixels");
    } else {
      copyOpaque(reinterpret_cast<const quint32 *>(xcb_get_image_data(reply.get())), out + y * size_t(width), pixels);
    }
  }
  return failure;
}

}  // namespace frambo
