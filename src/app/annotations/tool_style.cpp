/*
 * Makes, changes, hashes and stores drawing styles as plain values. copyWith and fromJson both
 * start from a complete style and replace single fields, so a style is never partly filled.
 * Reading takes two steps: member finds a value or gives null, then a typed reader checks it and
 * gives an empty optional if it does not fit, which selects the fallback. toJson writes the keys
 * that fromJson reads, apart from `dashed` and `edge`, which are only read.
 */
#include "app/annotations/tool_style.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace frambo {

namespace {

using Json = nlohmann::ordered_json;

// Null stands for both a missing key and a `json` that is not an object; the readers below accept
// null, so callers need no check. The pointer refers into `json` and is valid only while that
// value lives unchanged.
const Json *member(const Json &json, const char *key) {
  if (!json.is_object()) return nullptr;
  const auto it = json.find(key);
  return it == json.end() ? nullptr : &*it;
}

// Any JSON number as a finite double. Non-finite values only reach here from
// values built in code, and they would poison every later computation.
std::optional<double> finiteNumber(const Json *value) {
  if (!value || !value->is_number()) return std::nullopt;
  const double d = value->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// Both limits are allowed. A number outside them is refused, not moved to the nearest limit: with
// 0 to 24, 24 is kept and 25 gives none.
std::optional<double> numberWithin(const Json *value, double low, double high) {
  const auto d = finiteNumber(value);
  if (!d || *d < low || *d > high) return std::nullopt;
  return d;
}

std::optional<bool> boolean(const Json *value) {
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

template <typename E>
std::optional<E> enumValue(const Json *value) {
  if (!value || !value->is_string()) return std::nullopt;
  return enumFromName<E>(value->get_ref<const std::string &>());
}

// Takes integers only, so 1.0 gives none. A negative number keeps its two's complement bits: -1
// becomes 0xFFFFFFFF, the same colour as 4294967295.
std::optional<QRgb> argb(const Json *value) {
  if (!value || !value->is_number_integer()) return std::nullopt;
  // Only the low 32 bits carry the colour, whatever the sign or size.
  const std::uint64_t bits = value->is_number_unsigned()
                                 ? value->get<std::uint64_t>()
                                 : static_cast<std::uint64_t>(value->get<std::int64_t>());
  return static_cast<QRgb>(bits & 0xFFFFFFFFu);
}

// Mixes one more value into the running seed. The result depends on the order of the calls, so the
// same values held by different fields normally hash differently.
template <typename T>
void hashInto(std::size_t &seed, const T &value) {
  seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace

ToolStyle ToolStyle::defaultFor(Tool tool) {
  switch (tool) {
    case Tool::marker: return ToolStyle().copyWith({.width = 18});
    case Tool::cross: return ToolStyle().copyWith({.color = 0xFFE53935});
    case Tool::check: return ToolStyle().copyWith({.color = 0xFF43A047});
    case Tool::mask: return ToolStyle().copyWith({.color = 0xFFFFFFFF});
    default: return ToolStyle();
  }
}

// An empty optional keeps the field, while a given false or 0 does replace it. Numbers are taken
// as they are; the ranges of width and font size are applied only in fromJson.
ToolStyle ToolStyle::copyWith(const Changes &c) const {
  ToolStyle s = *this;
  s.color_ = c.color.value_or(color_);
  s.width_ = c.width.value_or(width_);
  s.line_ = c.line.value_or(line_);
  s.heads_ = c.heads.value_or(heads_);
  s.frame_ = c.frame.value_or(frame_);
  s.tail_ = c.tail.value_or(tail_);
  s.fontSize_ = c.fontSize.value_or(fontSize_);
  s.bold_ = c.bold.value_or(bold_);
  s.italic_ = c.italic.value_or(italic_);
  s.underline_ = c.underline.value_or(underline_);
  s.strike_ = c.strike.value_or(strike_);
  s.box_ = c.box.value_or(box_);
  s.fill_ = c.fill.value_or(fill_);
  s.pixelBlock_ = c.pixelBlock.value_or(pixelBlock_);
  s.opacity_ = c.opacity.value_or(opacity_);
  s.look_ = c.look.value_or(look_);
  s.caption_ = c.caption.value_or(caption_);
  s.ink_ = c.ink.value_or(ink_);
  return s;
}

std::size_t ToolStyle::hash() const {
  std::size_t seed = 0;
  hashInto(seed, color_);
  hashInto(seed, width_);
  hashInto(seed, line_);
  hashInto(seed, heads_);
  hashInto(seed, fontSize_);
  hashInto(seed, bold_);
  hashInto(seed, italic_);
  hashInto(seed, underline_);
  hashInto(seed, strike_);
  hashInto(seed, frame_);
  hashInto(seed, tail_);
  hashInto(seed, box_);
  hashInto(seed, fill_);
  hashInto(seed, pixelBlock_);
  hashInto(seed, opacity_);
  hashInto(seed, look_);
  hashInto(seed, caption_);
  hashInto(seed, ink_);
  return seed;
}

// ordered_json keeps the order of insertion, so the order of these assignments is the stored
// order.
Json ToolStyle::toJson() const {
  const auto name = [](auto value) { return std::string(enumName(value)); };
  Json j = Json::object();
  // Written as an unsigned number, so the default colour 0xFFFB8C00 is stored as 4294675456 and
  // argb reads the same bits back.
  j["color"] = static_cast<std::uint64_t>(color_);
  j["width"] = width_;
  j["line"] = name(line_);
  j["heads"] = name(heads_);
  j["fontSize"] = fontSize_;
  j["bold"] = bold_;
  j["italic"] = italic_;
  j["underline"] = underline_;
  j["strike"] = strike_;
  j["frame"] = name(frame_);
  j["tail"] = name(tail_);
  j["box"] = box_;
  j["fill"] = fill_;
  j["pixelBlock"] = pixelBlock_;
  j["opacity"] = opacity_;
  j["look"] = name(look_);
  j["caption"] = name(caption_);
  j["ink"] = name(ink_);
  return j;
}

ToolStyle ToolStyle::fromJson(const Json &json, const ToolStyle &fallback) {
  const auto at = [&](const char *key) { return member(json, key); };
  ToolStyle s = fallback;
  s.color_ = argb(at("color")).value_or(fallback.color_);
  // Stored widths and sizes are the editor's own or damage: a width of 1e102
  // overflows the painting's pixel arithmetic, and one text of size 2000
  // takes seconds to paint its shadow after every edit.
  s.width_ = numberWithin(at("width"), minWidth, maxWidth).value_or(fallback.width_);
  s.fontSize_ = numberWithin(at("fontSize"), minFontSize, maxFontSize).value_or(fallback.fontSize_);
  s.pixelBlock_ = finiteNumber(at("pixelBlock")).value_or(fallback.pixelBlock_);
  s.opacity_ = finiteNumber(at("opacity")).value_or(fallback.opacity_);
  // Unlike width and font size, an opacity out of range is moved to the nearest limit: 1.4 becomes
  // 1.0, not the fallback. The fallback's own opacity is limited as well.
  s.opacity_ = std::clamp(s.opacity_, 0.0, 1.0);

  s.bold_ = boolean(at("bold")).value_or(fallback.bold_);
  s.italic_ = boolean(at("italic")).value_or(fallback.italic_);
  s.underline_ = boolean(at("underline")).value_or(fallback.underline_);
  s.strike_ = boolean(at("strike")).value_or(fallback.strike_);
  s.box_ = boolean(at("box")).value_or(fallback.box_);
  s.fill_ = boolean(at("fill")).value_or(fallback.fill_);

  // A readable `line` wins. If it is missing or unknown, the boolean `dashed` decides, and there
  // false means solid, not the fallback: with a dotted fallback, `dashed` false still gives solid.
  if (const auto line = enumValue<LineStyle>(at("line"))) {
    s.line_ = *line;
  } else if (const auto dashed = boolean(at("dashed"))) {
    s.line_ = *dashed ? LineStyle::dashed : LineStyle::solid;
  } else {
    s.line_ = fallback.line_;
  }
  // `edge` is a second key for the same names, read only when `look` is missing or unusable.
  if (const auto look = enumValue<MaskLook>(at("look"))) {
    s.look_ = *look;
  } else {
    s.look_ = enumValue<MaskLook>(at("edge")).value_or(fallback.look_);
  }
  s.heads_ = enumValue<ArrowHeads>(at("heads")).value_or(fallback.heads_);
  s.frame_ = enumValue<TextFrame>(at("frame")).value_or(fallback.frame_);
  s.tail_ = enumValue<BubbleTail>(at("tail")).value_or(fallback.tail_);
  s.caption_ = enumValue<MaskCaption>(at("caption")).value_or(fallback.caption_);
  s.ink_ = enumValue<StampInk>(at("ink")).value_or(fallback.ink_);
  return s;
}

}  // namespace frambo
