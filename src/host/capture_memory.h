#pragma once

#include "host/display.h"
#include "host/main_window.h"
#include "host/memory_pressure.h"
#include "host/screen_grabber.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <optional>

namespace frambo {

// Makes the allocator hand every buffer of 4 MiB and more (screen frames,
// their crops, PNG files) straight back to the system when it is freed.
// glibc otherwise raises its threshold to the largest buffer freed so far,
// and the worker threads' heaps keep a capture's worth of memory for good.
// Called once at start-up.
void keepLargeBuffersOutOfTheHeap();

// What the capture path keeps between captures, and when it gives it back:
// the frame-sized buffers (the grab segment and the overlay's back buffer,
// for the largest display), the reserved message buffers, the PNG encoder's
// and the heap's free pages. Runs on the UI thread, but for
// onMemoryPressure().
class CaptureMemory {
 public:
  static constexpr int kReleaseAfterMs = 1000;

  // Both must outlive this.
  CaptureMemory(DisplaySource *displays, ScreenGrabber *grabber) : displays_(displays), grabber_(grabber) {}

  // Held weakly: its overlay's buffers are kept and given back with the
  // grabber's, and nothing is given back while its overlay is up.
  void setWindow(MainWindow *window) { window_ = window; }

  // A capture has ended. Unless another one starts within kReleaseAfterMs:
  // the heap pages the capture freed and the spare buffers go, and, unless
  // they are kept warm, the grabber's and the window's buffers.
  void captureEnded();

  // From now on the capture path's frame-sized buffers stay in place
  // between captures, made a moment after this call and again whenever the
  // displays change, until `watch` reports memory pressure. Without a watch
  // they go a second after each capture, as before. The watch's callback
  // must call onMemoryPressure(). Called once, after the tray is up.
  void keepBuffersWarm(std::unique_ptr<MemoryPressureWatch> watch);
  // Safe on any thread: gives the buffers back on the UI thread, at once
  // or when the overlay is next left; the next capture maps them afresh.
  void onMemoryPressure();
  // Makes the buffers now (the grab segment on a pool thread).
  void warmUp();
  bool keepsBuffersWarm() const { return watch_ != nullptr; }

 private:
  void releaseEverything();
  std::optional<HostDisplay> largestDisplay() const;

  DisplaySource *displays_;
  ScreenGrabber *grabber_;
  QPointer<MainWindow> window_;
  std::unique_ptr<QTimer> releaseTimer_;
  // Lives on the UI thread: what the watch's thread hands over runs there.
  // Declared before the watch, whose thread it must outlive.
  QObject context_;
  std::unique_ptr<MemoryPressureWatch> watch_;
  bool pressured_ = false;
};

}  // namespace frambo
