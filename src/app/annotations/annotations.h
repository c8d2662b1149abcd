#pragma once

// The ten kinds of annotation, and dispatch on the kind.
#include "app/annotations/annotation.h"
#include "app/annotations/box_annotations.h"
#include "app/annotations/number_annotation.h"
#include "app/annotations/path_annotations.h"
#include "app/annotations/segment_annotations.h"
#include "app/annotations/text_annotation.h"

#include "toolkit/core/errors.h"

#include <utility>

namespace frambo {

// Calls f with the annotation as its own kind (a const reference to
// ArrowAnnotation, ..., MaskAnnotation); one overload per kind, or a generic
// lambda, gives painters and writers a switch the compiler checks.
template <typename F>
decltype(auto) visitAnnotation(const Annotation &a, F &&f) {
  switch (a.tool()) {
    case Tool::arrow: return std::forward<F>(f)(static_cast<const ArrowAnnotation &>(a));
    case Tool::line: return std::forward<F>(f)(static_cast<const LineAnnotation &>(a));
    case Tool::polyline: return std::forward<F>(f)(static_cast<const PolylineAnnotation &>(a));
    case Tool::rect: return std::forward<F>(f)(static_cast<const RectAnnotation &>(a));
    case Tool::ellipse: return std::forward<F>(f)(static_cast<const EllipseAnnotation &>(a));
    case Tool::text: return std::forward<F>(f)(static_cast<const TextAnnotation &>(a));
    case Tool::number: return std::forward<F>(f)(static_cast<const NumberAnnotation &>(a));
    case Tool::marker: return std::forward<F>(f)(static_cast<const MarkerAnnotation &>(a));
    case Tool::mask: return std::forward<F>(f)(static_cast<const MaskAnnotation &>(a));
    case Tool::cross:
    case Tool::check: return std::forward<F>(f)(static_cast<const MarkAnnotation &>(a));
    case Tool::none: break;
  }
  throw StateError(QStringLiteral("No annotation kind draws with %1").arg(enumText(a.tool())));
}

}  // namespace frambo
