/*
 * Checks that an annotation painted through the image cache looks the same as one stroked
 * directly, and that the cache keeps, reuses and refuses images when it should. The cache is
 * shared by the whole process, so a test clears it before counting its images. An annotation held
 * by a shared_ptr is the cached case and one held by a unique_ptr the direct one; painting equal
 * values of both with the same transform gives the two images to compare.
 */
#include "app/capture/annotation_painting.h"
#include "app/capture/annotation_painting_cache.h"
#include "app/annotations/annotations.h"
#include "tests/app/capture/painting_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <new>

using namespace frambo;
using frambo::testing::maxChannelDifference;
using frambo::testing::painted;

namespace {

// The opaque backdrop brings blending differences into the colour channels, where
// maxChannelDifference sees them. setTransform replaces the painter's matrix instead of adding to
// it, so t alone decides scale and offset.
QImage paintWith(const Annotation &a, const QTransform &t) {
  return painted(
      160, 160,
      [&](QPainter &p) {
        p.setTransform(t);
        paintAnnotation(p, a, PaintContext());
      },
      QColor(30, 120, 200));
}

// Holds factories rather than finished annotations, so that the test can start with a new identity
// for each transform and never meets an image kept for an earlier one.
struct Kind {
  const char *name;
  // Builds the same value twice: once shared (kept as an image), once owned
  // outright, which has no identity to key on and so is stroked directly.
  std::function<AnnotationPtr()> shared;
  std::function<std::unique_ptr<const Annotation>()> owned;
};

// The arguments are captured by value, so both factories stay usable after this returns, and a
// call builds a separate but equal annotation.
template <typename T, typename... Args>
Kind kind(const char *name, Args... args) {
  return {name, [=] { return std::make_shared<const T>(args...); },
          [=] { return std::make_unique<const T>(args...); }};
}

std::vector<Kind> kinds() {
  const auto style = [](Tool t) { return ToolStyle::defaultFor(t); };
  std::vector<Offset> points;
  // 60 points one unit apart, x from 10 to 69, on a sine that swings 15 above and below y = 40, so
  // the highlighter stroke bends both ways.
  for (int k = 0; k < 60; ++k) points.push_back(Offset(10 + k, 40 + 15 * std::sin(k / 6.0)));
  const PointList wave(points);
  return {
      kind<ArrowAnnotation>("dashed arrow", Offset(10, 10), Offset(60, 45),
                            style(Tool::arrow).copyWith({.line = LineStyle::dashed, .heads = ArrowHeads::both})),
      kind<LineAnnotation>("dotted line", Offset(5, 60), Offset(70, 8), style(Tool::line).copyWith({.line = LineStyle::dotted})),
      kind<PolylineAnnotation>("filled polyline", PointList{{10, 10}, {60, 20}, {30, 60}}, true,
                               style(Tool::polyline).copyWith({.fill = true, .opacity = 0.5})),
      kind<RectAnnotation>("filled rect", Rect::fromLTWH(8, 12, 50, 30),
                           style(Tool::rect).copyWith({.line = LineStyle::dashDot, .fill = true, .opacity = 0.4})),
      kind<EllipseAnnotation>("dashed ellipse", Rect::fromLTWH(5, 5, 60, 40), style(Tool::ellipse).copyWith({.line = LineStyle::dashed})),
      kind<MarkAnnotation>("boxed cross", Tool::cross, Rect::fromLTWH(10, 10, 40, 40), style(Tool::cross).copyWith({.box = true})),
      kind<MarkAnnotation>("check", Tool::check, Rect::fromLTWH(10, 10, 40, 30), style(Tool::check)),
      kind<MarkerAnnotation>("highlighter", wave, style(Tool::marker)),
  };
}

}  // namespace

TEST(CachedPainting, RepeatedPaintsMatchDirectStrokingAtEveryScaleAndOffset) {
  // Qt applies the left factor of a product first: the third transform moves by (3.3, 7.7) and
  // then scales by 1.5, which gives an offset of (4.95, 11.55), off the pixel grid.
  const QTransform transforms[] = {QTransform(), QTransform::fromScale(2, 2),
                                   QTransform::fromTranslate(3.3, 7.7) * QTransform::fromScale(1.5, 1.5),
                                   QTransform::fromTranslate(-0.25, 0.5)};
  for (const Kind &k : kinds()) {
    for (const QTransform &t : transforms) {
      SCOPED_TRACE(::testing::Message() << k.name << " at " << t.m11() << " +(" << t.dx() << ", " << t.dy() << ")");
      clearAnnotationPaintCaches();
      // The owned annotation is painted while the cache is still empty, so the count of 0 below
      // shows that direct stroking leaves no image behind.
      const auto owned = k.owned();
      const QImage direct = paintWith(*owned, t);
      EXPECT_EQ(cachedAnnotationImageCount(), 0u);
      const AnnotationPtr shared = k.shared();
      const QImage first = paintWith(*shared, t);
      EXPECT_EQ(cachedAnnotationImageCount(), 1u);
      const QImage again = paintWith(*shared, t);
      EXPECT_EQ(cachedAnnotationImageCount(), 1u);  // a hit, not a second image
      // Drawing a kept image back may round differently from stroking in place, so one step out of
      // 255 is tolerated in a channel.
      EXPECT_LE(maxChannelDifference(direct, first), 1);
      EXPECT_LE(maxChannelDifference(direct, again), 1);
    }
  }
}

TEST(CachedPainting, ScaleAndSubPixelOffsetAreKeptApartButWholePixelMovesShareAnImage) {
  clearAnnotationPaintCaches();
  const AnnotationPtr rect = std::make_shared<RectAnnotation>(Rect::fromLTWH(10, 10, 30, 20), ToolStyle::defaultFor(Tool::rect));
  paintWith(*rect, QTransform());
  // A move by (5, 9) has the same zero fraction as no move, so it adds no image. The later move by
  // 5.5 differs by half a pixel and the scale of 2 by size, which makes 1 + 1 + 1 = 3.
  paintWith(*rect, QTransform::fromTranslate(5, 9));
  EXPECT_EQ(cachedAnnotationImageCount(), 1u);
  paintWith(*rect, QTransform::fromTranslate(5.5, 9));
  paintWith(*rect, QTransform::fromScale(2, 2));
  EXPECT_EQ(cachedAnnotationImageCount(), 3u);
  // A whole-pixel move draws the kept image elsewhere, still equal to stroking.
  const auto owned = std::make_unique<RectAnnotation>(Rect::fromLTWH(10, 10, 30, 20), ToolStyle::defaultFor(Tool::rect));
  EXPECT_LE(maxChannelDifference(paintWith(*owned, QTransform::fromTranslate(5, 9)),
                                 paintWith(*rect, QTransform::fromTranslate(5, 9))),
            1);
}

TEST(CachedPainting, ANewValueAtAReusedAddressIsPaintedAfresh) {
  clearAnnotationPaintCaches();
  // Both values live in the same storage, so the second has the first's
  // address; only its identity tells it apart.
  alignas(RectAnnotation) static unsigned char storage[sizeof(RectAnnotation)];
  // Builds the value inside the static buffer. The deleter runs the destructor and nothing more,
  // because the buffer did not come from the heap and must not be freed.
  const auto place = [&](QRgb color) {
    auto *raw = new (storage) RectAnnotation(Rect::fromLTWH(10, 10, 40, 30),
                                             ToolStyle::defaultFor(Tool::rect).copyWith({.color = color, .fill = true, .opacity = 1.0}));
    return std::shared_ptr<const RectAnnotation>(raw, [](const RectAnnotation *p) { p->~RectAnnotation(); });
  };
  auto red = place(qRgb(255, 0, 0));
  const QImage first = paintWith(*red, QTransform());
  // (30, 25) is the middle of the 40 x 30 rectangle at (10, 10), so it shows the opaque fill
  // rather than the outline.
  EXPECT_EQ(qRed(first.pixel(30, 25)), 255);
  const Annotation *address = red.get();
  // The first value has to be destroyed before the second is built in its place, as the buffer
  // holds one object at a time.
  red.reset();

  auto green = place(qRgb(0, 255, 0));
  // Without an equal address the rest would not exercise the reuse, so the test stops here.
  ASSERT_EQ(green.get(), address);
  const QImage second = paintWith(*green, QTransform());
  EXPECT_EQ(qRgb(qRed(second.pixel(30, 25)), qGreen(second.pixel(30, 25)), 0), qRgb(0, 255, 0));
  const auto owned = std::make_unique<RectAnnotation>(
      Rect::fromLTWH(10, 10, 40, 30), ToolStyle::defaultFor(Tool::rect).copyWith({.color = qRgb(0, 255, 0), .fill = true, .opacity = 1.0}));
  EXPECT_LE(maxChannelDifference(second, paintWith(*owned, QTransform())), 1);
  green.reset();
}

TEST(CachedPainting, RotatedOrTranslucentCanvasesAreStrokedDirectly) {
  clearAnnotationPaintCaches();
  const AnnotationPtr line = std::make_shared<LineAnnotation>(Offset(20, 20), Offset(80, 60), ToolStyle::defaultFor(Tool::line));
  QTransform rotated;
  rotated.rotate(20);
  // Neither painting may leave an image: this one turns the matrix by 20 degrees, which is more
  // than a scale and an offset, and the next one has a painter opacity of 0.5.
  paintWith(*line, rotated);
  painted(100, 100, [&](QPainter &p) {
    p.setOpacity(0.5);
    paintAnnotation(p, *line, PaintContext());
  });
  EXPECT_EQ(cachedAnnotationImageCount(), 0u);
}

TEST(CachedPainting, BoundsPastAnyImageAreStrokedDirectlyWithoutOverflow) {
  clearAnnotationPaintCaches();
  // Built in code: stored widths this large are refused when read.
  const AnnotationPtr huge = std::make_shared<RectAnnotation>(
      Rect{20, 20, 80, 60}, ToolStyle::defaultFor(Tool::rect).copyWith({.width = 1e102}));
  // Starts as true, so that the check below passes only if paintCached itself reports false.
  bool cached = true;
  // paintCached is called directly because paintAnnotation does not show whether the cache was
  // used. The bounds come from a callback, and the empty drawing callback keeps this test from
  // stroking at such a width.
  painted(100, 100, [&](QPainter &p) { cached = paintCached(p, *huge, 0, [&] { return huge->bounds(); }, [](QPainter &) {}); });
  EXPECT_FALSE(cached);
  EXPECT_EQ(cachedAnnotationImageCount(), 0u);
}
