#pragma once

#include "app/capture/paint_context.h"
#include "toolkit/core/geometry.h"

#include <QPainter>
#include <QPainterPath>
#include <QRgb>
#include <QTextLayout>
#include <cstdint>
#include <memory>
#include <optional>

namespace frambo {

class MaskAnnotation;
class ToolStyle;

// The drawing of a mask: its look (straight, torn with a soft shadow, or a
// mosaic of the screen under it), then its stamp. Nothing when it is less
// than 1 wide or high.
void paintMask(QPainter &canvas, const MaskAnnotation &mask, const PaintContext &context);

// The closed torn outline of a rectangle. Its jitter depends only on the
// width and height, so a moved mask keeps its edge.
QPainterPath tornPath(const Rect &rect);

// A stamp caption laid out on one line at the size that fits its mask.
struct CaptionLayout {
  double fontSize = 0;
  std::shared_ptr<const QTextLayout> text;
  double width = 0;
  double height = 0;
};
// None when the fitted size is below 7 (too small to read).
std::optional<CaptionLayout> captionLayout(const Rect &rect, const QString &text, QRgb ink);

// The tilted, worn stamp of the style's caption over `rect`; nothing when the
// caption has no text or does not fit.
void paintCaption(QPainter &canvas, const Rect &rect, const ToolStyle &style);

// Where the tilted stamp of the style's caption over `rect` lies, in the
// mask's coordinates; none when there is no stamp.
std::optional<Rect> captionBounds(const Rect &rect, const ToolStyle &style);

// The logical area a mask's drawing stays within: its box, the torn edge's
// jitter and shadow, and its stamp.
Rect maskPaintBounds(const MaskAnnotation &mask);

// The seed part of a caption's wear: a one-at-a-time hash of its UTF-16
// units, kept to 30 bits and never 0.
std::uint32_t captionHash(const QString &text);

// The generator of the torn edge and the wear: a 31-bit linear congruential
// sequence, the same on every platform.
class MaskNoise {
 public:
  explicit MaskNoise(std::uint32_t seed) : state_(seed & 0x7FFFFFFFu) {}
  // A number from 0 to 1.
  double next() {
    state_ = std::uint32_t((std::uint64_t(state_) * 1103515245u + 12345u) & 0x7FFFFFFFu);
    return state_ / 2147483647.0;
  }

 private:
  std::uint32_t state_;
};

// Drops the kept stamps (tests).
void clearMaskPaintCaches();

}  // namespace frambo
