#pragma once

#include "app/annotations/tool.h"

#include <QRgb>
#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

namespace frambo {

// The fields copyWith may replace; a field left empty keeps its value.
// Members are in the order of the style's fields, for designated
// initialisers: style.copyWith({.width = 6, .fill = true}).
struct ToolStyleChanges {
  std::optional<QRgb> color = std::nullopt;
  std::optional<double> width = std::nullopt;
  std::optional<LineStyle> line = std::nullopt;
  std::optional<ArrowHeads> heads = std::nullopt;
  std::optional<TextFrame> frame = std::nullopt;
  std::optional<BubbleTail> tail = std::nullopt;
  std::optional<double> fontSize = std::nullopt;
  std::optional<bool> bold = std::nullopt;
  std::optional<bool> italic = std::nullopt;
  std::optional<bool> underline = std::nullopt;
  std::optional<bool> strike = std::nullopt;
  std::optional<bool> box = std::nullopt;
  std::optional<bool> fill = std::nullopt;
  std::optional<double> pixelBlock = std::nullopt;
  std::optional<double> opacity = std::nullopt;
  std::optional<MaskLook> look = std::nullopt;
  std::optional<MaskCaption> caption = std::nullopt;
  std::optional<StampInk> ink = std::nullopt;
};

// The style a tool draws with. An immutable value: edits go through
// copyWith, which returns a new value.
class ToolStyle {
 public:
  using Changes = ToolStyleChanges;

  // The style every tool shares before its own colour and width.
  ToolStyle() = default;

  static ToolStyle defaultFor(Tool tool);

  ToolStyle copyWith(const Changes &changes = {}) const;

  // ARGB, alpha in the top byte.
  QRgb color() const { return color_; }
  double width() const { return width_; }
  LineStyle line() const { return line_; }
  ArrowHeads heads() const { return heads_; }
  TextFrame frame() const { return frame_; }
  BubbleTail tail() const { return tail_; }
  double fontSize() const { return fontSize_; }
  bool bold() const { return bold_; }
  bool italic() const { return italic_; }
  bool underline() const { return underline_; }
  bool strike() const { return strike_; }
  bool box() const { return box_; }
  bool fill() const { return fill_; }
  double pixelBlock() const { return pixelBlock_; }
  double opacity() const { return opacity_; }
  MaskLook look() const { return look_; }
  MaskCaption caption() const { return caption_; }
  StampInk ink() const { return ink_; }

  // Field by field; numbers compare numerically, so a NaN field is never equal.
  bool operator==(const ToolStyle &other) const = default;
  std::size_t hash() const;

  // Members in the stored order; the four numbers are always written as
  // floating point (4 becomes 4.0).
  nlohmann::ordered_json toJson() const;
  // What fromJson reads; anything outside takes the fallback's value. The
  // widest choice of the style panel is 24; the text handles keep sizes
  // from 10 to 120.
  static constexpr double minWidth = 0;
  static constexpr double maxWidth = 24;
  static constexpr double minFontSize = 10;
  static constexpr double maxFontSize = 120;

  // Never fails: every unusable member takes the fallback's value. `json`
  // must be an object; anything else reads as an empty object.
  static ToolStyle fromJson(const nlohmann::ordered_json &json, const ToolStyle &fallback);

 private:
  QRgb color_ = 0xFFFB8C00;
  double width_ = 4;
  LineStyle line_ = LineStyle::solid;
  ArrowHeads heads_ = ArrowHeads::end;
  TextFrame frame_ = TextFrame::none;
  BubbleTail tail_ = BubbleTail::bottom;
  double fontSize_ = 20;
  bool bold_ = true;
  bool italic_ = false;
  bool underline_ = false;
  bool strike_ = false;
  bool box_ = false;
  bool fill_ = false;
  double pixelBlock_ = 8;
  double opacity_ = 0.55;
  MaskLook look_ = MaskLook::torn;
  MaskCaption caption_ = MaskCaption::classified;
  StampInk ink_ = StampInk::red;
};

// Lets a JSON encoder take a style directly: json j = style;
inline void to_json(nlohmann::ordered_json &j, const ToolStyle &style) { j = style.toJson(); }

}  // namespace frambo

template <>
struct std::hash<frambo::ToolStyle> {
  std::size_t operator()(const frambo::ToolStyle &s) const noexcept { return s.hash(); }
};
