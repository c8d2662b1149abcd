// Host on a wlroots compositor: capture a 3840x2160 output to BGRA bytes
// through the screen copy, warm (the kept shared-memory buffer and image)
// and cold (both given back first). Runs against $WAYLAND_DISPLAY when
// FRAMBO_BENCH_USE_WAYLAND is set, else inside a headless sway of its own
// (tests/host_wayland/in_sway.sh); compare `grim -o HEADLESS-1 - >/dev/null`.
#include "host/platform/wlroots/wlr_screencopy_grabber.h"

#include <QByteArray>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <unistd.h>

namespace {

std::unique_ptr<frambo::WlrScreencopyGrabber> grabber;
frambo::HostDisplay output;

bool open(benchmark::State &state) {
  if (!grabber) {
    QString why;
    grabber = frambo::WlrScreencopyGrabber::open(&why);
    if (!grabber) {
      state.SkipWithError(why.toStdString().c_str());
      return false;
    }
    const auto outputs = grabber->outputs();
    if (outputs.isEmpty()) {
      state.SkipWithError("no output");
      return false;
    }
    output.name = outputs.first().name;
    output.geometry = outputs.first().logical;
  }
  return true;
}

bool grabOnce(benchmark::State &state) {
  const frambo::GrabResult r = grabber->grab(output);
  if (!r.image || r.image->width != 3840 || r.image->height != 2160) {
    state.SkipWithError(r.image ? "the output is not 3840x2160" : r.message.toStdString().c_str());
    return false;
  }
  benchmark::DoNotOptimize(r.image->bytes.constData());
  return true;
}

void BM_WaylandCaptureWarm(benchmark::State &state) {
  if (!open(state)) return;
  grabber->warm(QRect(0, 0, 3840, 2160));
  if (!grabOnce(state)) return;
  for (auto _ : state) {
    if (!grabOnce(state)) return;
  }
  state.SetBytesProcessed(state.iterations() * 3840LL * 2160 * 4);
}
BENCHMARK(BM_WaylandCaptureWarm)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WaylandCaptureCold(benchmark::State &state) {
  if (!open(state)) return;
  for (auto _ : state) {
    grabber->release();
    if (!grabOnce(state)) return;
  }
}
BENCHMARK(BM_WaylandCaptureCold)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariableIsEmpty("FRAMBO_BENCH_USE_WAYLAND") && qEnvironmentVariableIsEmpty("FRAMBO_TEST_SWAY")) {
    setenv("FRAMBO_SWAY_CONFIG", "output HEADLESS-1 resolution 3840x2160 position 0 0 scale 1\n", 1);
    setenv("WLR_HEADLESS_OUTPUTS", "1", 1);
    std::vector<char *> args{const_cast<char *>("bash"), const_cast<char *>(FRAMBO_SOURCE_DIR "/tests/host_wayland/in_sway.sh"),
                             argv[0]};
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("bash", args.data());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  grabber.reset();
  return 0;
}
