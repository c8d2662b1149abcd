/*
 * Lays out text, draws its bubble outline and handles dragging. Constructing from a text and style
 * builds the layout first and then the bubble, which is sized from it; moving reuses both. Changes
 * of font size or wrap width need a new layout, whose size is known only once it is built, so the
 * drags make the copy first and then shift it to keep the opposite corner or side in place.
 * Position is the top left of the text itself, without padding.
 */
#include "app/annotations/text_annotation.h"

#include "app/annotations/annotation_handles.h"

#include <algorithm>
#include <cmath>

namespace frambo {

TextStyle TextAnnotation::textStyle(const ToolStyle &s) {
  TextStyle t;
  t.color = s.color();
  t.fontSize = s.fontSize();
  t.weight = s.bold() ? 600 : 400;
  t.italic = s.italic();
  t.height = 1.25;
  t.underline = s.underline();
  t.lineThrough = s.strike();
  t.decorationColor = s.color();
  // Only text without a frame gets a shadow.
  if (s.frame() == TextFrame::none) t.shadow = TextShadow{0x99000000, {0, 1}, 3};
  return t;
}

// Grows with the font: at size 20 a bubble has 9 units at each side and 6 above and below. Other
// frames get none.
EdgeInsets TextAnnotation::framePadding(const ToolStyle &s) {
  if (s.frame() != TextFrame::bubble) return {};
  const double h = 0.45 * s.fontSize(), v = 0.3 * s.fontSize();
  return {h, v, h, v};
}

TextAnnotation::TextAnnotation(Offset position, QString text, double wrapWidth, ToolStyle style)
    : Annotation(std::move(style)), position_(position), text_(std::move(text)), wrapWidth_(wrapWidth) {
  // Must precede the bubble, as textRect() reads layout_. this->style() is needed because the
  // parameter of that name has been moved from.
  layout_ = std::make_shared<const TextLayout>(text_, textStyle(this->style()), wrapWidth_);
  if (this->style().frame() == TextFrame::bubble) bubble_ = bubblePath(textRect(), this->style());
}

// For moved(): takes a layout and bubble that already match the text, style, wrap width and
// position, and checks nothing.
TextAnnotation::TextAnnotation(Offset position, QString text, double wrapWidth, ToolStyle style,
                               std::shared_ptr<const TextLayout> layout, QPainterPath bubble)
    : Annotation(std::move(style)),
      position_(position),
      text_(std::move(text)),
      wrapWidth_(wrapWidth),
      layout_(std::move(layout)),
      bubble_(std::move(bubble)) {}

Rect TextAnnotation::textRect() const {
  // At least 8 wide, so that empty text can still be hit.
  return Rect::fromLTWH(position_.dx, position_.dy, std::max(layout_->width(), 8.0), layout_->height());
}

Rect TextAnnotation::bounds() const {
  // Leaves out the bubble's tail, so handles sit on the body; hitTest finds the tail through
  // bubble_.
  if (style().frame() == TextFrame::bubble) return framePadding(style()).inflateRect(textRect());
  return textRect().inflate(2);
}

bool TextAnnotation::hitTest(Offset p) const {
  return bounds().contains(p) || (!bubble_.isEmpty() && bubble_.contains(p.toQt()));
}

std::vector<Offset> TextAnnotation::handles() const {
  const Rect b = bounds();
  const auto c = cornerHandles(b);
  return {c[0], c[1], c[2], c[3], {b.right, b.center().dy}, {b.left, b.center().dy}};
}

// Corners 0 to 3 change the font size; 4 (right) and 5 (left) change the wrap width.
AnnotationPtr TextAnnotation::withHandle(int index, Offset p) const {
  if (index >= 0 && index <= 3) return withCornerDragged(index, p);
  if (index == 4 || index == 5) return withSideDragged(index, p);
  return self();
}

AnnotationPtr TextAnnotation::withCornerDragged(int index, Offset p) const {
  const Rect b = bounds();
  const double f = style().fontSize();
  const double g = scaledFontSize(b, index, p, f);
  if (g == f) return self();
  const auto t = _copy(position_, style().copyWith({.fontSize = g}), _scaledWrap(g));
  // Keep the corner opposite the dragged one where it was.
  const int opposite = (index + 2) & 3;
  const Offset o = cornerHandles(b)[opposite];
  // Measured on the finished copy, since the new layout need not be an exact scaling of the old
  // one.
  const Offset n = cornerHandles(t->bounds())[opposite];
  return t->moved(o - n);
}

AnnotationPtr TextAnnotation::withSideDragged(int index, Offset p) const {
  const Rect b = bounds();
  const double fixed = index == 4 ? b.left : b.right;
  // What the frame adds to the width. For a bubble at size 20 it is 18, so dragging to 218 units
  // from the fixed side wraps at 200. The wrap never falls below two font sizes, here 40.
  const double pad = b.width() - textRect().width();
  const double wrap = std::max(std::abs(p.dx - fixed) - pad, 2 * style().fontSize());
  if (wrap == wrapWidth_) return self();
  const auto t = _copy(position_, style(), wrap);
  // The left edge follows from position_, which is unchanged, so no shift is needed.
  if (index == 4) return t;
  // Dragging the left side keeps the right side in place.
  const double shift = b.right - t->bounds().right;
  return shift != 0 ? t->moved({shift, 0}) : t;
}

// The layout does not depend on position and is shared; the bubble is in absolute coordinates and
// must shift along.
AnnotationPtr TextAnnotation::moved(Offset delta) const {
  if (delta == Offset()) return self();
  return std::shared_ptr<const TextAnnotation>(new TextAnnotation(
      position_ + delta, text_, wrapWidth_, style(), layout_, bubble_.translated(delta.toQt())));
}

AnnotationPtr TextAnnotation::withStyle(const ToolStyle &s) const {
  if (s == style()) return self();
  return _copy(position_, s, _scaledWrap(s.fontSize()));
}

// Scales the wrap width with the font so lines break in about the same places: 200 at size 20
// becomes 300 at size 30. An infinite width, meaning no wrapping, stays as it is, and an old size
// of zero is never divided by.
double TextAnnotation::_scaledWrap(double fontSize) const {
  const double old = style().fontSize();
  if (!std::isfinite(wrapWidth_) || !(old > 0)) return wrapWidth_;
  return wrapWidth_ * fontSize / old;
}

std::shared_ptr<const TextAnnotation> TextAnnotation::_copy(Offset position, const ToolStyle &style,
                                                            double wrapWidth) const {
  return std::make_shared<const TextAnnotation>(position, text_, wrapWidth, style);
}

QPainterPath bubblePath(const Rect &textRect, const ToolStyle &style) {
  const double f = style.fontSize();
  const Rect box = TextAnnotation::framePadding(style).inflateRect(textRect);
  QPainterPath body;
  body.addRoundedRect(box.toQt(), 0.4 * f, 0.4 * f);
  if (style.tail() == BubbleTail::none) return body;

  // c is half the base of a side tail and d its length; a is how far a corner tail's base reaches
  // along each edge, and e its reach on each axis. At size 20 they are 6, 14, 9 and 11.2, so a
  // bottom tail is 12 wide with its tip 14 below the box.
  const double c = 0.3 * f, d = 0.7 * f, a = 0.45 * f, e = 0.8 * d;
  const double cx = box.center().dx, cy = box.center().dy;
  const double l = box.left, t = box.top, r = box.right, b = box.bottom;
  // The base points lie 1 unit inside the box so the union has no seam.
  Offset p1, p2, tip;
  switch (style.tail()) {
    case BubbleTail::top: p1 = {cx - c, t + 1}; p2 = {cx + c, t + 1}; tip = {cx, t - d}; break;
    case BubbleTail::topRight: p1 = {r - a, t + 1}; p2 = {r - 1, t + a}; tip = {r + e, t - e}; break;
    case BubbleTail::right: p1 = {r - 1, cy - c}; p2 = {r - 1, cy + c}; tip = {r + d, cy}; break;
    case BubbleTail::bottomRight: p1 = {r - a, b - 1}; p2 = {r - 1, b - a}; tip = {r + e, b + e}; break;
    case BubbleTail::bottom: p1 = {cx - c, b - 1}; p2 = {cx + c, b - 1}; tip = {cx, b + d}; break;
    case BubbleTail::bottomLeft: p1 = {l + a, b - 1}; p2 = {l + 1, b - a}; tip = {l - e, b + e}; break;
    case BubbleTail::left: p1 = {l + 1, cy - c}; p2 = {l + 1, cy + c}; tip = {l - d, cy}; break;
    case BubbleTail::topLeft: p1 = {l + a, t + 1}; p2 = {l + 1, t + a}; tip = {l - e, t - e}; break;
    case BubbleTail::none: break;
  }
  QPainterPath tail;
  tail.moveTo(p1.toQt());
  tail.lineTo(p2.toQt());
  tail.lineTo(tip.toQt());
  tail.closeSubpath();
  // Merged into one outline, so a single contains() covers body and tail.
  return body.united(tail);
}

}  // namespace frambo
