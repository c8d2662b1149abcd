/*
 * Turns annotations into ordered JSON objects and back. Writing puts the type name first, then the
 * geometry chosen by the concrete class, then the style. Reading lets the type pick the tool,
 * reads the style with that tool's defaults beside it, and has readGeometry build the value from
 * strictly checked members. The member readers throw FormatError, which annotationFromJson turns
 * into null, the same answer readGeometry gives for too few points, so a list drops the bad entry
 * and keeps the rest.
 */
#include "app/annotations/annotation_codec.h"

#include "app/annotations/annotations.h"
#include "toolkit/core/errors.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace frambo {

namespace {

using Json = nlohmann::ordered_json;

// Points into json itself, so the result is valid only while json lives unchanged; null means the
// key is absent.
const Json *member(const Json &json, const char *key) {
  const auto it = json.find(key);
  return it == json.end() ? nullptr : &*it;
}

// An absent key yields a shared JSON null, which is neither an array nor a number, so the reader
// it is handed to throws FormatError as it would for a malformed value.
const Json &required(const Json &json, const char *key) {
  static const Json null;
  const Json *m = member(json, key);
  return m ? *m : null;
}

double numberOf(const Json &value) {
  // A non-finite coordinate would poison every bound and hit test after it.
  if (!value.is_number() || !std::isfinite(value.get<double>())) throw FormatError(QStringLiteral("not a num"));
  return value.get<double>();
}

// The length must match exactly: a rect with three or five numbers is refused, not padded or cut.
std::vector<double> _nums(const Json &value, std::size_t n) {
  if (!value.is_array() || value.size() != n) throw FormatError(QStringLiteral("bad number list"));
  std::vector<double> out;
  out.reserve(n);
  for (const Json &e : value) out.push_back(numberOf(e));
  return out;
}

Offset _offsetOf(const Json &value) {
  const auto v = _nums(value, 2);
  return {v[0], v[1]};
}

// Same order as _rect writes: left, top, right, bottom, not width and height.
Rect _rectOf(const Json &value) {
  const auto v = _nums(value, 4);
  return {v[0], v[1], v[2], v[3]};
}

// Coordinates lie flat, x before y: [1, 2, 3, 4] gives (1, 2) and (3, 4). An empty array passes
// here, so callers check for the fewest points their kind needs.
PointList _pointsOf(const Json &value) {
  if (!value.is_array() || value.size() % 2 != 0) throw FormatError(QStringLiteral("bad points"));
  const auto v = _nums(value, value.size());
  std::vector<Offset> points;
  points.reserve(v.size() / 2);
  for (std::size_t i = 0; i < v.size(); i += 2) points.emplace_back(v[i], v[i + 1]);
  return PointList(points);
}

Json _offset(Offset p) { return Json::array({p.dx, p.dy}); }
Json _rect(const Rect &r) { return Json::array({r.left, r.top, r.right, r.bottom}); }

Json flatPoints(const PointList &points) {
  Json out = Json::array();
  for (const Offset &p : points) {
    out.push_back(p.dx);
    out.push_back(p.dy);
  }
  return out;
}

// The integer part of a stored badge number, or none when it is not a number
// or lies outside what a badge can hold.
std::optional<std::int64_t> badgeNumber(const Json *value) {
  if (!value || !value->is_number()) return std::nullopt;
  // Tested before is_number_integer, which is also true for unsigned values; without this branch a
  // number above the int64 maximum would wrap to a negative one.
  if (value->is_number_unsigned()) {
    const auto u = value->get<std::uint64_t>();
    if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return std::int64_t(u);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  // Fractions are cut toward zero: 3.9 gives 3 and -3.9 gives -3.
  const double d = std::trunc(value->get<double>());
  // 2^63 itself is out of range; converting it would be undefined.
  constexpr double limit = 9223372036854775808.0;
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(d >= -limit && d < limit)) return std::nullopt;
  return static_cast<std::int64_t>(d);
}

// A stored wrap width; anything that is not a usable width means no wrapping.
double wrapWidthOf(const Json *value) {
  // Zero, a negative width and the null that annotationToJson writes all end up as kNoWrap.
  if (!value || !value->is_number()) return TextAnnotation::kNoWrap;
  const double w = value->get<double>();
  return std::isfinite(w) && w > 0 ? w : TextAnnotation::kNoWrap;
}

// Older names are matched first; an unknown name gives no tool, and annotationFromJson then
// returns null.
std::optional<Tool> toolOfType(const std::string &type) {
  if (type == "pixelate" || type == "sticker" || type == "eraser") return Tool::mask;
  return enumFromName<Tool>(type);
}

// Fails in two ways that mean the same to annotationFromJson: a null return for an unusable
// number, text or point count, and a FormatError from the member readers for malformed
// coordinates.
AnnotationPtr readGeometry(Tool tool, const Json &json, const ToolStyle &style) {
  switch (tool) {
    case Tool::arrow: {
      const Offset start = _offsetOf(required(json, "start"));
      return std::make_shared<ArrowAnnotation>(start, _offsetOf(required(json, "end")), style);
    }
    case Tool::line: {
      const Offset start = _offsetOf(required(json, "start"));
      return std::make_shared<LineAnnotation>(start, _offsetOf(required(json, "end")), style);
    }
    case Tool::polyline: {
      PointList points = _pointsOf(required(json, "points"));
      if (points.size() < 2) return nullptr;
      const Json *closed = member(json, "closed");
      // Only a JSON true closes the line; a missing or non-boolean member leaves it open instead
      // of rejecting the object.
      return std::make_shared<PolylineAnnotation>(std::move(points), closed && closed->is_boolean() && closed->get<bool>(),
                                                  style);
    }
    case Tool::rect: return std::make_shared<RectAnnotation>(_rectOf(required(json, "rect")), style);
    case Tool::ellipse: return std::make_shared<EllipseAnnotation>(_rectOf(required(json, "rect")), style);
    case Tool::mask: return std::make_shared<MaskAnnotation>(_rectOf(required(json, "rect")), style);
    case Tool::cross:
    case Tool::check: return std::make_shared<MarkAnnotation>(tool, _rectOf(required(json, "rect")), style);
    case Tool::number: {
      const auto number = badgeNumber(member(json, "number"));
      if (!number) return nullptr;
      return std::make_shared<NumberAnnotation>(_offsetOf(required(json, "center")), *number, style);
    }
    case Tool::text: {
      const Json *text = member(json, "text");
      if (!text || !text->is_string()) return nullptr;
      const Offset position = _offsetOf(required(json, "position"));
      return std::make_shared<TextAnnotation>(position, QString::fromStdString(text->get<std::string>()),
                                              wrapWidthOf(member(json, "wrapWidth")), style);
    }
    case Tool::marker: {
      PointList points = _pointsOf(required(json, "points"));
      if (points.empty()) return nullptr;
      return std::make_shared<MarkerAnnotation>(std::move(points), style);
    }
    case Tool::none: break;
  }
  return nullptr;
}

}  // namespace

Json annotationToJson(const Annotation &annotation) {
  Json j = Json::object();
  j["type"] = std::string(enumName(annotation.tool()));
  // The constexpr branches are chosen by static type, so each kind compiles only the accessors it
  // has. Kinds sharing a base write the same members and are told apart by "type" alone.
  visitAnnotation(annotation, [&](const auto &a) {
    using Kind = std::decay_t<decltype(a)>;
    if constexpr (std::is_base_of_v<SegmentAnnotation, Kind>) {
      j["start"] = _offset(a.start());
      j["end"] = _offset(a.end());
    } else if constexpr (std::is_same_v<Kind, PolylineAnnotation>) {
      j["points"] = flatPoints(a.points());
      j["closed"] = a.closed();
    } else if constexpr (std::is_base_of_v<BoxAnnotation, Kind>) {
      j["rect"] = _rect(a.rect());
    } else if constexpr (std::is_same_v<Kind, NumberAnnotation>) {
      j["center"] = _offset(a.center());
      j["number"] = a.number();
    } else if constexpr (std::is_same_v<Kind, TextAnnotation>) {
      j["position"] = _offset(a.position());
      j["text"] = a.text().toStdString();
      // JSON has no infinity, so a non-finite width is stored as null, which wrapWidthOf reads
      // back as kNoWrap.
      j["wrapWidth"] = std::isfinite(a.wrapWidth()) ? Json(a.wrapWidth()) : Json(nullptr);
    } else if constexpr (std::is_same_v<Kind, MarkerAnnotation>) {
      j["points"] = flatPoints(a.points());
    }
  });
  j["style"] = annotation.style();
  return j;
}

AnnotationPtr annotationFromJson(const Json &json) {
  if (!json.is_object()) return nullptr;
  const Json *typeValue = member(json, "type");
  if (!typeValue || !typeValue->is_string()) return nullptr;
  const std::string &type = typeValue->get_ref<const std::string &>();
  const auto tool = toolOfType(type);
  if (!tool || *tool == Tool::none) return nullptr;

  const Json *styleValue = member(json, "style");
  // A missing or non-object style does not reject the annotation: an empty object goes in its
  // place, next to the tool's defaults. This call stands outside the try below, so an exception
  // from it reaches the caller.
  ToolStyle style = ToolStyle::fromJson(styleValue && styleValue->is_object() ? *styleValue : Json::object(),
                                        ToolStyle::defaultFor(*tool));
  // The old mask kinds fix the look their name stood for.
  if (type == "pixelate") {
    // Overrides colour, look and caption whatever was stored, while "eraser" below keeps its
    // colour. "sticker" has no branch and keeps the style as read.
    style = style.copyWith({.color = 0xFFFFFFFF, .look = MaskLook::mosaic, .caption = MaskCaption::none});
  } else if (type == "eraser") {
    style = style.copyWith({.look = MaskLook::straight, .caption = MaskCaption::none});
  }

  // Only the member readers' format errors mean an unusable object.
  try {
    return readGeometry(*tool, json, style);
  } catch (const FormatError &) {
    return nullptr;
  }
}

// Since bad entries are skipped, the result can be shorter than the list and its indexes need not
// match the stored ones.
std::vector<AnnotationPtr> annotationsFromJson(const Json &list) {
  std::vector<AnnotationPtr> out;
  if (!list.is_array()) return out;
  for (const Json &entry : list)
    if (AnnotationPtr a = annotationFromJson(entry)) out.push_back(std::move(a));
  return out;
}

Json annotationsToJson(const std::vector<AnnotationPtr> &annotations) {
  Json out = Json::array();
  // Each pointer is dereferenced unchecked, so the list must hold no null.
  for (const AnnotationPtr &a : annotations) out.push_back(annotationToJson(*a));
  return out;
}

}  // namespace frambo
