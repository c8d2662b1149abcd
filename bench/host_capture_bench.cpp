// Host: capture a 5120x2880 display to BGRA bytes (budget: under 15 ms once
// warm). Runs against $DISPLAY when FRAMBO_BENCH_USE_DISPLAY is set, else
// starts its own Xvfb of that size.
#include "host/platform/x11/x11_shm_grabber.h"
#include "xvfb_display.h"

#include <QByteArray>
#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

void BM_CaptureDisplayToBgra(benchmark::State &state) {
  auto grabber = frambo::X11ShmGrabber::open();
  if (!grabber) {
    state.SkipWithError("no X server with MIT-SHM");
    return;
  }
  const QRect display(0, 0, 5120, 2880);
  // Warm: the kept segment and the reused reply buffer are in place.
  if (!grabber->prepare(display)) {
    state.SkipWithError("no shared-memory segment");
    return;
  }
  grabber->grabPixels(display);
  for (auto _ : state) {
    frambo::GrabResult r = grabber->grabPixels(display);
    if (!r.image || r.image->width != 5120 || r.image->height != 2880) {
      state.SkipWithError("grab failed");
      return;
    }
    benchmark::DoNotOptimize(r.image->bytes.constData());
  }
  state.SetBytesProcessed(state.iterations() * 5120LL * 2880 * 4);
}
BENCHMARK(BM_CaptureDisplayToBgra)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a capture after a pause pays: no segment and no reply buffer kept
// (the host gives both back once a capture ends), so the grab goes in
// strips over the connection into a fresh buffer.
void BM_CaptureDisplayCold(benchmark::State &state) {
  auto grabber = frambo::X11ShmGrabber::open();
  if (!grabber) {
    state.SkipWithError("no X server with MIT-SHM");
    return;
  }
  const QRect display(0, 0, 5120, 2880);
  for (auto _ : state) {
    grabber->release();
    frambo::GrabResult r = grabber->grabPixels(display);
    if (!r.image || r.image->width != 5120 || r.image->height != 2880) {
      state.SkipWithError("grab failed");
      return;
    }
    benchmark::DoNotOptimize(r.image->bytes.constData());
  }
}
BENCHMARK(BM_CaptureDisplayCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  frambo::bench::XvfbDisplay xvfb;
  if (qEnvironmentVariableIsEmpty("FRAMBO_BENCH_USE_DISPLAY") && !xvfb.start(5120, 2880)) {
    std::fprintf(stderr, "host_capture_bench: cannot start Xvfb\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
