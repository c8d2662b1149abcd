#pragma once

#include "app/annotations/annotation.h"

#include <nlohmann/json.hpp>
#include <vector>

namespace frambo {

// The stored form of an annotation: "type", the geometry of its kind, then
// "style". Coordinates are written as floating point.
nlohmann::ordered_json annotationToJson(const Annotation &annotation);

// The annotation of a stored object, or null when the object cannot be used
// (no known "type", a malformed member, too few points). Older stored names
// of masks ("pixelate", "sticker", "eraser") are read as masks.
AnnotationPtr annotationFromJson(const nlohmann::ordered_json &json);

// The usable annotations of a stored list, in order; unusable entries and a
// value that is not a list give nothing.
std::vector<AnnotationPtr> annotationsFromJson(const nlohmann::ordered_json &list);
nlohmann::ordered_json annotationsToJson(const std::vector<AnnotationPtr> &annotations);

}  // namespace frambo
