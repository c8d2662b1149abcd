/*
 * Keeps a private Wayland connection and copies output contents through shared memory into upright
 * BGRA images. Listener callbacks fill in the outputs and the state of the frame under way; they
 * run only while events are dispatched, in the roundtrips or in dispatchUntil. A grab picks an
 * output, lets copyFrame have the compositor write into the shared mapping, then converts that
 * into a separate buffer handed to the receiver. Both memories are reused between grabs, and the
 * public calls that touch them or the connection hold one lock, which is not recursive.
 */
#include "host/platform/wlroots/wlr_screencopy_grabber.h"

#include "host/platform/wlroots/screencopy_pixels.h"
#include "toolkit/channel/large_buffer.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#include <QElapsedTimer>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

namespace frambo {

// The compositor answers a frame within one of its repaints, but its first
// copy into fresh shared memory faults in its mapping page by page: seconds
// for a 4K frame on a loaded machine.
constexpr int kFrameTimeoutMs = 5000;

// Owns the protocol objects of one output. Listeners hold the address of `info`, so an instance
// must not move while they live; outputs_ therefore stores pointers.
struct WlrScreencopyGrabber::OutputState {
  uint32_t globalName = 0;
  wl_output *output = nullptr;
  zxdg_output_v1 *xdg = nullptr;
  Output info;
  ~OutputState() {
    if (xdg != nullptr) zxdg_output_v1_destroy(xdg);
    if (output != nullptr) {
      // The release request tells the compositor that the output is no longer used. Older versions
      // lack it, and only the client's side can be destroyed.
      if (wl_output_get_version(output) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
        wl_output_release(output);
      } else {
        wl_output_destroy(output);
      }
    }
  }
};

namespace {

using Output = WlrScreencopyGrabber::Output;

void outputGeometry(void *data, wl_output *, int32_t, int32_t, int32_t, int32_t, int32_t, const char *, const char *,
                    int32_t transform) {
  static_cast<Output *>(data)->transform = transform;
}
void outputMode(void *data, wl_output *, uint32_t flags, int32_t width, int32_t height, int32_t) {
  // An output may announce several modes; the size is taken from the current one.
  if (flags & WL_OUTPUT_MODE_CURRENT) static_cast<Output *>(data)->pixels = QSize(width, height);
}
// Values are stored as each event comes, so nothing is left to do here. The empty handlers must
// stay: libwayland cannot dispatch an event whose listener entry is null.
void outputDone(void *, wl_output *) {}
void outputScale(void *data, wl_output *, int32_t factor) { static_cast<Output *>(data)->scale = factor; }
void outputName(void *data, wl_output *, const char *name) { static_cast<Output *>(data)->name = QString::fromUtf8(name); }
void outputDescription(void *, wl_output *, const char *) {}
const wl_output_listener kOutputListener{outputGeometry, outputMode, outputDone, outputScale, outputName, outputDescription};

// moveTo keeps the size and setSize keeps the position, so the two events may come in either
// order.
void xdgPosition(void *data, zxdg_output_v1 *, int32_t x, int32_t y) { static_cast<Output *>(data)->logical.moveTo(x, y); }
void xdgSize(void *data, zxdg_output_v1 *, int32_t width, int32_t height) {
  static_cast<Output *>(data)->logical.setSize(QSize(width, height));
}
void xdgDone(void *, zxdg_output_v1 *) {}
// Writes the same field as outputName; wl_output sends a name only from version 4 on.
void xdgName(void *data, zxdg_output_v1 *, const char *name) { static_cast<Output *>(data)->name = QString::fromUtf8(name); }
void xdgDescription(void *, zxdg_output_v1 *, const char *) {}
const zxdg_output_v1_listener kXdgOutputListener{xdgPosition, xdgSize, xdgDone, xdgName, xdgDescription};

// What the compositor says about one frame.
struct FrameState {
  // Set by the frame's listeners and polled by the conditions that copyFrame passes to
  // dispatchUntil.
  bool haveBuffer = false;
  uint32_t format = 0;
  int width = 0, height = 0, stride = 0;
  bool bufferDone = false;
  bool yInverted = false;
  bool ready = false;
  bool failed = false;
};

void frameBuffer(void *data, zwlr_screencopy_frame_v1 *, uint32_t format, uint32_t width, uint32_t height,
                 uint32_t stride) {
  auto *s = static_cast<FrameState *>(data);
  s->haveBuffer = true;
  s->format = format;
  s->width = int(width);
  s->height = int(height);
  s->stride = int(stride);
}
void frameFlags(void *data, zwlr_screencopy_frame_v1 *, uint32_t flags) {
  static_cast<FrameState *>(data)->yInverted = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
}
void frameReady(void *data, zwlr_screencopy_frame_v1 *, uint32_t, uint32_t, uint32_t) {
  static_cast<FrameState *>(data)->ready = true;
}
void frameFailed(void *data, zwlr_screencopy_frame_v1 *) { static_cast<FrameState *>(data)->failed = true; }
void frameDamage(void *, zwlr_screencopy_frame_v1 *, uint32_t, uint32_t, uint32_t, uint32_t) {}
// Only shared-memory buffers are used, so the dmabuf offer is ignored.
void frameDmabuf(void *, zwlr_screencopy_frame_v1 *, uint32_t, uint32_t, uint32_t) {}
void frameBufferDone(void *data, zwlr_screencopy_frame_v1 *) { static_cast<FrameState *>(data)->bufferDone = true; }
const zwlr_screencopy_frame_v1_listener kFrameListener{frameBuffer, frameFlags,  frameReady,     frameFailed,
                                                       frameDamage, frameDmabuf, frameBufferDone};


GrabResult failure(const QString &why) { return {std::nullopt, QStringLiteral("screencopy: ") + why}; }

}  // namespace

// Every early return destroys the half-built grabber; its destructor copes with whichever members
// are still null.
std::unique_ptr<WlrScreencopyGrabber> WlrScreencopyGrabber::open(QString *why, const char *display) {
  std::unique_ptr<WlrScreencopyGrabber> g(new WlrScreencopyGrabber);
  g->display_ = wl_display_connect(display);
  if (g->display_ == nullptr) {
    *why = QStringLiteral("cannot connect to the compositor (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return nullptr;
  }
  // Static because libwayland keeps the pointer to the listener, not a copy of it.
  static const wl_registry_listener listener{&WlrScreencopyGrabber::onGlobal, &WlrScreencopyGrabber::onGlobalRemove};
  g->registry_ = wl_display_get_registry(g->display_);
  wl_registry_add_listener(g->registry_, &listener, g.get());
  // Globals, then what the outputs say about themselves.
  if (wl_display_roundtrip(g->display_) < 0 || wl_display_roundtrip(g->display_) < 0) {
    *why = QStringLiteral("the compositor closed the connection");
    return nullptr;
  }
  // A missing xdg-output manager is no failure: `logical` then stays empty, and outputs are found
  // by name or by being the only one.
  if (g->screencopy_ == nullptr) {
    *why = QStringLiteral("the compositor offers no zwlr_screencopy_manager_v1");
    return nullptr;
  }
  if (g->shm_ == nullptr) {
    *why = QStringLiteral("the compositor offers no wl_shm");
    return nullptr;
  }
  return g;
}

void WlrScreencopyGrabber::onGlobal(void *data, wl_registry *registry, uint32_t name, const char *interface,
                                    uint32_t version) {
  auto *g = static_cast<WlrScreencopyGrabber *>(data);
  if (std::strcmp(interface, wl_shm_interface.name) == 0) {
    g->shm_ = static_cast<wl_shm *>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0) {
    // Binding may exceed neither the version offered nor the one the listener here was written
    // for. copyFrame needs the result to know which event ends the announcement.
    g->screencopyVersion_ = std::min(version, 3u);
    g->screencopy_ = static_cast<zwlr_screencopy_manager_v1 *>(
        wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, g->screencopyVersion_));
  } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
    g->xdgOutputs_ = static_cast<zxdg_output_manager_v1 *>(
        wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, std::min(version, 3u)));
    // Globals come in any order. Outputs seen before this manager get their xdg object here, later
    // ones in addOutput; the null check keeps an output from getting two.
    for (auto &o : g->outputs_) {
      if (o->xdg != nullptr) continue;
      o->xdg = zxdg_output_manager_v1_get_xdg_output(g->xdgOutputs_, o->output);
      zxdg_output_v1_add_listener(o->xdg, &kXdgOutputListener, &o->info);
    }
  } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
    g->addOutput(name, version);
  }
}

void WlrScreencopyGrabber::onGlobalRemove(void *data, wl_registry *, uint32_t name) {
  auto &outputs = static_cast<WlrScreencopyGrabber *>(data)->outputs_;
  // The name may belong to any kind of global; one that matches no output removes nothing.
  std::erase_if(outputs, [name](const auto &o) { return o->globalName == name; });
}

void WlrScreencopyGrabber::addOutput(uint32_t name, uint32_t version) {
  auto o = std::make_unique<OutputState>();
  o->globalName = name;
  o->output = static_cast<wl_output *>(wl_registry_bind(registry_, name, &wl_output_interface, std::min(version, 4u)));
  wl_output_add_listener(o->output, &kOutputListener, &o->info);
  if (xdgOutputs_ != nullptr) {
    o->xdg = zxdg_output_manager_v1_get_xdg_output(xdgOutputs_, o->output);
    zxdg_output_v1_add_listener(o->xdg, &kXdgOutputListener, &o->info);
  }
  outputs_.push_back(std::move(o));
}

// Objects go before the managers they came from, and the connection goes last because destroying
// the others still uses it.
WlrScreencopyGrabber::~WlrScreencopyGrabber() {
  releaseMemory();
  outputs_.clear();
  if (xdgOutputs_ != nullptr) zxdg_output_manager_v1_destroy(xdgOutputs_);
  if (screencopy_ != nullptr) zwlr_screencopy_manager_v1_destroy(screencopy_);
  if (shm_ != nullptr) wl_shm_destroy(shm_);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  if (display_ != nullptr) wl_display_disconnect(display_);
}

QList<Output> WlrScreencopyGrabber::outputs() {
  std::lock_guard lock(lock_);
  // With a condition that is never met and no time to wait, this handles what has already arrived
  // and returns. The false result is expected.
  dispatchUntil([] { return false; }, 0);
  QList<Output> list;
  for (const auto &o : outputs_) list.append(o->info);
  return list;
}

// Takes no lock itself, since outputs() does and locking twice would deadlock. Odd transforms are
// quarter turns: a 3840x2160 mode with transform 1 gives 2160x3840.
std::optional<QSize> WlrScreencopyGrabber::outputPixels(const QString &name) {
  for (const Output &o : outputs()) {
    if (o.name == name && o.pixels.isValid()) return o.transform % 2 == 1 ? o.pixels.transposed() : o.pixels;
  }
  return std::nullopt;
}

// Follows libwayland's reading protocol: empty the queue, announce the read, flush, poll, then
// read or cancel. Reading only queues events, so the next turn of the loop dispatches them and
// tests `done`.
template <typename Done>
bool WlrScreencopyGrabber::dispatchUntil(Done done, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (true) {
    if (wl_display_dispatch_pending(display_) < 0) return false;
    if (done()) return true;
    // Preparing fails as long as events are queued, so they are dispatched until it succeeds.
    while (wl_display_prepare_read(display_) != 0) {
      if (wl_display_dispatch_pending(display_) < 0) return false;
    }
    // The loop above may have handled the awaited event; polling now would wait for something that
    // already came. A prepared read must be cancelled if it is not carried out.
    if (done()) {
      wl_display_cancel_read(display_);
      return true;
    }
    // Without this the requests could still sit in the client's buffer, and the compositor would
    // have nothing to answer.
    wl_display_flush(display_);
    pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
    // Clamped at 0 because a negative timeout makes poll wait without limit. With timeoutMs 100
    // and 130 ms gone, the result is 0 and poll only checks.
    const int left = std::max(0, timeoutMs - int(clock.elapsed()));
    const int ready = poll(&fd, 1, left);
    if (ready <= 0) {
      wl_display_cancel_read(display_);
      // A signal is no timeout: start over with the time that is left.
      if (ready < 0 && errno == EINTR) continue;
      wl_display_dispatch_pending(display_);
      return done();
    }
    if (wl_display_read_events(display_) < 0) return false;
  }
}

// The name is tried on all outputs before any geometry is compared, so a matching name wins over
// an earlier output with the same rectangle. An empty name is skipped, as it would match an output
// that has not told its name.
WlrScreencopyGrabber::OutputState *WlrScreencopyGrabber::outputFor(const HostDisplay &display) {
  for (const auto &o : outputs_) {
    if (!display.name.isEmpty() && o->info.name == display.name) return o.get();
  }
  for (const auto &o : outputs_) {
    if (o->info.logical == display.geometry) return o.get();
  }
  return outputs_.size() == 1 ? outputs_.front().get() : nullptr;
}

// Only grows: a larger mapping serves a smaller frame as it is. Growing drops the buffer and pool
// too, because they refer to the old file descriptor.
bool WlrScreencopyGrabber::ensureMemory(size_t bytes, QString *why) {
  if (mem_.data != nullptr && mem_.size >= bytes) return true;
  releaseMemory();
  const int fd = memfd_create("frambo-screencopy", MFD_CLOEXEC);
  // A new memfd has length 0 and must be sized first; touching a mapping beyond the file's end
  // raises SIGBUS.
  if (fd < 0 || ftruncate(fd, off_t(bytes)) != 0) {
    *why = QStringLiteral("no shared memory (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    // Closed only after the message is made, since close may change errno.
    if (fd >= 0) close(fd);
    return false;
  }
  void *data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (data == MAP_FAILED) {
    *why = QStringLiteral("cannot map shared memory (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    close(fd);
    return false;
  }
  // Recorded only once sizing and mapping have succeeded, so releaseMemory finds either a whole
  // mapping or none.
  mem_.fd = fd;
  mem_.data = data;
  mem_.size = bytes;
  // Each page written once now: the compositor's first copy into fresh
  // shared memory would otherwise fault on every page.
  prefaultPages(data, bytes, Prefault::Backed);
  return true;
}

wl_buffer *WlrScreencopyGrabber::bufferFor(uint32_t format, int width, int height, int stride, QString *why) {
  // The stride counts, not the width, as rows may be padded: 15360 bytes x 2160 rows is 33177600
  // bytes.
  const size_t bytes = size_t(stride) * size_t(height);
  if (mem_.buffer != nullptr && mem_.format == format && mem_.width == width && mem_.height == height &&
      mem_.stride == stride) {
    return mem_.buffer;
  }
  // Only the buffer goes at first. If the memory is large enough, its pool is kept and a buffer of
  // the new layout is made in it.
  dropBuffer();
  if (!ensureMemory(bytes, why)) return nullptr;
  // Null on first use and after ensureMemory has replaced the memory, so the pool always covers
  // the current mapping.
  if (mem_.pool == nullptr) {
    mem_.pool = wl_shm_create_pool(shm_, mem_.fd, int32_t(mem_.size));
    mem_.poolSize = mem_.size;
  }
  mem_.buffer = wl_shm_pool_create_buffer(mem_.pool, 0, width, height, stride, format);
  mem_.format = format;
  mem_.width = width;
  mem_.height = height;
  mem_.stride = stride;
  return mem_.buffer;
}

// Leaves pool and mapping alone. The old format may stay, as bufferFor tests the buffer pointer
// first.
void WlrScreencopyGrabber::dropBuffer() {
  if (mem_.buffer != nullptr) wl_buffer_destroy(mem_.buffer);
  mem_.buffer = nullptr;
  mem_.width = mem_.height = mem_.stride = 0;
}

void WlrScreencopyGrabber::releaseMemory() {
  dropBuffer();
  if (mem_.pool != nullptr) wl_shm_pool_destroy(mem_.pool);
  if (mem_.data != nullptr) munmap(mem_.data, mem_.size);
  if (mem_.fd >= 0) close(mem_.fd);
  // Sends the destroy requests now; otherwise they would wait for the next flush, and the
  // compositor would hold on to its side of the memory until then.
  if (display_ != nullptr) wl_display_flush(display_);
  // Back to null pointers and fd -1, so a second call does nothing.
  mem_ = Shm{};
}

// Runs in two waits: first for the buffer layout the compositor wants, then for the copy into a
// buffer of that layout. The pixels in `copied` point into mem_, so they last only until the next
// copy or releaseMemory. The caller must hold the lock.
QString WlrScreencopyGrabber::copyFrame(OutputState *output, ScreencopyFrame *copied) {
  FrameState state;
  // The 0 leaves the pointer out of the picture.
  zwlr_screencopy_frame_v1 *frame = zwlr_screencopy_manager_v1_capture_output(screencopy_, 0, output->output);
  zwlr_screencopy_frame_v1_add_listener(frame, &kFrameListener, &state);
  // Destroys the frame on every return. After a timeout, a late event would otherwise be written
  // to `state`, which is gone by then.
  struct FrameGuard {
    zwlr_screencopy_frame_v1 *frame;
    ~FrameGuard() { zwlr_screencopy_frame_v1_destroy(frame); }
  } guard{frame};
  // Version 3 may announce several buffer kinds and ends with buffer_done;
  // before it, the shm buffer's description is the whole announcement.
  const bool announced = dispatchUntil(
      [&] { return state.failed || (screencopyVersion_ >= 3 ? state.bufferDone : state.haveBuffer); }, kFrameTimeoutMs);
  // Tested before `announced`, because a refusal also ends the wait with true.
  if (state.failed) return QStringLiteral("the compositor refused to copy output %1").arg(output->info.name);
  if (!announced || !state.haveBuffer) return QStringLiteral("the compositor offered no shared-memory buffer");

  QString why;
  wl_buffer *buffer = bufferFor(state.format, state.width, state.height, state.stride, &why);
  if (buffer == nullptr) return why;
  zwlr_screencopy_frame_v1_copy(frame, buffer);
  if (!dispatchUntil([&] { return state.ready || state.failed; }, kFrameTimeoutMs) || state.failed) {
    return QStringLiteral("the compositor did not copy output %1").arg(output->info.name);
  }
  *copied = ScreencopyFrame{static_cast<const uchar *>(mem_.data), state.format, state.width, state.height,
                            state.stride, state.yInverted, output->info.transform};
  return {};
}

GrabResult WlrScreencopyGrabber::grab(const HostDisplay &display) {
  std::lock_guard lock(lock_);
  if (wl_display_get_error(display_) != 0) return failure(QStringLiteral("the compositor closed the connection"));
  // Outputs that came or changed since the last grab.
  dispatchUntil([] { return false; }, 0);
  OutputState *output = outputFor(display);
  // An output that has just appeared may not have described itself yet; one roundtrip brings in
  // its events before the second try.
  if (output == nullptr) {
    wl_display_roundtrip(display_);
    output = outputFor(display);
  }
  if (output == nullptr) return failure(QStringLiteral("no output for display \"%1\"").arg(display.name));
  ScreencopyFrame copied;
  if (const QString why = copyFrame(output, &copied); !why.isEmpty()) return failure(why);

  const QSize upright = uprightSize(copied);
  const qsizetype bytes = qsizetype(upright.width()) * upright.height() * 4;
  // A receiver that still holds the last image shares these bytes, and writing to them would
  // change its picture. A fresh buffer is taken then, or when the size differs.
  if (kept_.isShared() || kept_.size() != bytes) kept_ = largeBuffer(bytes);
  if (const QString error = convertScreencopyFrame(copied, reinterpret_cast<uchar *>(kept_.writable())); !error.isEmpty()) {
    return failure(error);
  }
  GrabbedImage image;
  image.width = upright.width();
  image.height = upright.height();
  // Shares the bytes instead of copying them; this is what the next grab's isShared test detects.
  image.bytes = kept_;
  return {std::move(image), {}};
}

// Drops both memories but keeps the connection and the outputs, so a later grab works and
// allocates anew.
void WlrScreencopyGrabber::release() {
  std::lock_guard lock(lock_);
  kept_ = ByteBuffer();
  releaseMemory();
}

void WlrScreencopyGrabber::warm(const QRect &pixels) {
  std::lock_guard lock(lock_);
  const qsizetype bytes = qsizetype(pixels.width()) * pixels.height() * 4;
  if (bytes <= 0) return;
  QString why;
  if (!ensureMemory(size_t(bytes), &why)) return;
  // Sharing does not matter here, unlike in grab, because nothing is written to the buffer.
  if (!(kept_.size() == bytes)) kept_ = largeBuffer(bytes);
  // One copy into the buffer, thrown away: the compositor faults in its
  // own mapping of fresh shared memory at its first copy (some 2 s for a
  // 4K frame on a loaded machine), which would otherwise be the first
  // capture's.
  if (mem_.buffer != nullptr || display_ == nullptr || wl_display_get_error(display_) != 0) return;
  dispatchUntil([] { return false; }, 0);
  for (const auto &o : outputs_) {
    // The mode size is not turned by the transform, so `pixels` may match it either way round.
    if (o->info.pixels == pixels.size() || o->info.pixels.transposed() == pixels.size()) {
      ScreencopyFrame unused;
      // The result is ignored: a failed warm-up is not reported, and grab makes its own attempt.
      copyFrame(o.get(), &unused);
      break;
    }
  }
}

bool WlrScreencopyGrabber::isWarm(const QRect &pixels) const {
  std::lock_guard lock(lock_);
  const qsizetype bytes = qsizetype(pixels.width()) * pixels.height() * 4;
  // The mapping may be larger than needed, but kept_ must fit exactly, since grab replaces it on
  // any other size.
  return mem_.data != nullptr && mem_.size >= size_t(bytes) && kept_.size() == bytes;
}

}  // namespace frambo
