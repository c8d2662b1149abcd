#pragma once

#include "app/annotations/annotation.h"
#include "app/capture/paint_context.h"
#include "app/annotations/text_layout.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <optional>
#include <span>

namespace frambo {

class NumberAnnotation;

// Draws an annotation in its own coordinates (logical pixels of the screen);
// the painter's transform decides the resolution. Only masks read the context.
void paintAnnotation(QPainter &canvas, const Annotation &annotation, const PaintContext &context);

// The pieces of every contour of `path` that the dash pattern keeps (dash
// and gap lengths alternating, in multiples of `scale`), each piece its own
// sub-path. The pattern is stretched per contour so that whole repeats (plus
// one last gap on an open contour) cover it. `path` is not changed.
QPainterPath dashedPath(const QPainterPath &path, std::span<const double> pattern, double scale);

// The path to stroke for a line style: the path itself when solid, else its
// dashes at `width`.
QPainterPath styledPath(const QPainterPath &path, LineStyle lineStyle, double width);

// The dash pattern of a line style in multiples of the width; empty when solid.
std::span<const double> dashPattern(LineStyle lineStyle);

// The round-capped, round-joined pen of a style.
QPen strokePen(const ToolStyle &style);

// Where an arrow's parts go: the shaft from shaftStart to shaftEnd, a head
// triangle at the tip (tip, then its two base corners) and, with both heads,
// one at the tail.
struct ArrowGeometry {
  double headLength = 0;
  double headWidth = 0;
  Offset shaftStart, shaftEnd;
  std::array<Offset, 3> tipHead;
  std::optional<std::array<Offset, 3>> tailHead;
};
// None when the arrow is shorter than 1.
std::optional<ArrowGeometry> arrowGeometry(Offset from, Offset to, const ToolStyle &style);

void paintArrow(QPainter &canvas, Offset from, Offset to, const ToolStyle &style);

// The bubble behind a text: filled white, outlined in the style's colour.
void paintBubble(QPainter &canvas, const Rect &textRect, const ToolStyle &style);

// The digits of a number badge: white, bold, 1.15 x its radius.
TextStyle numberLabelStyle(const NumberAnnotation &number);

// Drops the kept text shadows, badge labels and stroked images (tests).
void clearAnnotationPaintCaches();

}  // namespace frambo
