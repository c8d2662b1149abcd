// Repainting the overlay: 200 mixed annotations (20 masks of each look, 40
// texts) over a frozen 3840x2160 screen, one frame per iteration (budget:
// under 8 ms a frame after the first, which fills the caches of painted
// values).
#include "app/capture/annotation_painting.h"
#include "app/annotations/annotations.h"
#include "app/capture/mask_painting.h"
#include "toolkit/paint/shadow.h"
#include "bench_main.h"
#include "bench_scene.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

using namespace frambo;
using bench::makeAnnotations;
using bench::mosaics;
using bench::screenImage;

void paintFrame(QImage &frame, const QImage &screen, const std::vector<AnnotationPtr> &annotations,
                const PaintContext &context) {
  QPainter p(&frame);
  p.drawImage(0, 0, screen);
  for (const AnnotationPtr &a : annotations) paintAnnotation(p, *a, context);
}

// Apart from the repeated frames, so that a profiler can tell them apart
// (valgrind --tool=callgrind --toggle-collect='*paintRepeatedFrame*').
[[gnu::noinline]] void paintRepeatedFrame(QImage &frame, const QImage &screen,
                                          const std::vector<AnnotationPtr> &annotations, const PaintContext &context) {
  paintFrame(frame, screen, annotations, context);
}

void BM_PaintOverlayFrame(benchmark::State &state) {
  const QImage screen = screenImage();
  const PaintContext context = mosaics(screen);
  const auto annotations = makeAnnotations();
  QImage frame(3840, 2160, QImage::Format_ARGB32_Premultiplied);
  paintFrame(frame, screen, annotations, context);  // the first frame fills the caches
  for (auto _ : state) {
    paintRepeatedFrame(frame, screen, annotations, context);
    benchmark::DoNotOptimize(frame.constBits());
  }
}
BENCHMARK(BM_PaintOverlayFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frame with every kept image (annotations, stamps, shadows,
// labels) dropped before each one: what a frame costs when every value is
// new to it, as the first frame of a capture is.
void BM_PaintOverlayFrameAfterClearingCaches(benchmark::State &state) {
  const QImage screen = screenImage();
  const PaintContext context = mosaics(screen);
  const auto annotations = makeAnnotations();
  QImage frame(3840, 2160, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    clearAnnotationPaintCaches();
    clearMaskPaintCaches();
    clearShadowCache();
    paintFrame(frame, screen, annotations, context);
    benchmark::DoNotOptimize(frame.constBits());
  }
}
BENCHMARK(BM_PaintOverlayFrameAfterClearingCaches)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frozen screen alone: the part of a frame that no annotation adds.
void BM_PaintFrozenScreenOnly(benchmark::State &state) {
  const QImage screen = screenImage();
  QImage frame(3840, 2160, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    paintFrame(frame, screen, {}, PaintContext());
    benchmark::DoNotOptimize(frame.constBits());
  }
}
BENCHMARK(BM_PaintFrozenScreenOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) { return frambo::bench::runBenchmarks(argc, argv); }
