#pragma once

#include <QPainter>
#include <QPainterPath>

#include "toolkit/core/geometry.h"

namespace frambo {

class NumberAnnotation;
class TextAnnotation;
class ToolStyle;

// The kinds drawn with text; their laid-out labels and blurred shadows are
// kept per value, so repainting them costs no layout and no blur.
void paintNumber(QPainter &canvas, const NumberAnnotation &a);
void paintText(QPainter &canvas, const TextAnnotation &a);
void paintBubblePath(QPainter &canvas, const QPainterPath &bubble, const ToolStyle &style);

// The logical areas their drawings stay within: glyphs with their overhang,
// the bubble with its outline, the blurred shadow.
Rect numberPaintBounds(const NumberAnnotation &a);
Rect textPaintBounds(const TextAnnotation &a);

}  // namespace frambo
