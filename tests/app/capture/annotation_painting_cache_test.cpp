#include "app/capture/annotation_painting.h"
#include "app/capture/annotation_painting_cache.h"
#include "app/annotations/annotations.h"
#include "app/capture/mask_painting.h"
#include "tests/app/capture/painting_test_support.h"
#include "toolkit/paint/shadow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <type_traits>

using namespace frambo;
using frambo::testing::maxChannelDifference;
using frambo::testing::painted;

namespace {

// A copy owned outright: it has no shared identity to key on, so it is
// always painted directly.
std::unique_ptr<const Annotation> unshared(const Annotation &a) {
  return visitAnnotation(a, [](const auto &value) -> std::unique_ptr<const Annotation> {
    return std::make_unique<std::decay_t<decltype(value)>>(value);
  });
}

// A screen whose every block looks different, reduced per block size.
PaintContext mosaicsOf(int seed) {
  QImage screen(256, 256, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) screen.setPixel(x, y, qRgb((x * 3 + seed) & 255, (y * 5 + seed) & 255, (x ^ y) & 255));
  std::vector<PaintContext::Mosaic> out;
  for (const double b : {8.0, 16.0, 24.0, 32.0})
    out.push_back({screen.scaled(int(256 / b), int(256 / b), Qt::IgnoreAspectRatio, Qt::FastTransformation), b});
  return PaintContext(std::move(out));
}

// Every kind, with what reaches past a value's own bounds: a stamp wider
// than its short mask and tilted out of it, a torn edge with its shadow, a
// mosaic off the block grid, a bubble's tail, a text shadow, a word longer
// than its wrap width, italics, a badge whose digits overflow the disc.
std::vector<AnnotationPtr> mixedScene() {
  const auto style = [](Tool t) { return ToolStyle::defaultFor(t); };
  const ToolStyle mask = style(Tool::mask);
  std::vector<Offset> wave;
  for (int k = 0; k < 40; ++k) wave.push_back(Offset(120 + k, 150 + 8 * std::sin(k / 5.0)));
  return {
      std::make_shared<MaskAnnotation>(Rect::fromLTWH(6.3, 5.6, 90, 26),
                                       mask.copyWith({.look = MaskLook::straight, .caption = MaskCaption::topSecret})),
      std::make_shared<MaskAnnotation>(Rect::fromLTWH(10.5, 190.5, 180, 17),
                                       mask.copyWith({.look = MaskLook::straight, .caption = MaskCaption::confidential})),
      std::make_shared<MaskAnnotation>(Rect::fromLTWH(105.5, 8.25, 80, 50),
                                       mask.copyWith({.look = MaskLook::torn, .caption = MaskCaption::classified,
                                                      .ink = StampInk::blue})),
      std::make_shared<MaskAnnotation>(Rect::fromLTWH(13.7, 44.2, 70.6, 45.1),
                                       mask.copyWith({.pixelBlock = 12, .look = MaskLook::mosaic,
                                                      .caption = MaskCaption::redacted, .ink = StampInk::black})),
      std::make_shared<MaskAnnotation>(Rect::fromLTWH(150, 70, 40, 30),
                                       mask.copyWith({.pixelBlock = 30, .look = MaskLook::mosaic, .caption = MaskCaption::none})),
      std::make_shared<TextAnnotation>(Offset(10.4, 100.6), QStringLiteral("Shadowed"), TextAnnotation::kNoWrap,
                                       style(Tool::text).copyWith({.italic = true})),
      std::make_shared<TextAnnotation>(Offset(100, 100), QStringLiteral("Unbreakable wordlongerthanitswrap"), 60.0,
                                       style(Tool::text).copyWith({.frame = TextFrame::bubble, .tail = BubbleTail::bottomLeft})),
      std::make_shared<NumberAnnotation>(Offset(30.5, 150.5), 12345, style(Tool::number)),
      std::make_shared<NumberAnnotation>(Offset(70, 150), 7, style(Tool::number)),
      std::make_shared<ArrowAnnotation>(Offset(5, 180), Offset(90, 160),
                                        style(Tool::arrow).copyWith({.line = LineStyle::dashed, .heads = ArrowHeads::both})),
      std::make_shared<EllipseAnnotation>(Rect::fromLTWH(150, 20, 40, 30),
                                          style(Tool::ellipse).copyWith({.fill = true, .opacity = 0.5})),
      std::make_shared<MarkerAnnotation>(PointList(wave), style(Tool::marker)),
  };
}

QImage paintScene(const std::vector<const Annotation *> &scene, const QTransform &t, const PaintContext &context) {
  const double s = t.m11();
  return painted(
      int(std::ceil(205 * s)), int(std::ceil(220 * s)),
      [&](QPainter &p) {
        p.setTransform(t);
        for (const Annotation *a : scene) paintAnnotation(p, *a, context);
      },
      QColor(30, 120, 200));
}

void clearEveryPaintCache() {
  clearAnnotationPaintCaches();
  clearMaskPaintCaches();
  clearShadowCache();
}

}  // namespace

TEST(AnnotationImageCache, MixedSceneMatchesDirectPaintingAtEveryScaleAndOffset) {
  const PaintContext context = mosaicsOf(0);
  const auto scene = mixedScene();
  std::vector<std::unique_ptr<const Annotation>> owned;
  std::vector<const Annotation *> cached, direct;
  for (const AnnotationPtr &a : scene) {
    owned.push_back(unshared(*a));
    cached.push_back(a.get());
    direct.push_back(owned.back().get());
  }
  const QTransform transforms[] = {QTransform(), QTransform::fromScale(2, 2),
                                   QTransform::fromTranslate(3.3, 7.7) * QTransform::fromScale(1.5, 1.5),
                                   QTransform::fromTranslate(-0.25, 0.5), QTransform::fromTranslate(-3, 2)};
  for (const QTransform &t : transforms) {
    SCOPED_TRACE(::testing::Message() << "scale " << t.m11() << " +(" << t.dx() << ", " << t.dy() << ")");
    clearEveryPaintCache();
    const QImage expected = paintScene(direct, t, context);
    EXPECT_EQ(cachedAnnotationImageCount(), 0u);
    // Fresh caches, then kept images only.
    clearEveryPaintCache();
    const QImage first = paintScene(cached, t, context);
    EXPECT_EQ(cachedAnnotationImageCount(), scene.size());
    const QImage again = paintScene(cached, t, context);
    EXPECT_EQ(cachedAnnotationImageCount(), scene.size());
    // The kept image is rasterised at the same sub-pixel offset, but from
    // coordinates that differ from the direct ones by the rounding error of
    // the whole-pixel shift, which can move an antialiased edge pixel by 2.
    EXPECT_LE(maxChannelDifference(expected, first), 2);
    EXPECT_LE(maxChannelDifference(expected, again), 2);
  }
}

TEST(AnnotationImageCache, MosaicMaskShowsTheScreenItIsPaintedOver) {
  clearEveryPaintCache();
  const auto mask = std::make_shared<MaskAnnotation>(
      Rect::fromLTWH(20.5, 20, 60, 40), ToolStyle::defaultFor(Tool::mask).copyWith({.look = MaskLook::mosaic}));
  const auto owned = unshared(*mask);
  const PaintContext first = mosaicsOf(0), second = mosaicsOf(90);
  const auto paint = [](const Annotation &a, const PaintContext &c) {
    return paintScene({&a}, QTransform(), c);
  };
  const QImage before = paint(*mask, first);
  EXPECT_LE(maxChannelDifference(before, paint(*owned, first)), 1);
  // A new frozen screen under the same value: its blocks, not the kept ones.
  const QImage after = paint(*mask, second);
  EXPECT_GT(maxChannelDifference(before, after), 40);
  EXPECT_LE(maxChannelDifference(after, paint(*owned, second)), 1);
  // Without mosaics only the stamp shows.
  EXPECT_LE(maxChannelDifference(paint(*mask, PaintContext()), paint(*owned, PaintContext())), 1);
  EXPECT_EQ(cachedAnnotationImageCount(), 3u);
}

TEST(AnnotationImageCache, CanvasStateIsLeftAsFound) {
  clearEveryPaintCache();
  const auto text = std::make_shared<TextAnnotation>(Offset(5, 5), QStringLiteral("Kept"), TextAnnotation::kNoWrap,
                                                     ToolStyle::defaultFor(Tool::text));
  painted(80, 40, [&](QPainter &p) {
    const QTransform t = QTransform::fromTranslate(1.5, 2) * QTransform::fromScale(1.25, 1.25);
    p.setTransform(t);
    p.setCompositionMode(QPainter::CompositionMode_Multiply);
    for (int i = 0; i < 2; ++i) {  // a miss, then a hit
      paintAnnotation(p, *text, PaintContext());
      EXPECT_EQ(p.worldTransform(), t);
      EXPECT_EQ(p.compositionMode(), QPainter::CompositionMode_Multiply);
    }
  });
  EXPECT_EQ(cachedAnnotationImageCount(), 1u);
}
