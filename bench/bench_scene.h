// The benchmark scene shared by the painting programs: a frozen 3840x2160
// screen with a busy pattern, its four mosaics, and 200 mixed annotations
// (60 masks of the three looks, 40 texts, the rest lines, shapes, numbers,
// marker strokes, polylines and marks).
#pragma once

#include "app/annotations/annotations.h"
#include "app/capture/paint_context.h"

#include <QImage>
#include <QString>
#include <cmath>
#include <random>
#include <vector>

namespace frambo::bench {

// Fills the image from a formula, so it is the same on every run. Every pixel is opaque, which
// makes its premultiplied value equal to its plain colour.
inline QImage screenImage(int width = 3840, int height = 2160) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < image.height(); ++y) {
    auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
    // The product is taken before the mask, so each channel wraps at 256. For x = 40 and y = 100,
    // red is 280 & 255 = 24, green is 300 & 255 = 44 and blue is 40 ^ 100 = 76.
    for (int x = 0; x < image.width(); ++x) row[x] = qRgb(x * 7 & 255, y * 3 & 255, (x ^ y) & 255);
  }
  return image;
}

// One mosaic pixel per block of `scale`-point blocks over the screen image.
inline PaintContext mosaics(const QImage &screen, double scale = 1) {
  std::vector<PaintContext::Mosaic> out;
  // These sizes are the ones makeAnnotations gives its masks as pixelBlock, 8 + 8 * (i % 4), so
  // the two have to change together.
  for (const double b : {8.0, 16.0, 24.0, 32.0}) {
    const double device = b * scale;
    // Rounding up keeps a pixel for the partial block at the right or lower edge: at scale 1 a
    // block of 32 turns 3840x2160 into 120x68, since 2160 / 32 is 67.5. The aspect ratio is
    // ignored so that the image gets exactly this size. The block is stored in points, while the
    // division uses device pixels.
    out.push_back({screen.scaled(int(std::ceil(screen.width() / device)), int(std::ceil(screen.height() / device)),
                                 Qt::IgnoreAspectRatio, Qt::FastTransformation),
                   b});
  }
  return PaintContext(std::move(out));
}

// The mix, laid out for a display of 3840x2160 device pixels at `scale`
// (positions and lengths in points).
inline std::vector<AnnotationPtr> makeAnnotations(double scale = 1) {
  // The fixed seed makes runs repeatable. The ranges are divided by the scale, so at scale 2 x
  // goes up to 1750 points, which is again 3500 device pixels.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> x(0, 3500 / scale), y(0, 1900 / scale), len(40 / scale, 320 / scale);
  const QString words[] = {QStringLiteral("Look here"), QStringLiteral("This button does the wrong thing"),
                           QStringLiteral("Two\nlines"), QStringLiteral("Ein längerer Satz, der umbrochen wird")};
  const MaskLook looks[] = {MaskLook::straight, MaskLook::torn, MaskLook::mosaic};
  std::vector<AnnotationPtr> out;
  for (int i = 0; i < 60; ++i) {
    const Offset p{x(rng), y(rng)};
    // Look, block size and caption cycle with periods 3, 4 and 6, so a combination returns after
    // 12 masks and the 60 masks hold five rounds. Each look gets 20 masks, and the mosaic look
    // meets all four block sizes: i = 2, 5, 8 and 11 give 24, 16, 8 and 32.
    const ToolStyle s = ToolStyle::defaultFor(Tool::mask)
                            .copyWith({.pixelBlock = 8.0 + 8 * (i % 4), .look = looks[i % 3],
                                       .caption = enumAt<MaskCaption>(i % 6)});
    out.push_back(std::make_shared<MaskAnnotation>(
        Rect::fromLTWH(p.dx, p.dy, len(rng) + 60 / scale, len(rng) / 2 + 30 / scale), s));
  }
  for (int i = 0; i < 40; ++i) {
    ToolStyle s = ToolStyle::defaultFor(Tool::text);
    // Half of the texts have a bubble. The odd values of i below 40 reach all nine remainders of
    // 9, so every tail index from 0 to 8 occurs.
    if (i % 2) s = s.copyWith({.frame = TextFrame::bubble, .tail = enumAt<BubbleTail>(i % 9)});
    out.push_back(std::make_shared<TextAnnotation>(Offset(x(rng), y(rng)), words[i % 4],
                                                   i % 4 == 3 ? 200.0 : TextAnnotation::kNoWrap, s));
  }
  // The list already holds 100 annotations, so i runs from 0 to 99. Case 0 comes up 12 times and
  // each other case 11 times.
  for (int i = 0; out.size() < 200; ++i) {
    const Offset p{x(rng), y(rng)};
    const Offset q = p + Offset(len(rng), len(rng));
    // The period of 4 shares no factor with the 9 cases, so each case that uses the line style
    // meets all four of them within 36 rounds.
    const LineStyle line = enumAt<LineStyle>(i % 4);
    switch (i % 9) {
      case 0: out.push_back(std::make_shared<ArrowAnnotation>(p, q, ToolStyle::defaultFor(Tool::arrow).copyWith({.line = line}))); break;
      case 1: out.push_back(std::make_shared<LineAnnotation>(p, q, ToolStyle::defaultFor(Tool::line).copyWith({.line = line}))); break;
      // Values of i in this case lie 9 apart (2, 11, 20), so i % 2 alternates and filled and
      // unfilled rectangles take turns.
      case 2: out.push_back(std::make_shared<RectAnnotation>(Rect::fromPoints(p, q), ToolStyle::defaultFor(Tool::rect).copyWith({.line = line, .fill = i % 2 == 0}))); break;
      case 3: out.push_back(std::make_shared<EllipseAnnotation>(Rect::fromPoints(p, q), ToolStyle::defaultFor(Tool::ellipse).copyWith({.line = line}))); break;
      case 4: out.push_back(std::make_shared<NumberAnnotation>(p, i, ToolStyle::defaultFor(Tool::number))); break;
      case 5: {
        auto m = std::make_shared<const MarkerAnnotation>(PointList(), ToolStyle::defaultFor(Tool::marker));
        // Step and height are divided by the scale, so the stroke covers the same device pixels at
        // any scale. Each call yields a new annotation, which replaces m.
        for (int k = 0; k < 200; ++k) m = m->withPoint(p + Offset(k * 1.5 / scale, 20 / scale * std::sin(k / 10.0)));
        out.push_back(m);
        break;
      }
      case 6:
        out.push_back(std::make_shared<PolylineAnnotation>(PointList{p, q, {p.dx, q.dy}, {q.dx + 30 / scale, p.dy}}, i % 2,
                                                           ToolStyle::defaultFor(Tool::polyline).copyWith({.line = line})));
        break;
      case 7: out.push_back(std::make_shared<MarkAnnotation>(Tool::cross, Rect::fromPoints(p, q), ToolStyle::defaultFor(Tool::cross).copyWith({.box = true}))); break;
      default: out.push_back(std::make_shared<MarkAnnotation>(Tool::check, Rect::fromPoints(p, q), ToolStyle::defaultFor(Tool::check))); break;
    }
  }
  return out;
}

}  // namespace frambo::bench
