#pragma once

#include <QRgb>
#include <QString>
#include <array>
#include <optional>
#include <string_view>

namespace frambo {

// The editor's tools. The order is the stored index; the stored form is the
// value's name.
enum class Tool { none, arrow, line, polyline, rect, ellipse, text, number, marker, mask, cross, check };

enum class LineStyle { solid, dashed, dashDot, dotted };
enum class ArrowHeads { end, both };
enum class TextFrame { none, bubble };
// The side or corner of a bubble from which its tail points.
enum class BubbleTail { none, top, topRight, right, bottomRight, bottom, bottomLeft, left, topLeft };
enum class MaskLook { straight, torn, mosaic };
enum class MaskCaption { classified, topSecret, confidential, redacted, censored, none };
enum class StampInk { red, black, blue };

// Names of every value of an enumeration, in declaration order, and the
// enumeration's own name for the text form.
template <typename E>
struct EnumInfo;

#define FRAMBO_ENUM_INFO(E, N, ...)                                 \
  template <>                                                       \
  struct EnumInfo<E> {                                              \
    static constexpr std::string_view typeName = #E;                \
    static constexpr std::array<std::string_view, N> names = {__VA_ARGS__}; \
  };

FRAMBO_ENUM_INFO(Tool, 12, "none", "arrow", "line", "polyline", "rect", "ellipse", "text", "number",
                 "marker", "mask", "cross", "check")
FRAMBO_ENUM_INFO(LineStyle, 4, "solid", "dashed", "dashDot", "dotted")
FRAMBO_ENUM_INFO(ArrowHeads, 2, "end", "both")
FRAMBO_ENUM_INFO(TextFrame, 2, "none", "bubble")
FRAMBO_ENUM_INFO(BubbleTail, 9, "none", "top", "topRight", "right", "bottomRight", "bottom", "bottomLeft",
                 "left", "topLeft")
FRAMBO_ENUM_INFO(MaskLook, 3, "straight", "torn", "mosaic")
FRAMBO_ENUM_INFO(MaskCaption, 6, "classified", "topSecret", "confidential", "redacted", "censored", "none")
FRAMBO_ENUM_INFO(StampInk, 3, "red", "black", "blue")

#undef FRAMBO_ENUM_INFO

template <typename E>
constexpr std::size_t enumCount() {
  return EnumInfo<E>::names.size();
}

template <typename E>
constexpr E enumAt(std::size_t index) {
  return static_cast<E>(index);
}

// The stored form: the value's name ("dashDot").
template <typename E>
constexpr std::string_view enumName(E value) {
  return EnumInfo<E>::names.at(static_cast<std::size_t>(value));
}

template <typename E>
QString enumNameString(E value) {
  const std::string_view n = enumName(value);
  return QString::fromLatin1(n.data(), qsizetype(n.size()));
}

// The value whose name equals `name` exactly (case matters), or none.
template <typename E>
constexpr std::optional<E> enumFromName(std::string_view name) {
  for (std::size_t i = 0; i < EnumInfo<E>::names.size(); ++i)
    if (EnumInfo<E>::names[i] == name) return static_cast<E>(i);
  return std::nullopt;
}

// The text form: the enumeration's name, a point and the value's name
// ("LineStyle.dashDot").
template <typename E>
QString enumText(E value) {
  const std::string_view t = EnumInfo<E>::typeName;
  return QString::fromLatin1(t.data(), qsizetype(t.size())) + QLatin1Char('.') + enumNameString(value);
}

// The stamp text of a caption; empty for `none` (no stamp is painted).
QString captionText(MaskCaption caption);

// The ink colour of a stamp, 32-bit ARGB.
QRgb inkColor(StampInk ink);

}  // namespace frambo
