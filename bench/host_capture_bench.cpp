// Host: capture a 5120x2880 display to BGRA bytes (budget: under 15 ms once
// warm). Runs against $DISPLAY when FRAMBO_BENCH_USE_DISPLAY is set, else
// starts its own Xvfb of that size.
#include "host/platform/x11_shm_grabber.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryFile>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <unistd.h>

namespace {

QProcess *xvfb = nullptr;

bool startXvfb() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  xvfb = new QProcess;
  xvfb->setProgram(QStringLiteral("Xvfb"));
  xvfb->setArguments({QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-screen"),
                      QStringLiteral("0"), QStringLiteral("5120x2880x24"), QStringLiteral("-nolisten"),
                      QStringLiteral("tcp")});
  xvfb->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  xvfb->setChildProcessModifier([fd = fds[0]] { ::close(fd); });
  xvfb->start();
  ::close(fds[1]);
  char buf[32] = {};
  const ssize_t n = ::read(fds[0], buf, sizeof buf - 1);
  ::close(fds[0]);
  if (n <= 0) return false;
  QByteArray display = ":" + QByteArray(buf, static_cast<int>(n)).trimmed();
  qputenv("DISPLAY", display);
  return true;
}

void BM_CaptureDisplayToBgra(benchmark::State &state) {
  auto grabber = frambo::X11ShmGrabber::open();
  if (!grabber) {
    state.SkipWithError("no X server with MIT-SHM");
    return;
  }
  const QRect display(0, 0, 5120, 2880);
  // Warm: the kept segment and the reused reply buffer are in place.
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

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  if (qEnvironmentVariableIsEmpty("FRAMBO_BENCH_USE_DISPLAY") && !startXvfb()) {
    std::fprintf(stderr, "host_capture_bench: cannot start Xvfb\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (xvfb != nullptr) {
    xvfb->terminate();
    xvfb->waitForFinished(3000);
  }
  return 0;
}
