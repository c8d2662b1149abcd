/*
 * Paints small overlay scenes onto a transparent image and compares chosen pixels with colours and
 * positions worked out from the scene. scene() builds a live or a frozen display, a test adjusts
 * it or adds a presentation, and render() runs the OverlayPainter once over it. At scale 1 a point
 * is a pixel, so most coordinates can be read straight off the rectangles. Label text and boxes,
 * handle positions, the frame path and repaint decisions are asked for directly. The last tests
 * paint the intro's flash and frame ring in the same way.
 */
#include "app/annotations/box_annotations.h"
#include "app/annotations/annotation_handles.h"
#include "app/capture/overlay/overlay_painter.h"
#include "app/capture/overlay/overlay_paints.h"
#include "app/capture/overlay/panel_theme.h"
#include "app/annotations/path_annotations.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace frambo;

namespace {

constexpr QRgb kFrame = 0xFF5AC8F5;

// A scene on a display of 120 x 100 points at scale 1.
OverlayScene scene(std::optional<Rect> crop, bool frozen, bool mosaics = true) {
  OverlayScene s;
  s.source = &s;
  s.target = ScreenTarget{1.0, 1, Size(120, 100), std::nullopt};
  s.selection = crop;
  // No crop at all and a crop with a side under 2 both count as no selection, though the small
  // crop is still stored and framed.
  s.hasSelection = crop && crop->width() >= 2 && crop->height() >= 2;
  if (frozen) {
    s.frozen = QImage(120, 100, QImage::Format_ARGB32_Premultiplied);
    s.frozen.fill(Qt::white);
    s.frozenSize = Size(120, 100);
    // The tests below need only the presence of a mosaic, which lets the annotations appear; none
    // of them draws its pixels.
    if (mosaics) s.paintContext = PaintContext({{QImage(15, 13, QImage::Format_ARGB32_Premultiplied), 8}});
  }
  return s;
}

QImage render(const OverlayPainter &painter, Size size = Size(120, 100)) {
  QImage image(int(size.width), int(size.height), QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, and the tests compare untouched ones with exact values.
  image.fill(Qt::transparent);
  QPainter p(&image);
  painter.paint(p, size);
  p.end();
  return image;
}

QRgb at(const QImage &image, int x, int y) { return image.pixel(x, y); }

// Compares alpha, red, green and blue one by one, because the difference of two packed colours
// says nothing about how close they are. The tolerance takes up the rounding of blending.
void expectNear(QRgb actual, QRgb expected, int tolerance = 1) {
  for (int shift : {24, 16, 8, 0}) {
    EXPECT_NEAR(int((actual >> shift) & 0xFF), int((expected >> shift) & 0xFF), tolerance)
        << std::hex << "actual 0x" << actual << " expected 0x" << expected;
  }
}

TEST(OverlayPainter, NothingWithoutATarget) {
  OverlayScene s = scene(Rect{20, 20, 80, 80}, true);
  s.target.reset();
  // The cursor is set too, so the crosshair would show if a missing target stopped only the
  // scene's own parts.
  const QImage image = render(OverlayPainter(s, {.cursor = Offset{50, 50}}, PanelTheme::dark()));
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ASSERT_EQ(at(image, x, y), 0u);
}

TEST(OverlayPainter, LiveDisplayIsWashedAndTintedWithoutHandlesOrDimming) {
  const QImage bare = render(OverlayPainter(scene(std::nullopt, false), {}, PanelTheme::dark()));
  // A live display gets black at alpha 1 everywhere, not full transparency. The frame tests below
  // read this value as "nothing else was drawn here".
  EXPECT_EQ(at(bare, 60, 50), 0x01000000u);
  EXPECT_EQ(at(bare, 2, 2), 0x01000000u);

  const QImage cropped = render(OverlayPainter(scene(Rect{20, 20, 80, 80}, false), {}, PanelTheme::dark()));
  EXPECT_EQ(at(cropped, 2, 2), 0x01000000u);  // no darkening outside
  EXPECT_GT(qAlpha(at(cropped, 50, 50)), 0x20);  // the tint inside
  EXPECT_LT(qAlpha(at(cropped, 50, 50)), 0x26);
  // No crop handle at the top centre (50, 20) just outside the frame.
  EXPECT_LT(qAlpha(at(cropped, 50, 15)), 0x10);
}

TEST(OverlayPainter, FrameIsTwoPixelsOverAFourPixelShadow) {
  // Crop from 20: the frame line runs along y = 19, so rows 18 and 19 are
  // the frame and rows 17 and 20 its shadow.
  const QImage image = render(OverlayPainter(scene(Rect{20, 20, 80, 80}, false), {}, PanelTheme::dark()));
  // The line runs along y = 19 with a width of 2, from 18 to 20, and its shadow of width 4 from 17
  // to 21. Column 28 lies on the bracket's upper arm.
  EXPECT_EQ(at(image, 28, 18), kFrame);
  EXPECT_EQ(at(image, 28, 19), kFrame);
  EXPECT_EQ(at(image, 18, 28), kFrame);  // the left arm of the same bracket
  expectNear(at(image, 28, 17), 0x66000000, 1);
  // Row 20 lies inside the crop, so the tint adds to the shadow and alpha can only be bounded from
  // below.
  EXPECT_GE(qAlpha(at(image, 28, 20)), 0x66);
  EXPECT_NE(at(image, 28, 20), kFrame);
  EXPECT_EQ(at(image, 28, 16), 0x01000000u);  // nothing beyond the shadow
}

TEST(OverlayPainter, FrameDashesStartAtASideOf44) {
  // Frame side = crop side + 2; 44 leaves exactly one dash of 8 in the middle.
  const QImage with = render(OverlayPainter(scene(Rect{20, 20, 62, 62}, false), {}, PanelTheme::dark()));
  // The crop is 42 wide, the frame 44, starting at 19. Its dash runs from 18 to 26 along the side,
  // so from 37 to 45 in the image, with 41 in the middle.
  EXPECT_EQ(at(with, 41, 18), kFrame);
  EXPECT_EQ(at(with, 34, 18), 0x01000000u);  // the gap after the bracket
  const QImage without = render(OverlayPainter(scene(Rect{20, 20, 61, 61}, false), {}, PanelTheme::dark()));
  // A frame side of 43 has its middle at 19 + 21.5 = 40.5, and pixel 40 shows only the wash.
  EXPECT_EQ(at(without, 40, 18), 0x01000000u);

  struct Case {
    double side;
    int dashes;
    double dashLength;
  };
  // Dashes share the side less 18 at each end. A side of 43 leaves 7, too little for a dash of 8;
  // 57 leaves 21, filled by one long dash; 58 leaves 22, which is 8 + 6 + 8; 100 leaves 64, which
  // is five dashes of 8 and four gaps of 6.
  for (const Case c : {Case{43, 0, 0}, Case{44, 1, 8}, Case{57, 1, 21}, Case{58, 2, 8}, Case{100, 5, 8}}) {
    SCOPED_TRACE(c.side);
    const QPainterPath path = overlay_paints::cropFramePath(Rect{0, 0, c.side, 50});
    // Four brackets of 3 points, then two points per dash, top side first.
    int count = 0;
    for (int i = 12; i + 1 < path.elementCount(); i += 2) {
      // The dashes of the next side have an end off y = 0, so the count stops with the top side.
      if (path.elementAt(i).y != 0 || path.elementAt(i + 1).y != 0) break;
      ++count;
      EXPECT_NEAR(path.elementAt(i + 1).x - path.elementAt(i).x, c.dashLength, 1e-9);
    }
    EXPECT_EQ(count, c.dashes);
    // With no dash on top, element 12 would belong to another side.
    if (c.dashes > 0) {
      // The first dash starts 18 from the left corner, and the last must end 18 before the right
      // one, so the pattern is symmetric.
      EXPECT_DOUBLE_EQ(path.elementAt(12).x, 18);
      EXPECT_NEAR(path.elementAt(12 + 2 * c.dashes - 1).x, c.side - 18, 1e-9);
    }
  }
}

TEST(OverlayPainter, FramePaintsAsOneStrokeOfTheWholePath) {
  // Brackets and dashes are stroked apart for speed; the frame must look
  // as if the whole path were stroked at once.
  for (const Rect r : {Rect{20, 20, 100, 80}, Rect{10.3, 8.6, 110.7, 91.2}, Rect{50, 50, 51, 51}, Rect{0, 0, 120, 100},
                       Rect{30, 30, 72, 90}}) {
    for (const double scale : {1.0, 2.0}) {
      SCOPED_TRACE(testing::Message() << r.left << "," << r.top << "," << r.right << "," << r.bottom << " @" << scale);
      const auto canvas = [&] {
        QImage image(int(120 * scale), int(100 * scale), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        image.fill(Qt::white);
        return image;
      };
      QImage split = canvas(), whole = canvas();
      {
        // The inner scope ends the painter before the image's pixels are read.
        QPainter p(&split);
        p.setRenderHint(QPainter::Antialiasing);
        overlay_paints::paintCropFrame(p, r, Size(120, 100));
      }
      {
        QPainter p(&whole);
        p.setRenderHint(QPainter::Antialiasing);
        // The line runs 1 outside the crop. The margin of 2 is half the shadow's width, so that a
        // crop filling the display still shows its whole frame.
        const QPainterPath path = overlay_paints::cropFramePath(keepInside(r.inflate(1), Size(120, 100), 2));
        // Square caps carry the shadow 2 past each open end of a line; the frame's flat caps stop
        // at the end, leaving the shadow visible around it.
        QPen shadow(QColor::fromRgba(0x66000000), 4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        QPen frame(QColor::fromRgba(kFrame), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        // The shadow goes first, or it would darken the frame.
        p.strokePath(path, shadow);
        p.strokePath(path, frame);
      }
      // The largest difference found in any channel of any pixel, so one bad pixel cannot hide in
      // an average.
      int worst = 0;
      for (int y = 0; y < split.height(); ++y)
        for (int x = 0; x < split.width(); ++x)
          for (int shift : {24, 16, 8, 0})
            worst = std::max(worst, std::abs(int((split.pixel(x, y) >> shift) & 255) -
                                             int((whole.pixel(x, y) >> shift) & 255)));
      EXPECT_LE(worst, 2);  // the line path rounds a few edge pixels of the shadow differently
    }
  }
}

TEST(OverlayPainter, FrozenDisplayIsDimmedOutsideTheCropWithHandles) {
  const QImage image = render(OverlayPainter(scene(Rect{20, 20, 80, 80}, true), {}, PanelTheme::dark()));
  // Black at alpha 102 of 255 leaves 255 - 102 = 153 of the white, which is 0x99.
  expectNear(at(image, 5, 5), 0xFF999999);  // white under 0x66000000
  expectNear(at(image, 110, 90), 0xFF999999);
  EXPECT_EQ(at(image, 50, 50), 0xFFFFFFFFu);
  // The top-centre handle: an 8 x 8 white square at (50, 20) over the frame.
  EXPECT_EQ(at(image, 49, 17), 0xFFFFFFFFu);

  // With no crop the whole display counts as outside and is dimmed.
  const QImage whole = render(OverlayPainter(scene(std::nullopt, true), {}, PanelTheme::dark()));
  expectNear(at(whole, 50, 50), 0xFF999999);

  // A 1 x 1 crop: dimmed outside, framed, but no handles.
  const QImage tiny = render(OverlayPainter(scene(Rect{50, 50, 51, 51}, true), {}, PanelTheme::dark()));
  expectNear(at(tiny, 20, 20), 0xFF999999);
  // The frame line runs at 49 with a width of 2, so its outer corner pixel is (48, 48).
  EXPECT_EQ(at(tiny, 48, 48), kFrame);
  // A handle centred at (51, 50.5) would cover x from 47 to 55.
  EXPECT_NE(at(tiny, 53, 50), 0xFFFFFFFFu);  // where a centre-right handle would be white
}

TEST(OverlayPainter, FrozenImageIsDrawnUnfilteredAtDeviceResolution) {
  OverlayScene s = scene(Rect{0, 0, 120, 100}, true);
  s.target->scale = 2;
  // Replaces the image with one of twice the pixels, while frozenSize stays at 120 x 100 points.
  s.frozen = QImage(240, 200, QImage::Format_ARGB32_Premultiplied);
  s.frozen.fill(Qt::white);
  // Column 101 starts at 50.5 points. Drawing at point resolution or with smoothing would lose it
  // or spread it into columns 100 and 102.
  for (int y = 0; y < 200; ++y) s.frozen.setPixel(101, y, 0xFF000000);  // one device column
  QImage image(240, 200, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(2);
  image.fill(Qt::transparent);
  QPainter p(&image);
  OverlayPainter(s, {}, PanelTheme::dark()).paint(p, Size(120, 100));
  p.end();
  EXPECT_EQ(image.pixel(101, 100), 0xFF000000u);
  EXPECT_EQ(image.pixel(100, 100), 0xFFFFFFFFu);
  EXPECT_EQ(image.pixel(102, 100), 0xFFFFFFFFu);
}

TEST(OverlayPainter, AnnotationsWaitForTheFirstMosaicAndHideWhileEdited) {
  const auto mark = std::make_shared<RectAnnotation>(Rect{30, 30, 60, 60}, ToolStyle::defaultFor(Tool::rect));
  const auto paintWith = [&](bool mosaics, OverlayPresentation presentation, bool selected) {
    OverlayScene s = scene(Rect{20, 20, 80, 80}, true, mosaics);
    // On black, whatever is drawn over the image shows as a pixel that is not black.
    s.frozen.fill(Qt::black);
    s.annotations = {mark};
    if (selected) {
      s.selectedIndices = {0};
      s.selected = mark;
    }
    return render(OverlayPainter(s, presentation, PanelTheme::dark()));
  };
  EXPECT_NE(at(paintWith(true, {}, false), 30, 45), 0xFF000000u);
  // A plain rectangle needs no mosaic, yet it is held back as well: until the first mosaic is
  // there, annotations are not painted.
  EXPECT_EQ(at(paintWith(false, {}, false), 30, 45), 0xFF000000u);
  EXPECT_EQ(at(paintWith(true, {.editingIndex = 0}, false), 30, 45), 0xFF000000u);

  // Selected: its handles are drawn, but not while it is edited in place.
  const std::vector<Offset> handles = mark->handles();
  ASSERT_FALSE(handles.empty());
  // A pixel of the top-centre handle's square, clear of the stroke.
  const int hx = int(handles[1].dx), hy = int(handles[1].dy) - 3;
  EXPECT_EQ(at(paintWith(true, {}, true), hx, hy), 0xFFFFFFFFu);
  EXPECT_EQ(at(paintWith(true, {}, false), hx, hy), 0xFF000000u);
  // Being edited wins over being selected: neither the annotation nor its handles are drawn.
  EXPECT_EQ(at(paintWith(true, {.editingIndex = 0}, true), hx, hy), 0xFF000000u);
}

TEST(OverlayPainter, SelectionShowsHandlesForOneAndDashedOutlinesOtherwise) {
  const auto left = std::make_shared<RectAnnotation>(Rect{20, 30, 50, 60}, ToolStyle::defaultFor(Tool::rect));
  const auto right = std::make_shared<RectAnnotation>(Rect{70, 30, 100, 60}, ToolStyle::defaultFor(Tool::rect));
  const auto marker = std::make_shared<MarkerAnnotation>(PointList{{25, 80}, {45, 82}},
                                                         ToolStyle::defaultFor(Tool::marker));
  // A precondition: the marker stands for annotations without handles, which need an outline even
  // when selected alone.
  ASSERT_TRUE(marker->handles().empty());
  const auto paintWith = [&](std::vector<int> selected) {
    OverlayScene s = scene(Rect{0, 0, 120, 100}, true);
    s.frozen.fill(Qt::black);
    s.annotations = {left, right, marker};
    s.selectedIndices = selected;
    // The single selected annotation is set only when exactly one index is selected, so two or
    // more leave it null.
    if (selected.size() == 1) s.selected = s.annotations[selected[0]];
    return render(OverlayPainter(s, {}, PanelTheme::dark()));
  };
  // The baseline without a selection. The outline is measured as the difference from it, so the
  // annotations' own strokes do not count.
  const QImage plain = paintWith({});
  // Decoration pixels along the top of `mark`'s bounds enlarged by 3,
  // between its corner and top-centre handles.
  const auto outlined = [&](const QImage &image, const AnnotationPtr &mark) {
    const Rect o = mark->bounds().inflate(3);
    const int y = int(std::floor(o.top));
    int lit = 0;
    // Starts 7 past the corner and stops 6 before the centre, as handle squares reach 4 each way
    // and would pass for dashes.
    for (int x = int(o.left) + 7; x < int(o.center().dx) - 6; ++x)
      lit += std::abs(qGreen(image.pixel(x, y)) - qGreen(plain.pixel(x, y))) > 0x30 ? 1 : 0;
    return lit;
  };
  // Two right of and below the centre, still well inside the handle's square.
  const auto handleAt = [](const QImage &image, Offset p) { return image.pixel(int(p.dx) + 2, int(p.dy) + 2); };

  const QImage one = paintWith({0});
  EXPECT_EQ(outlined(one, left), 0);
  EXPECT_EQ(handleAt(one, left->handles()[0]), 0xFFFFFFFFu);

  const QImage two = paintWith({0, 1});
  EXPECT_GT(outlined(two, left), 0);
  EXPECT_GT(outlined(two, right), 0);
  // With two selected, the handles give way to the outlines.
  EXPECT_NE(handleAt(two, left->handles()[0]), 0xFFFFFFFFu);

  const QImage handleless = paintWith({2});
  EXPECT_GT(outlined(handleless, marker), 0);
  EXPECT_EQ(outlined(handleless, left), 0);
}

TEST(OverlayPainter, CloseHintFillsOnlyWithinEightOfTheStart) {
  const auto paintWith = [](std::optional<Offset> pointer) {
    OverlayScene s = scene(Rect{0, 0, 120, 100}, true);
    s.frozen.fill(Qt::black);
    // The hint gets both the permission to close and the place of the start.
    s.polylineCanClose = true;
    s.polylineStart = Offset{60, 50};
    return render(OverlayPainter(s, {.pointer = pointer}, PanelTheme::dark()));
  };
  // Between the inner fill (radius 7) and the outer edge (radius 8).
  const auto ring = [](const QImage &image) { return image.pixel(67, 50); };
  const QImage away = paintWith(std::nullopt);
  EXPECT_GT(qGreen(away.pixel(60, 50)), 0xC0);  // the inner fill
  struct Case {
    Offset pointer;
    bool near;
  };
  // The limit is inclusive: (68, 50) and (60, 42) are exactly 8 away and count as near, while 68.1
  // is 8.1 away and does not.
  for (const Case c : {Case{{68, 50}, true}, Case{{60, 42}, true}, Case{{68.1, 50}, false}, Case{{90, 90}, false}}) {
    SCOPED_TRACE(testing::Message() << c.pointer.dx << "," << c.pointer.dy);
    const QImage image = paintWith(c.pointer);
    if (c.near) {
      // The ring pixel's centre is about 7.5 from the start, so it brightens only when the fill
      // grows past its usual radius of 7.
      EXPECT_GT(qGreen(ring(image)), qGreen(ring(away)) + 0x30);
    } else {
      EXPECT_EQ(ring(image), ring(away));
    }
  }
}

TEST(OverlayPainter, MarqueeIsTintedAndDashed) {
  OverlayScene s = scene(Rect{0, 0, 120, 100}, true);
  s.frozen.fill(Qt::black);
  const QImage image = render(OverlayPainter(s, {.marquee = Rect{30, 30, 90, 70}}, PanelTheme::dark()));
  // On black, 0x22 in each channel is what the tint alone adds.
  expectNear(at(image, 60, 50), 0xFF222222, 2);
  int lit = 0;
  // Of the 60 pixels along the top edge, dashes of 4 in every 7 light about 34. The limits leave
  // room for where the pattern starts and for soft ends.
  for (int x = 30; x < 90; ++x) lit += qRed(at(image, x, 30)) > 0x50 ? 1 : 0;
  EXPECT_GT(lit, 20);  // dashes of 4 ...
  EXPECT_LT(lit, 50);  // ... with gaps of 3
}

TEST(OverlayPainter, CrosshairLabelShowsDevicePixelsAndFlips) {
  OverlayScene s = scene(std::nullopt, false);
  s.target = ScreenTarget{2.0, 1, Size(400, 200), std::nullopt};
  const Size size(400, 200);
  const OverlayPainter plain(s, {.cursor = Offset{100, 50}}, PanelTheme::dark());
  // The cursor is in points, and the label multiplies it by the scale of 2.
  EXPECT_EQ(plain.labelText(), QStringLiteral("200, 100"));
  const Rect box = *plain.labelBox(size);
  // The box sits 14 right of and 14 below the cursor.
  EXPECT_DOUBLE_EQ(box.left, 114);
  EXPECT_DOUBLE_EQ(box.top, 64);
  EXPECT_DOUBLE_EQ(box.height(), 40);

  const OverlayPainter withLogo(s, {.cursor = Offset{100, 50}}, PanelTheme::dark(), QImage(64, 64, QImage::Format_ARGB32));
  EXPECT_DOUBLE_EQ(withLogo.labelBox(size)->width(), box.width() + 28);

  const OverlayPainter right(s, {.cursor = Offset{380, 50}}, PanelTheme::dark());
  const Rect flipped = *right.labelBox(size);
  // To the right the box would start at 394 and pass the display's edge at 400, so it ends 14 left
  // of the cursor instead.
  EXPECT_DOUBLE_EQ(flipped.right, 380 - 14);
  // The two directions flip independently: there is room below, so the top stays at 50 + 14.
  EXPECT_DOUBLE_EQ(flipped.top, 64);
  const OverlayPainter bottom(s, {.cursor = Offset{100, 180}}, PanelTheme::dark());
  // Below the cursor the box would end at 180 + 14 + 40 = 234, past the height of 200, so it goes
  // above.
  EXPECT_DOUBLE_EQ(bottom.labelBox(size)->top, 180 - 14 - 40);

  const QImage image = render(plain, size);
  expectNear(at(image, int(box.left) + 4, int(box.top) + 20), 0xEE262626, 8);
  // Arms from 3 to 12 away from (100.5, 50.5); nothing at the centre.
  EXPECT_GT(qRed(at(image, 108, 50)), 0x80);
  // Alpha 1 is the wash of the live display, so nothing of the crosshair covers its own centre.
  EXPECT_EQ(qAlpha(at(image, 100, 50)), 1);
  // These bounds must take in the arms, whose left end is at 100.5 - 12 = 88.5, and the label.
  // Anything drawn outside them would be left behind by a repaint limited to this area.
  const Rect dirty = *plain.crosshairBounds(size);
  EXPECT_LE(dirty.left, 88);
  EXPECT_GE(dirty.right, box.right);
  EXPECT_GE(dirty.bottom, box.bottom);

  s.selection = Rect{10, 10, 60.2, 30.3};
  const OverlayPainter sizing(s, {.sizeLabel = true, .cursor = Offset{60, 30}}, PanelTheme::dark());
  // The size comes from the selection, not the cursor: 50.2 * 2 = 100.4 gives 100, and 20.3 * 2 =
  // 40.6 gives 41.
  EXPECT_EQ(sizing.labelText(), QString::fromUtf8("100 × 41"));
}

TEST(OverlayPainter, ShouldRepaintIgnoresThePointer) {
  const OverlayScene s = scene(Rect{20, 20, 80, 80}, true);
  const OverlayPainter base(s, {.pointer = Offset{1, 1}, .cursor = Offset{5, 5}}, PanelTheme::dark());
  // Only the pointer differs here. The comparisons below leave it unset as well, so what makes
  // them repaint is the cursor, the theme or the label kind.
  EXPECT_FALSE(OverlayPainter(s, {.pointer = Offset{9, 9}, .cursor = Offset{5, 5}}, PanelTheme::dark())
                   .shouldRepaint(base));
  EXPECT_TRUE(OverlayPainter(s, {.cursor = Offset{6, 5}}, PanelTheme::dark()).shouldRepaint(base));
  EXPECT_TRUE(OverlayPainter(s, {.cursor = Offset{5, 5}}, PanelTheme::light()).shouldRepaint(base));
  EXPECT_TRUE(OverlayPainter(s, {.sizeLabel = true, .cursor = Offset{5, 5}}, PanelTheme::dark()).shouldRepaint(base));
}

TEST(SelectionHandles, KeptFourInsideTheDisplay) {
  const auto h = selectionHandles(Rect{0, 0, 100, 50}, Size(100, 50));
  // Clockwise from the top left, corners and side centres in turn. The margin of 4 is half a
  // handle's side, so a handle at the edge stays whole; coordinates further in, such as 50 and 25,
  // do not move.
  const Offset expected[] = {{4, 4}, {50, 4}, {96, 4}, {96, 25}, {96, 46}, {50, 46}, {4, 46}, {4, 25}};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(h[i], expected[i]) << i;
}

TEST(IntroPainter, FlashAndPulseFadeOut) {
  const Size size(120, 100);
  // v is the progress of the intro, from 0 at the start to 1 at the end, given directly so that no
  // animation has to run.
  const auto paintAt = [&](double v, bool flash) {
    QImage image(120, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    IntroPainter(nullptr, v, Rect{20, 20, 80, 80}, size, flash).paint(p, size);
    return image;
  };
  const QImage start = paintAt(0, true);
  // 0.35 * 255 = 89.25, stored as 89.
  EXPECT_EQ(qAlpha(start.pixel(50, 50)), 89);  // white at 0.35
  EXPECT_EQ(qAlpha(paintAt(0, false).pixel(50, 50)), 0);
  EXPECT_EQ(qAlpha(paintAt(0.85, true).pixel(50, 50)), 0);  // the flash is over by 80 %
  // Without the flash, the frame just outside the crop's left edge at 20 is still there, so the
  // two effects are separate.
  EXPECT_GT(qBlue(paintAt(0, false).pixel(19, 50)), 0xC0);  // the pulsing frame
  const QImage done = paintAt(1, true);
  EXPECT_EQ(qAlpha(done.pixel(19, 50)), 0);
  EXPECT_NEAR(IntroPainter::easeOut(0), 0, 1e-9);
  EXPECT_NEAR(IntroPainter::easeOut(1), 1, 1e-9);
  EXPECT_GT(IntroPainter::easeOut(0.5), 0.5);  // fast start, slow end
}

// The intro's frame, four bars on the device-pixel grid, is the ring a
// mitred pen strokes to within half a device pixel on every edge: at any
// width, at scale 1 and 2, with the rectangle on or off the grid. Every
// pixel is the colour or untouched, never blended twice.
TEST(IntroPainter, TheFrameRingIsAMitredStrokeOnThePixelGrid) {
  // Translucent on purpose: where two bars overlapped, the colour would be blended twice and alpha
  // would rise above the single value.
  const QColor color = QColor::fromRgbF(0.2f, 0.5f, 1.0f, 0.9f);
  // Area of the device pixel (x, y) inside [l, r] x [t, b] (device units).
  const auto overlap = [](int x, int y, double l, double t, double r, double b) {
    // Clamped at 0, so a pixel beside the rectangle does not give a negative width.
    const double w = std::max(0.0, std::min(r, x + 1.0) - std::max(l, double(x)));
    const double h = std::max(0.0, std::min(b, y + 1.0) - std::max(t, double(y)));
    return w * h;
  };
  for (const double dpr : {1.0, 2.0}) {
    for (const Rect rect : {Rect{20, 20, 150, 110}, Rect{20.5, 19.25, 149.75, 110.5}}) {
      // A width of 200 is more than the rectangle's own size, so the ring has no hole left.
      for (const double width : {1.0, 2.3, 5.0, 200.0}) {
        SCOPED_TRACE(testing::Message() << "scale " << dpr << ", left " << rect.left << ", width " << width);
        QImage image(int(180 * dpr), int(140 * dpr), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        {
          QPainter p(&image);
          // With antialiasing on, an edge between pixels would give partial alpha, so the exact
          // values checked below hold only if the bars themselves keep to the grid.
          p.setRenderHint(QPainter::Antialiasing);
          IntroPainter::paintRing(p, rect, width, color);
        }
        const Rect outer = rect.inflate(width / 2), inner = rect.inflate(-width / 2);
        const auto d = [&](double v) { return v * dpr; };
        int painted = 0;
        for (int y = 0; y < image.height(); ++y)
          for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(image.pixel(x, y));
            // Nothing between empty and the full colour is accepted, which rules out both soft
            // edges and double blending.
            ASSERT_TRUE(a == 0 || a == color.alpha()) << x << "," << y << ": " << a;
            double covered = overlap(x, y, d(outer.left), d(outer.top), d(outer.right), d(outer.bottom));
            // At width 200 the inner edges cross, the left at about 120 and the right at about 50,
            // and there is no hole to subtract.
            if (inner.left < inner.right && inner.top < inner.bottom)
              covered -= overlap(x, y, d(inner.left), d(inner.top), d(inner.right), d(inner.bottom));
            // Edges half a pixel off on two sides leave a corner pixel
            // covered by 3/4 out, or one covered by 1/4 in.
            if (covered > 0.75 + 1e-9) ASSERT_EQ(a, color.alpha()) << x << "," << y;
            // Between a quarter and three quarters covered, either result passes, since an edge
            // may round to either side.
            if (covered < 0.25 - 1e-9) ASSERT_EQ(a, 0) << x << "," << y;
            painted += a != 0;
          }
        // Keeps the loop from passing on an image that has no ring at all.
        EXPECT_GT(painted, 0);
      }
    }
  }
}

}  // namespace
