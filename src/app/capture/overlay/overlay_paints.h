#pragma once

#include "toolkit/core/geometry.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace frambo::overlay_paints {

// The painter's fixed paints, made once and shared by every instance.
struct Paints {
  QBrush handleFill;
  QPen handleStroke;
  QPen outline;
  QPen outlineShadow;
  QPen line;
  QPen lineShadow;
  QBrush dim;
};
const Paints &paints();

constexpr QRgb frameColor = 0xFF5AC8F5;
constexpr QRgb frameShadow = 0x66000000;
constexpr QRgb liveWash = 0x01000000;
constexpr QRgb tint = 0x22FFFFFF;

// The crop frame: brackets of 12 at the corners and dashes of at least 8
// with gaps of 6 between them, for a rectangle already clamped.
QPainterPath cropFramePath(const Rect &frame);
void paintCropFrame(QPainter &canvas, const Rect &rect, Size display);
void paintHandles(QPainter &canvas, const Offset *points, std::size_t count);
// A rectangle's dashed outline (4 on, 3 off), shadow first.
void paintDashedOutline(QPainter &canvas, const Rect &rect);

}  // namespace frambo::overlay_paints
