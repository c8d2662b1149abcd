#pragma once

#include "host/platform/kwin/kwin_screenshot2.h"
#include "host/screen_grabber.h"

#include <QByteArray>
#include <atomic>
#include <memory>
#include <mutex>

namespace frambo {

// Captures displays through KWin's ScreenShot2 D-Bus interface (KDE Plasma
// 5.27 on): CaptureScreen by the display's output name, at native
// resolution, the pointer left out. The pixels come over a pipe into a
// buffer that is kept across captures like the other grabbers' segments.
// When KWin refuses this program, the grab goes to `fallback` (the next
// grabber the session offers), or fails saying how to get KWin's consent.
class KWinScreenshotGrabber : public ScreenGrabber {
 public:
  KWinScreenshotGrabber(KWinScreenShot2 service, std::unique_ptr<ScreenGrabber> fallback);

  GrabResult grab(const HostDisplay &display) override;
  // Taken before the overlay maps, like the other Wayland grabber: only
  // version 5 hides the caller's windows from its screenshots.
  bool composited() const override { return false; }
  void release() override;
  void warm(const QRect &pixels) override;
  bool isWarm(const QRect &pixels) const override;

  // Whether KWin let this program take its last screenshot: none before
  // the first answer and after failures that said neither.
  std::optional<bool> authorized() const;
  // Asks KWin with a screenshot of one pixel whether it lets this program
  // take screenshots (KWin shows no prompt: its .desktop file decides), and
  // keeps the answer for authorized(); none when KWin said neither.
  std::optional<bool> askConsent();
  // What captures when KWin refuses; null where nothing does.
  ScreenGrabber *fallback() const { return fallback_.get(); }

 private:
  GrabResult refused(const HostDisplay &display, const KWinShot &shot);

  KWinScreenShot2 service_;
  std::unique_ptr<ScreenGrabber> fallback_;
  // KWin's bits land here; when their rows are packed 32-bit ones the
  // image is made in place and handed out from it.
  QByteArray kept_;
  bool refusalLogged_ = false;
  enum Consent { unknown, allowed, refusedConsent };
  std::atomic<int> consent_{unknown};
  // Between warm() on a worker and grabs on the UI thread.
  mutable std::mutex lock_;
};

}  // namespace frambo
