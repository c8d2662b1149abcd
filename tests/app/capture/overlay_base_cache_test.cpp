/*
 * Paints the same overlay scene with an OverlayBaseCache and with a null cache and demands
 * identical pixels, while builds() and bytes() tell whether the base was reused, rebuilt or not
 * made at all. A Fixture holds the scene and its presentation; the tests change it between frames
 * and keep one cache alive across them, so the order of the frames matters. Further tests vary the
 * canvas instead of the scene: its size, transform, blending, clip, pixel format, and a widget in
 * place of an image.
 */
#include "app/annotations/annotations.h"
#include "app/capture/overlay/overlay_base_cache.h"
#include "app/capture/overlay/overlay_painter.h"
#include "app/capture/overlay/panel_theme.h"

#include <QPaintEngine>
#include <QPainter>
#include <QWidget>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace frambo;

namespace {

// A busy frozen image, so a misplaced or rescaled blit shows.
QImage pattern(int w, int h, int seed = 0) {
  // Red steps by 37 from column to column, so a shift by one pixel changes the colours. The seed
  // moves only red, which gives another image of the same size, and qRgb makes each pixel opaque.
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb((x * 37 + seed) & 255, (y * 11) & 255, (x ^ y) & 255));
  return image;
}

// A 120 x 100 point display at `scale` with a crop on fractional points
// and three annotations, one close to the crop's left edge.
struct Fixture {
  // Device pixels per point. The scene's rectangles and offsets are in points, the frozen image is
  // in device pixels.
  double scale;
  OverlayScene scene;
  OverlayPresentation presentation;
  // A member of its own, so that a test can select the very object that sits at index 0 of the
  // annotations.
  AnnotationPtr nearEdge = std::make_shared<RectAnnotation>(Rect{8, 30, 40, 60}, ToolStyle::defaultFor(Tool::rect));

  explicit Fixture(double s) : scale(s) {
    scene.source = this;
    scene.target = ScreenTarget{s, 1, Size(120, 100), std::nullopt};
    scene.frozen = pattern(int(120 * s), int(100 * s));
    scene.frozenSize = Size(120, 100);
    // At scale 1 and at scale 2 these edges fall inside a device pixel (10.3 becomes 20.6), so the
    // pixels along the crop are only partly covered. That is the hard case for a base joined with
    // decorations painted later.
    setCrop(Rect{10.3, 8.6, 100.7, 90.2});
    // Blocks of 8 points over 120 x 100: 15 across, and 12.5 rounded up to 13 down.
    QImage mosaic = pattern(15, 13, 5);
    scene.paintContext = PaintContext({{mosaic, 8}});
    scene.annotations = {
        nearEdge,
        std::make_shared<ArrowAnnotation>(Offset{30, 20}, Offset{95, 85}, ToolStyle::defaultFor(Tool::arrow)),
        std::make_shared<MaskAnnotation>(Rect{60, 10, 110, 40}, ToolStyle::defaultFor(Tool::mask)),
    };
    presentation.cursor = Offset{50, 40};
    presentation.pointer = presentation.cursor;
  }

  // Keeps the rectangle and the flag in step: a crop with a side under 2 is still stored but does
  // not count as a selection.
  void setCrop(Rect crop) {
    scene.selection = crop;
    scene.hasSelection = crop.width() >= 2 && crop.height() >= 2;
  }

  // One frame on a device of the display's pixels, over what `under` holds.
  QImage frame(OverlayBaseCache *cache, const QImage &under = {}, std::optional<QRect> clip = {}) const {
    // The copy leaves the caller's frame untouched, so that one last frame can serve as the ground
    // for both the cached and the uncached repaint.
    QImage image = under.isNull() ? QImage(int(120 * scale), int(100 * scale), QImage::Format_ARGB32_Premultiplied)
                                  : under.copy();
    if (under.isNull()) image.fill(Qt::transparent);
    // Must come before the painter is made, which takes the ratio over when it begins. From then
    // on the painter works in points, and so does the clip.
    image.setDevicePixelRatio(scale);
    QPainter p(&image);
    if (clip) p.setClipRect(*clip);
    OverlayPainter(scene, presentation, PanelTheme::dark(), {}, cache).paint(p, Size(120, 100));
    p.end();
    return image;
  }
};

// Where two frames differ, for a readable failure.
std::string firstDifference(const QImage &a, const QImage &b) {
  // Compared first, because reading a pixel outside the smaller image would be invalid. An empty
  // result means equal; otherwise it names the topmost differing row in device pixels.
  if (a.size() != b.size()) return "sizes differ";
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y))
        return "at " + std::to_string(x) + ", " + std::to_string(y);
  return {};
}

class OverlayBaseCacheTest : public ::testing::TestWithParam<double> {};

TEST_P(OverlayBaseCacheTest, FramesMatchTheUncachedPainterAndRebuildOnlyWhenTheBaseChanges) {
  Fixture f(GetParam());
  OverlayBaseCache cache;
  struct Step {
    const char *name;
    std::function<void(Fixture &)> change;
    // Whether this change must cost exactly one more build.
    bool rebuilds;
  };
  const AnnotationPtr draft =
      std::make_shared<RectAnnotation>(Rect{4, 70, 50, 96}, ToolStyle::defaultFor(Tool::rect));  // over the edge
  // The steps build on each other: each changes the fixture as the step before left it. Moving or
  // removing one changes what the later ones test.
  const Step steps[] = {
      {"first frame", [](Fixture &) {}, true},
      {"pointer moved", [](Fixture &x) { x.presentation.cursor = x.presentation.pointer = Offset{97.4, 88.2}; }, false},
      {"crosshair gone", [](Fixture &x) { x.presentation.cursor.reset(); }, false},
      {"draft across the crop edge", [&](Fixture &x) { x.scene.draft = draft; }, false},
      {"selected near the edge",
       [](Fixture &x) {
         // Clears the previous step's draft, so that the selection is the only decoration across
         // the edge.
         x.scene.draft = nullptr;
         x.scene.selectedIndices = {0};
         x.scene.selected = x.nearEdge;
       },
       false},
      {"two selected", [](Fixture &x) { x.scene.selectedIndices = {0, 1}; }, false},
      {"marquee across the edge",
       [](Fixture &x) {
         x.scene.selectedIndices.clear();
         x.scene.selected = nullptr;
         x.presentation.marquee = Rect{2, 2, 60, 50};
       },
       false},
      {"annotation added",
       [](Fixture &x) {
         // Dropping the marquee is not what forces the rebuild, since drafts, selections and
         // marquees are painted over the base. The new annotation is.
         x.presentation.marquee.reset();
         x.scene.annotations.push_back(
             std::make_shared<EllipseAnnotation>(Rect{40, 40, 90, 80}, ToolStyle::defaultFor(Tool::ellipse)));
       },
       true},
      {"annotation replaced in place",
       [](Fixture &x) {
         // The number of annotations stays the same, so a cache that compared only the count would
         // show the old arrow.
         x.scene.annotations[1] =
             std::make_shared<ArrowAnnotation>(Offset{90, 20}, Offset{20, 85}, ToolStyle::defaultFor(Tool::arrow));
       },
       true},
      {"edited in place", [](Fixture &x) { x.presentation.editingIndex = 0; }, true},
      {"crop moved", [](Fixture &x) { x.setCrop(Rect{0, 0, 120, 100}); }, true},
      {"draft along the display edge",
       [&](Fixture &x) {
         // Annotation 0 returns to the base once it is no longer edited, and this causes the
         // rebuild; a new draft alone would not.
         x.presentation.editingIndex.reset();
         x.scene.draft = std::make_shared<RectAnnotation>(Rect{1, 1, 119, 99}, ToolStyle::defaultFor(Tool::rect));
       },
       true},
      {"mosaic mask",
       [](Fixture &x) {
         // Rectangle, tool and position in the list stay the same; only the look differs.
         x.scene.annotations[2] = std::make_shared<MaskAnnotation>(
             Rect{60, 10, 110, 40}, ToolStyle::defaultFor(Tool::mask).copyWith({.look = MaskLook::mosaic}));
       },
       true},
      {"same mosaic image under another block size",
       [](Fixture &x) { x.scene.paintContext = PaintContext({{x.scene.paintContext->mosaics()[0].image, 16}}); },
       true},
      {"new frozen image", [](Fixture &x) { x.scene.frozen = pattern(x.scene.frozen.width(), x.scene.frozen.height(), 9); }, true},
      {"first mosaic gone", [](Fixture &x) { x.scene.paintContext.reset(); }, true},
      {"no crop", [](Fixture &x) { x.scene.selection.reset(); x.scene.hasSelection = false; }, true},
  };
  // The expected running total: 1 after the first frame, still 1 through the six decoration steps,
  // 2 once an annotation is added.
  int builds = 0;
  for (const Step &step : steps) {
    SCOPED_TRACE(step.name);
    step.change(f);
    const QImage expected = f.frame(nullptr);
    const QImage cached = f.frame(&cache);
    EXPECT_EQ(firstDifference(cached, expected), "");
    builds += step.rebuilds ? 1 : 0;
    // Equality catches both mistakes: a needless rebuild, which the pixels would not reveal, and a
    // missed one.
    EXPECT_EQ(cache.builds(), builds);
    // Held: one base of the device's pixels and the strips along the crop edge.
    const qsizetype one = qsizetype(expected.width()) * expected.height() * 4;
    // At scale 2 one base is 240 * 200 * 4 = 192000 bytes. Staying under twice that shows that an
    // outdated base is not kept beside the new one.
    EXPECT_GE(cache.bytes(), one);
    EXPECT_LT(cache.bytes(), 2 * one);
  }
}

TEST_P(OverlayBaseCacheTest, ClippedRepaintOverTheLastFrameMatches) {
  Fixture f(GetParam());
  f.scene.draft = std::make_shared<RectAnnotation>(Rect{4, 70, 50, 96}, ToolStyle::defaultFor(Tool::rect));
  OverlayBaseCache cache;
  const QImage last = f.frame(&cache);
  f.presentation.cursor = Offset{20, 80};
  // Holds the new cursor at (20, 80) but not the old one at (50, 40). What is left of the old
  // crosshair above the clip comes from the last frame in both results, so it cannot make them
  // differ.
  const QRect dirty = QRect(0, 50, 70, 50);  // in points
  EXPECT_EQ(firstDifference(f.frame(&cache, last, dirty), f.frame(nullptr, last, dirty)), "");
  EXPECT_EQ(cache.builds(), 1);
}

INSTANTIATE_TEST_SUITE_P(Scales, OverlayBaseCacheTest, ::testing::Values(1.0, 2.0));

// A base that would need a fresh large buffer is composed from the second
// frame on: the first is painted directly, with the same pixels, and sets
// the buffer aside unmapped, for its pages to be mapped once that frame is
// out (or by the build itself when nobody asked).
TEST(OverlayBaseCache, FirstFrameOfALargeScreenGoesWithoutABase) {
  for (const bool mappedBetween : {true, false}) {
    // One base here takes 1680 * 1400 * 4 = 9408000 bytes.
    Fixture f(14);  // 1680 x 1400 pixels, past the size of a fresh large buffer
    OverlayBaseCache cache;
    const QImage expected = f.frame(nullptr);
    const qsizetype one = qsizetype(expected.width()) * expected.height() * 4;
    EXPECT_EQ(firstDifference(f.frame(&cache), expected), "");
    EXPECT_EQ(cache.builds(), 0);
    EXPECT_GE(cache.bytes(), one) << "the spare buffer is held";
    EXPECT_TRUE(cache.spareUnmapped()) << "mapped during the frame that deferred it";
    if (mappedBetween) {
      // The call returns before the base exists: the spare no longer counts as unmapped, yet
      // frames may still be painted directly for a while.
      cache.mapSpare();
      EXPECT_FALSE(cache.spareUnmapped());
      // Frames go on without a base, and the same, until the pages are in.
      for (int i = 0; i < 400 && cache.builds() == 0; ++i) {
        EXPECT_EQ(firstDifference(f.frame(&cache), expected), "") << "frame " << i;
        // Waits only while there is no base, at most 400 times 5 ms, or about two seconds of
        // sleep.
        if (cache.builds() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    } else {
      // Nobody called mapSpare(), so this second frame has to map the pages and build the base by
      // itself.
      EXPECT_EQ(firstDifference(f.frame(&cache), expected), "");
    }
    EXPECT_EQ(cache.builds(), 1);
    EXPECT_LT(cache.bytes(), 2 * one) << "the base took over the spare's pixels";
    f.presentation.cursor = Offset{70, 60};
    EXPECT_EQ(firstDifference(f.frame(&cache), f.frame(nullptr)), "");
    EXPECT_EQ(cache.builds(), 1);
    cache.clear();
    EXPECT_EQ(cache.bytes(), 0);
  }
}

TEST(OverlayBaseCache, CanvasesABlitCannotServeArePaintedDirectly) {
  Fixture f(1);
  const std::pair<const char *, std::function<void(QPainter &)>> setups[] = {
      {"half-pixel offset", [](QPainter &p) { p.translate(0.5, 3); }},
      {"rotated", [](QPainter &p) { p.rotate(2); }},
      {"translucent", [](QPainter &p) { p.setOpacity(0.5); }},
      {"another composition", [](QPainter &p) { p.setCompositionMode(QPainter::CompositionMode_Multiply); }},
  };
  for (const auto &entry : setups) {
    // Named apart: clang 14 cannot capture a structured binding.
    const auto &name = entry.first;
    const auto &setup = entry.second;
    SCOPED_TRACE(name);
    OverlayBaseCache cache;
    // The grey ground gives the translucent and multiplied painting something to mix with; on a
    // transparent image a wrong blend could go unnoticed.
    const auto paint = [&](OverlayBaseCache *c) {
      QImage image(130, 110, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::gray);
      QPainter p(&image);
      // The painter's state has to be set before the overlay is painted, as it decides whether a
      // base can be used.
      setup(p);
      OverlayPainter(f.scene, f.presentation, PanelTheme::dark(), {}, c).paint(p, Size(120, 100));
      return image;
    };
    EXPECT_EQ(firstDifference(paint(&cache), paint(nullptr)), "");
    EXPECT_EQ(cache.builds(), 0);
    // Not even a spare buffer is set aside, unlike on the large screen above, where the base is
    // only put off.
    EXPECT_EQ(cache.bytes(), 0);
  }
}

// The overlay paints from a widget inside its window: the painter comes
// with the window's pixel ratio and the widget's offset in it.
class OverlayLayer : public QWidget {
 public:
  OverlayLayer(const Fixture &f, OverlayBaseCache *cache, QWidget *parent) : QWidget(parent), f_(f), cache_(cache) {}

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    OverlayPainter(f_.scene, f_.presentation, PanelTheme::dark(), {}, cache_).paint(p, Size(120, 100));
  }

 private:
  // A reference, so a later change to the fixture shows in the next paint. The fixture and the
  // cache must outlive the widget.
  const Fixture &f_;
  OverlayBaseCache *cache_;
};

TEST(OverlayBaseCache, WidgetInsideAWindowMatches) {
  Fixture f(1);
  OverlayBaseCache cache;
  const auto grab = [&](OverlayBaseCache *c) {
    QWidget window;
    window.resize(140, 120);
    // Declared after its parent, so it is destroyed first and leaves the window. In the other
    // order the window would delete a child that lives on the stack.
    OverlayLayer layer(f, c, &window);
    layer.setGeometry(7, 9, 120, 100);
    return window.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  };
  const QImage first = grab(&cache);
  EXPECT_EQ(cache.builds(), 1);
  EXPECT_EQ(firstDifference(first, grab(nullptr)), "");
  f.presentation.cursor = Offset{90, 70};
  // This grab uses a new window and a new widget, yet the count stays at 1: the base belongs to
  // the scene and the device's pixels, not to a widget.
  EXPECT_EQ(firstDifference(grab(&cache), grab(nullptr)), "");
  EXPECT_EQ(cache.builds(), 1);
}

TEST(OverlayBaseCache, WholePixelOffsetReusesTheBase) {
  // The overlay widget's painter may sit at an offset in its window.
  Fixture f(2);
  OverlayBaseCache cache;
  const auto paint = [&](OverlayBaseCache *c, int dx) {
    QImage image(260, 220, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // In points: at ratio 2 an offset of 3 is 6 device pixels and 7 is 14, both whole, so the same
    // base can be copied to either place.
    p.translate(dx, 5);
    OverlayPainter(f.scene, f.presentation, PanelTheme::dark(), {}, c).paint(p, Size(120, 100));
    return image;
  };
  EXPECT_EQ(firstDifference(paint(&cache, 3), paint(nullptr, 3)), "");
  EXPECT_EQ(firstDifference(paint(&cache, 7), paint(nullptr, 7)), "");
  EXPECT_EQ(cache.builds(), 1);
}

// An opaque base goes in by row copies, which must keep to a widget's
// paint region (the painter's system clip) and to the painter's offset; a
// frozen image with translucent pixels is blended as before.
TEST(OverlayBaseCache, BaseCopiesKeepToThePaintRegionAndTranslucentFrozenImagesBlend) {
  for (const bool translucent : {false, true}) {
    SCOPED_TRACE(translucent ? "translucent frozen image" : "opaque frozen image");
    Fixture f(2);
    // A single pixel at half alpha is enough to make the whole base count as not opaque.
    if (translucent) f.scene.frozen.setPixel(3, 4, qRgba(20, 10, 5, 128));
    // Two separate rectangles in device pixels, 21 to 80 by 17 to 56 and 150 to 239 by 120 to 189.
    const QRegion region = QRegion(21, 17, 60, 40) + QRegion(150, 120, 90, 70);
    for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
      OverlayBaseCache cache;
      const auto paint = [&](OverlayBaseCache *c) {
        QImage image(260, 220, format);
        image.setDevicePixelRatio(2);
        image.fill(QColor(0, 200, 0));
        // Set before the painter begins, as for a widget being painted. The system clip is in
        // device pixels, so neither the ratio nor the translation below moves it.
        image.paintEngine()->setSystemClip(region);
        QPainter p(&image);
        p.translate(3, 5);
        OverlayPainter(f.scene, f.presentation, PanelTheme::dark(), {}, c).paint(p, Size(120, 100));
        return image;
      };
      const QImage cached = paint(&cache);
      EXPECT_EQ(cache.opaque(), !translucent);
      EXPECT_EQ(firstDifference(cached, paint(nullptr)), "");
      EXPECT_EQ(cached.pixel(10, 10), QColor(0, 200, 0).rgb());  // outside the region
      // Between the two rectangles but inside their common bounds, so a copy that kept only to the
      // bounding rectangle would overwrite the green here.
      EXPECT_EQ(cached.pixel(100, 100), QColor(0, 200, 0).rgb());
    }
  }
}

}  // namespace
