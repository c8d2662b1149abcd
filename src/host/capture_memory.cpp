#include "host/capture_memory.h"

#include "toolkit/channel/large_buffer.h"
#include "toolkit/core/debug_print.h"
#include "toolkit/png/encode_png.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThreadPool>
#include <malloc.h>

namespace frambo {

void keepLargeBuffersOutOfTheHeap() {
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  // Fixing the mmap threshold leaves the trim threshold where glibc's
  // dynamic rule last put it: twice the largest buffer freed before this
  // call, up to 64 MB. At that size no worker thread's heap ever shrinks, and
  // the encoder's strips stay resident after every save. glibc's default.
  mallopt(M_TRIM_THRESHOLD, 128 << 10);
}

void CaptureMemory::captureEnded() {
  // A capture right after this one finds its buffers in place (a fresh
  // 5K back buffer alone costs some 100 ms of page faults). A second
  // later the application logic has freed the frozen screen, and the heap
  // it leaves is handed back; the frame-sized buffers stay while memory is
  // plentiful, and are made again if pressure took them.
  if (!releaseTimer_) {
    releaseTimer_ = std::make_unique<QTimer>();
    releaseTimer_->setSingleShot(true);
    releaseTimer_->setInterval(kReleaseAfterMs);
    QObject::connect(releaseTimer_.get(), &QTimer::timeout, [this] {
      QPointer<MainWindow> w = window_;
      if (w && w->overlayActive()) return;
      if (!watch_ || pressured_) {
        releaseEverything();
        return;
      }
      grabber_->trim();
      dropReservedLargeBuffers();
      releasePngBuffers();
      malloc_trim(0);
      warmUp();
    });
  }
  releaseTimer_->start();
}

void CaptureMemory::releaseEverything() {
  QPointer<MainWindow> w = window_;
  grabber_->release();
  dropReservedLargeBuffers();
  if (w) w->releaseOverlayBuffers();
  releasePngBuffers();
  malloc_trim(0);
  if (pressured_) {
    pressured_ = false;
    debugPrint(QStringLiteral("[memory] pressure: capture buffers given back"));
  }
}

std::optional<HostDisplay> CaptureMemory::largestDisplay() const {
  std::optional<HostDisplay> largest;
  for (const HostDisplay &d : displays_->displays()) {
    const qint64 area = qint64(d.pixelRect.width()) * d.pixelRect.height();
    if (!largest || area > qint64(largest->pixelRect.width()) * largest->pixelRect.height()) largest = d;
  }
  return largest;
}

void CaptureMemory::warmUp() {
  QPointer<MainWindow> w = window_;
  if (!watch_ || pressured_ || (w && w->overlayActive())) return;
  const std::optional<HostDisplay> largest = largestDisplay();
  if (!largest) return;
  if (w) w->warmOverlayBuffers(largest->geometry.size());
  if (grabber_->isWarm(largest->pixelRect)) return;
  ScreenGrabber *grabber = grabber_;
  QThreadPool::globalInstance()->start([grabber, pixels = largest->pixelRect] { grabber->warm(pixels); });
}

void CaptureMemory::keepBuffersWarm(std::unique_ptr<MemoryPressureWatch> watch) {
  watch_ = std::move(watch);
  if (!watch_) return;
  // A display added, removed or resized: the buffers follow the largest.
  if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
    const auto follow = [this](QScreen *screen) {
      QObject::connect(screen, &QScreen::geometryChanged, &context_, [this] { warmUp(); });
    };
    for (QScreen *screen : QGuiApplication::screens()) follow(screen);
    QObject::connect(app, &QGuiApplication::screenAdded, &context_, [this, follow](QScreen *screen) {
      follow(screen);
      warmUp();
    });
    QObject::connect(app, &QGuiApplication::screenRemoved, &context_, [this] { warmUp(); });
  }
  // Start-up's own work goes first.
  QTimer::singleShot(kReleaseAfterMs, &context_, [this] { warmUp(); });
}

void CaptureMemory::onMemoryPressure() {
  QMetaObject::invokeMethod(&context_, [this] {
    if (pressured_ || !watch_) return;
    pressured_ = true;
    QPointer<MainWindow> w = window_;
    // While a capture runs its buffers are in use: they go once it ends.
    if (!(w && w->overlayActive())) releaseEverything();
  }, Qt::QueuedConnection);
}

}  // namespace frambo
