#pragma once

#include "host/display.h"
#include "toolkit/channel/byte_buffer.h"

#include <QByteArray>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace frambo {

// A display's pixels: 32-bit BGRA premultiplied in memory order, top row
// first, rows packed (width x 4 bytes), so exactly width x height x 4 bytes.
struct GrabbedImage {
  int width = 0;
  int height = 0;
  // May share memory the grabber keeps for the next grab: it writes no
  // grab there while any copy of this buffer (or a share of it) is alive.
  // Its view() lives no longer than the buffer.
  ByteBuffer bytes;
};

// An image, or the text that says why there is none.
struct GrabResult {
  std::optional<GrabbedImage> image;
  QString message;
  // Without an image: the capture channel's error code for why, where it
  // is more than "capture_failed" ("no_permission": the desktop refused
  // the program; "no_answer": the desktop's question got no answer).
  QString code;
};

class ScreenGrabber {
 public:
  virtual ~ScreenGrabber() = default;
  // Runs on the UI thread.
  virtual GrabResult grab(const HostDisplay &display) = 0;
  // Whether a grab waits for the desktop (which may ask the user first):
  // such a grabber is used through grabLater, so that the UI thread goes
  // on meanwhile.
  virtual bool answersLater() const { return false; }
  // The grab, answered through `done` on the UI thread, once: at once by
  // default, later where answersLater().
  virtual void grabLater(const HostDisplay &display, std::function<void(GrabResult)> done) { done(grab(display)); }
  // A compositing manager draws the screen, so a translucent window shows
  // the live screen through it.
  virtual bool composited() const = 0;
  // Gives back the memory that grabs keep for the next one; called when a
  // capture ends. The next grab allocates afresh.
  virtual void release() {}
  // Makes and maps the memory that grabs of up to `pixels` use, so that
  // the next one touches no fresh page; kept until release(). Slow: call it
  // off the UI thread (it is safe on any thread).
  virtual void warm(const QRect &pixels) { Q_UNUSED(pixels); }
  // Whether warm() memory for `pixels` is in place.
  virtual bool isWarm(const QRect &pixels) const {
    Q_UNUSED(pixels);
    return false;
  }
  // Gives back what grabs left beside the warm memory.
  virtual void trim() {}
  // The pixel size of the named output as the compositor draws it, upright;
  // none where the grabber does not know it before a grab.
  virtual std::optional<QSize> outputPixels(const QString &name) {
    Q_UNUSED(name);
    return std::nullopt;
  }
};

// Qt's grab of a screen, converted to the BGRA layout. Slow (it copies the
// screen several times), but works on every platform.
class QtScreenGrabber : public ScreenGrabber {
 public:
  GrabResult grab(const HostDisplay &display) override;
  bool composited() const override { return false; }
};

}  // namespace frambo
