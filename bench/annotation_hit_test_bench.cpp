// Picking on a pointer move: hit-test 500 mixed annotations, a third of them
// texts (budget: under 0.5 ms per pointer position). Each position runs both
// picking passes over every annotation, as a pointer over empty screen does.
#include "app/annotations/annotations.h"
#include "bench_main.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace frambo;

// Builds 500 annotations from a fixed seed, so two runs on one build measure the same scene. Each
// round adds exactly one annotation, so i runs from 0 to 499 and 167 of them, the multiples of 3,
// are texts. The kind of the others follows from i % 7, not from the random numbers, which set
// only positions and sizes.
std::vector<AnnotationPtr> makeAnnotations() {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> x(0, 3800), y(0, 2100), len(20, 300);
  const QString words[] = {QStringLiteral("Look here"), QStringLiteral("This button does the wrong thing"),
                           QStringLiteral("Two\nlines"), QStringLiteral("Ein längerer Satz, der umbrochen wird")};
  std::vector<AnnotationPtr> out;
  for (int i = 0; out.size() < 500; ++i) {
    const Offset p{x(rng), y(rng)};
    const Offset q = p + Offset(len(rng), len(rng));
    if (i % 3 == 0) {
      ToolStyle s = ToolStyle::defaultFor(Tool::text);
      // Odd texts get a bubble. As i is odd here, 1 + i % 8 gives only the even tail values: i = 3
      // gives 4, i = 9 gives 2, i = 15 gives 8 and i = 21 gives 6.
      if (i % 2) s = s.copyWith({.frame = TextFrame::bubble, .tail = enumAt<BubbleTail>(1 + i % 8)});
      // Only the long sentence, words[3], gets the wrap width of 200; the other three texts are
      // laid out without one.
      out.push_back(std::make_shared<TextAnnotation>(p, words[i % 4], i % 4 == 3 ? 200.0 : TextAnnotation::kNoWrap, s));
      continue;
    }
    switch (i % 7) {
      case 0: out.push_back(std::make_shared<ArrowAnnotation>(p, q, ToolStyle::defaultFor(Tool::arrow))); break;
      case 1: out.push_back(std::make_shared<RectAnnotation>(Rect::fromPoints(p, q), ToolStyle::defaultFor(Tool::rect))); break;
      case 2: out.push_back(std::make_shared<EllipseAnnotation>(Rect::fromPoints(p, q), ToolStyle::defaultFor(Tool::ellipse))); break;
      case 3: out.push_back(std::make_shared<NumberAnnotation>(p, i, ToolStyle::defaultFor(Tool::number))); break;
      case 4: {
        auto m = std::make_shared<const MarkerAnnotation>(PointList(), ToolStyle::defaultFor(Tool::marker));
        // withPoint returns a new annotation and leaves the old one as it was, so the result has
        // to be assigned back. The 200 points form a wave 298.5 wide that swings up to 20 either
        // way.
        for (int k = 0; k < 200; ++k) m = m->withPoint(p + Offset(k * 1.5, 20 * std::sin(k / 10.0)));
        out.push_back(m);
        break;
      }
      case 5:
        // The points run down the diagonal, back along the lower edge and up to the right, so the
        // third segment crosses the first.
        out.push_back(std::make_shared<PolylineAnnotation>(PointList{p, q, {p.dx, q.dy}, {q.dx + 30, p.dy}}, true,
                                                           ToolStyle::defaultFor(Tool::polyline)));
        break;
      default: out.push_back(std::make_shared<MarkAnnotation>(Tool::check, Rect::fromPoints(p, q), ToolStyle::defaultFor(Tool::check))); break;
    }
  }
  return out;
}

void BM_HitTest500(benchmark::State &state) {
  const auto annotations = makeAnnotations();
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> x(0, 3840), y(0, 2160);
  std::vector<Offset> pointer(256);
  // The pointer positions are drawn before the timed loop, so the cost of the random numbers stays
  // out of the result. The loop reuses these 256 in turn.
  for (Offset &p : pointer) p = {x(rng), y(rng)};
  std::size_t n = 0;
  int hits = 0;
  for (auto _ : state) {
    const Offset p = pointer[n++ % pointer.size()];
    // Goes from the last annotation added to the first and doesn't stop at a hit, so one iteration
    // costs 1000 tests wherever the pointer is.
    for (auto it = annotations.rbegin(); it != annotations.rend(); ++it) hits += (*it)->hitTest(p);
    for (auto it = annotations.rbegin(); it != annotations.rend(); ++it) hits += (*it)->hitTestInside(p);
    benchmark::DoNotOptimize(hits);
  }
}
// One iteration is one pointer position, so the 0.5 ms budget reads as 500 in this unit.
BENCHMARK(BM_HitTest500)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) { return frambo::bench::runBenchmarks(argc, argv); }
