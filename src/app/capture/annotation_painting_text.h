#pragma once

#include <QPainter>
#include <QPainterPath>

namespace frambo {

class NumberAnnotation;
class TextAnnotation;
class ToolStyle;

// The kinds drawn with text; their laid-out labels and blurred shadows are
// kept per value, so repainting them costs no layout and no blur.
void paintNumber(QPainter &canvas, const NumberAnnotation &a);
void paintText(QPainter &canvas, const TextAnnotation &a);
void paintBubblePath(QPainter &canvas, const QPainterPath &bubble, const ToolStyle &style);

}  // namespace frambo
