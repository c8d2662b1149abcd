#pragma once

#include "app/annotations/tool_style.h"
#include "toolkit/core/geometry.h"

#include <QFont>
#include <QPainterPath>
#include <QRgb>
#include <QString>
#include <QTextLayout>
#include <memory>
#include <optional>

namespace frambo {

struct EdgeInsets {
  double left = 0, top = 0, right = 0, bottom = 0;
  double horizontal() const { return left + right; }
  double vertical() const { return top + bottom; }
  Rect inflateRect(const Rect &r) const { return {r.left - left, r.top - top, r.right + right, r.bottom + bottom}; }
  bool operator==(const EdgeInsets &) const = default;
};

struct TextShadow {
  QRgb color = 0;
  Offset offset;
  double blurRadius = 0;
  bool operator==(const TextShadow &) const = default;
};

// How a text mark's characters look. Sizes are logical pixels.
struct TextStyle {
  QRgb color = 0xFF000000;
  double fontSize = 20;
  int weight = 400;
  bool italic = false;
  double height = 1.25;  // line height as a multiple of the size
  bool underline = false;
  bool lineThrough = false;
  QRgb decorationColor = 0xFF000000;
  std::optional<TextShadow> shadow;

  // The font at exactly `fontSize` pixels, unhinted, for laying out against
  // textLayoutDevice(). Hinting would make the overlay and the saved PNG,
  // which are drawn at different scales, break lines differently.
  QFont font() const;
  bool operator==(const TextStyle &) const = default;
};

// A paint device of exactly 72 dots per inch, where a point is a pixel:
// QFont takes fractional sizes only in points.
const QPaintDevice *textLayoutDevice();

// A text laid out left to right from (0, 0), lines `height` x size apart.
// Built once per text value and shared by its bounds, hit tests and painting.
class TextLayout {
 public:
  // maxWidth: lines wrap at it; infinite (or not positive) breaks lines only
  // at the text's own line breaks.
  TextLayout(const QString &text, const TextStyle &style, double maxWidth);
  TextLayout(const TextLayout &) = delete;
  TextLayout &operator=(const TextLayout &) = delete;

  // The longest line of the unwrapped text, limited to maxWidth.
  double width() const { return width_; }
  double height() const { return height_; }
  int lineCount() const { return layout_.lineCount(); }
  // The laid-out lines, carrying the style's colour and decorations as
  // formats; draw it at the text's position.
  const QTextLayout &qtLayout() const { return layout_; }

 private:
  QTextLayout layout_;
  double width_ = 0;
  double height_ = 0;
};

}  // namespace frambo
