#pragma once

#include "host/screen_grabber.h"

#include <QRect>
#include <memory>
#include <mutex>
#include <xcb/shm.h>
#include <xcb/xcb.h>

namespace frambo {

// Grabs the root window through MIT-SHM into one shared-memory segment that
// is kept (and grown) across captures. It has its own X connection, so Qt's
// event processing never sees its replies.
class X11ShmGrabber : public ScreenGrabber {
 public:
  // None when the X server cannot be reached or lacks MIT-SHM or a 32-bit
  // true-colour root visual. `display` null means $DISPLAY.
  static std::unique_ptr<X11ShmGrabber> open(const char *display = nullptr);
  ~X11ShmGrabber() override;
  X11ShmGrabber(const X11ShmGrabber &) = delete;
  X11ShmGrabber &operator=(const X11ShmGrabber &) = delete;

  GrabResult grab(const HostDisplay &display) override;
  bool composited() const override;
  // Drops the reply buffer and the shared-memory segment, some 120 MB for a
  // 5K display.
  void release() override;
  // The segment for `pixels`, mapped on both sides: the server has written
  // every page once, so no grab faults on either side.
  void warm(const QRect &pixels) override;
  bool isWarm(const QRect &pixels) const override;
  void trim() override;

  // The root window's pixels inside `pixels`, clipped to the root. The
  // first grab after release() goes in strips over the connection: a fresh
  // 5K segment costs the server some 14,000 page faults on its first write,
  // several times the strips' whole transfer. Later ones go through a
  // segment, made once and kept until release(). A grab that fits the
  // segment while no earlier image still points into it leaves its pixels
  // there (`keep` set): no copy, and no second frame-sized buffer.
  GrabResult grabPixels(const QRect &pixels);
  // Attaches and maps a segment for grabs of `pixels`, for a caller that
  // grabs the same area again and again; kept until release().
  bool prepare(const QRect &pixels);

 private:
  X11ShmGrabber() = default;
  bool ensureSegment(size_t bytes, QString *error);
  // Both write the opaque pixels of `area` to `out` and return why they
  // failed, or nothing.
  QString grabThroughSegment(const QRect &area, quint32 *out);
  // The server's copy into the segment only; its pixels are left as they come.
  QString segmentGetImage(const QRect &area);
  // Whether an image of an earlier grab still shares the segment's pixels.
  bool segmentLent() const { return segment_.isShared(); }
  char *segmentPixels() const { return static_cast<char *>(shm_) + kPixelsAt; }
  QString grabThroughConnection(const QRect &area, quint32 *out);
  void releaseSegment();

  xcb_connection_t *c_ = nullptr;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  QRect rootRect_;
  xcb_atom_t compositorAtom_ = XCB_ATOM_NONE;
  xcb_shm_seg_t seg_ = 0;
  void *shm_ = nullptr;
  size_t shmSize_ = 0;
  // The last reply's buffer; reused once the receiver has let go of it, so
  // a warm capture writes into pages that are already mapped.
  ByteBuffer kept_;
  bool grabbedSinceRelease_ = false;
  // The whole segment as a buffer whose release unmaps it: every image of
  // a grab through the segment is a share of it, so its count says when no
  // image points there any more, whoever copied the bytes, and the last
  // share to go unmaps it. The grabber holds one share while the segment
  // is attached, and lets it go only while it holds the only one, or when
  // it goes itself (the server's side goes with the connection).
  // The room before and after the pixels is offered to the channel
  // (MessageRoom) at every grab that hands the segment out: the first reply
  // to carry the pixels is built around them, where the rest of a capture's
  // reply fits many times over.
  static constexpr size_t kPixelsAt = 4096, kRoomAfter = 4096;
  ByteBuffer segment_;
  // Between warm() on a worker and grabs on the UI thread.
  mutable std::mutex lock_;
};

}  // namespace frambo
