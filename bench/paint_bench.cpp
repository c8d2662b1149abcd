// Repainting the overlay: 200 mixed annotations (20 masks of each look, 40
// texts) over a frozen 3840x2160 screen, one frame per iteration (budget:
// under 8 ms a frame after the first, which fills the caches of painted
// values).
#include "app/capture/annotation_painting.h"
#include "app/capture/annotations.h"
#include "app/capture/mask_painting.h"
#include "toolkit/paint/shadow.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace frambo;

QImage screenImage() {
  QImage image(3840, 2160, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < image.height(); ++y) {
    auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) row[x] = qRgb(x * 7 & 255, y * 3 & 255, (x ^ y) & 255);
  }
  return image;
}

PaintContext mosaics(const QImage &screen) {
  std::vector<PaintContext::Mosaic> out;
  for (const double b : {8.0, 16.0, 24.0, 32.0})
    out.push_back({screen.scaled(int(std::ceil(3840 / b)), int(std::ceil(2160 / b)), Qt::IgnoreAspectRatio,
                                 Qt::FastTransformation),
                   b});
  return PaintContext(std::move(out));
}

std::vector<AnnotationPtr> makeAnnotations() {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> x(0, 3500), y(0, 1900), len(40, 320);
  const QString words[] = {QStringLiteral("Look here"), QStringLiteral("This button does the wrong thing"),
                           QStringLiteral("Two\nlines"), QStringLiteral("Ein längerer Satz, der umbrochen wird")};
  const MaskLook looks[] = {MaskLook::straight, MaskLook::torn, MaskLook::mosaic};
  std::vector<AnnotationPtr> out;
  for (int i = 0; i < 60; ++i) {
    const Offset p{x(rng), y(rng)};
    const ToolStyle s = ToolStyle::defaultFor(Tool::mask)
                            .copyWith({.pixelBlock = 8.0 + 8 * (i % 4), .look = looks[i % 3],
                                       .caption = enumAt<MaskCaption>(i % 6)});
    out.push_back(std::make_shared<MaskAnnotation>(Rect::fromLTWH(p.dx, p.dy, len(rng) + 60, len(rng) / 2 + 30), s));
  }
  for (int i = 0; i < 40; ++i) {
    ToolStyle s = ToolStyle::defaultFor(Tool::text);
    if (i % 2) s = s.copyWith({.frame = TextFrame::bubble, .tail = enumAt<BubbleTail>(i % 9)});
    out.push_back(std::make_shared<TextAnnotation>(Offset(x(rng), y(rng)), words[i % 4],
                                                   i % 4 == 3 ? 200.0 : TextAnnotation::kNoWrap, s));
  }
  for (int i = 0; out.size() < 200; ++i) {
    const Offset p{x(rng), y(rng)};
    const Offset q = p + Offset(len(rng), len(rng));
    const LineStyle line = enumAt<LineStyle>(i % 4);
    switch (i % 9) {
      case 0: out.push_back(std::make_shared<ArrowAnnotation>(p, q, ToolStyle::defaultFor(Tool::arrow).copyWith({.line = line}))); break;
      case 1: out.push_back(std::make_shared<LineAnnotation>(p, q, ToolStyle::defaultFor(Tool::line).copyWith({.line = line}))); break;
      case 2: out.push_back(std::make_shared<RectAnnotation>(Rect::fromPoints(p, q), ToolStyle::defaultFor(Tool::rect).copyWith({.line = line, .fill = i % 2 == 0}))); break;
      case 3: out.push_back(std::make_shared<EllipseAnnotation>(Rect::fromPoints(p, q), ToolStyle::defaultFor(Tool::ellipse).copyWith({.line = line}))); break;
      case 4: out.push_back(std::make_shared<NumberAnnotation>(p, i, ToolStyle::defaultFor(Tool::number))); break;
      case 5: {
        auto m = std::make_shared<const MarkerAnnotation>(PointList(), ToolStyle::defaultFor(Tool::marker));
        for (int k = 0; k < 200; ++k) m = m->withPoint(p + Offset(k * 1.5, 20 * std::sin(k / 10.0)));
        out.push_back(m);
        break;
      }
      case 6:
        out.push_back(std::make_shared<PolylineAnnotation>(PointList{p, q, {p.dx, q.dy}, {q.dx + 30, p.dy}}, i % 2,
                                                           ToolStyle::defaultFor(Tool::polyline).copyWith({.line = line})));
        break;
      case 7: out.push_back(std::make_shared<MarkAnnotation>(Tool::cross, Rect::fromPoints(p, q), ToolStyle::defaultFor(Tool::cross).copyWith({.box = true}))); break;
      default: out.push_back(std::make_shared<MarkAnnotation>(Tool::check, Rect::fromPoints(p, q), ToolStyle::defaultFor(Tool::check))); break;
    }
  }
  return out;
}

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

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
