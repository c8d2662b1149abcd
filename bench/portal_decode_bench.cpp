// Host: from the desktop portal's answer to the frozen frame, the part that
// is ours: the portal's PNG of the whole desktop read, decoded and cropped
// to the display (budget: the overlay on screen within 100 ms of the
// answer). A realistic desktop written by Qt's PNG writer, opaque (RGB)
// and with alpha (RGBA, as GNOME writes its screenshots), at 1920x1080
// and 3840x2160; "Qt" is QImageReader followed by the crop, "direct" the
// decode into the kept frame.
#include "bench_main.h"
#include "host/platform/portal/portal_screenshot.h"
#include "realistic_desktop.h"

#include <QBuffer>
#include <QImageWriter>
#include <benchmark/benchmark.h>
#include <map>

namespace {

QByteArray desktopPng(int width, int height, bool alpha) {
  static std::map<std::tuple<int, int, bool>, QByteArray> made;
  QByteArray &png = made[{width, height, alpha}];
  if (png.isEmpty()) {
    QImage image = frambo::bench::makeRealisticDesktop(width, height)
                       .convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
  }
  return png;
}

frambo::HostDisplay display(int width, int height) {
  frambo::HostDisplay d;
  d.name = QStringLiteral("bench");
  d.geometry = QRect(0, 0, width, height);
  d.pixelRect = d.geometry;
  d.scale = 1;
  return d;
}

// Arguments: width, height, alpha.
void BM_PortalPictureQt(benchmark::State &state) {
  const int w = int(state.range(0)), h = int(state.range(1));
  const QByteArray png = desktopPng(w, h, state.range(2) != 0);
  for (auto _ : state) {
    QImage picture;
    picture.loadFromData(png, "png");
    QString why;
    auto part = frambo::displayPart(picture, QRect(0, 0, w, h), display(w, h), &why);
    if (!part) state.SkipWithError(qPrintable(why));
    benchmark::DoNotOptimize(part->bytes.constData());
  }
}

// `kept`: the frame's memory kept from the capture before, as the grabber
// keeps it; otherwise fresh memory each time, as for the first capture.
void decodeDirect(benchmark::State &state, bool kept) {
  const int w = int(state.range(0)), h = int(state.range(1));
  const QByteArray png = desktopPng(w, h, state.range(2) != 0);
  frambo::ByteBuffer frame;
  for (auto _ : state) {
    if (!kept) frame = frambo::ByteBuffer();
    QString why;
    auto part = frambo::displayPartOf(png, QRect(0, 0, w, h), display(w, h), &frame, &why);
    if (!part) state.SkipWithError(qPrintable(why));
    benchmark::DoNotOptimize(part->bytes.constData());
  }
}
void BM_PortalPictureDirectKept(benchmark::State &state) { decodeDirect(state, true); }
void BM_PortalPictureDirectFresh(benchmark::State &state) { decodeDirect(state, false); }

void sizes(benchmark::internal::Benchmark *b) {
  for (const auto &[w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
    for (int alpha : {0, 1}) b->Args({w, h, alpha});
  }
  b->ArgNames({"w", "h", "alpha"})->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_PortalPictureQt)->Apply(sizes);
BENCHMARK(BM_PortalPictureDirectKept)->Apply(sizes);
BENCHMARK(BM_PortalPictureDirectFresh)->Apply(sizes);

}  // namespace

int main(int argc, char **argv) { return frambo::bench::runBenchmarks(argc, argv); }
