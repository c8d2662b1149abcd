#pragma once

#include "app/annotations/annotation.h"
#include "app/annotations/text_layout.h"

#include <QPainterPath>
#include <QString>
#include <limits>
#include <memory>

namespace frambo {

// A text, plain or in a speech bubble, with its top-left corner at
// `position`. The layout is made once per value and shared by moved copies.
class TextAnnotation final : public Annotation {
 public:
  static constexpr double kNoWrap = std::numeric_limits<double>::infinity();

  // wrapWidth: infinite means lines break only at the text's line breaks.
  TextAnnotation(Offset position, QString text, double wrapWidth, ToolStyle style);

  Tool tool() const override { return Tool::text; }
  Offset position() const { return position_; }
  const QString &text() const { return text_; }
  double wrapWidth() const { return wrapWidth_; }

  static TextStyle textStyle(const ToolStyle &style);
  // Space between the text and a bubble's outline; none for a plain text.
  static EdgeInsets framePadding(const ToolStyle &style);

  const TextLayout &layout() const { return *layout_; }
  // The laid-out text at `position`, at least 8 wide.
  Rect textRect() const;
  // The bubble outline around textRect(); empty for a plain text.
  const QPainterPath &bubble() const { return bubble_; }

  Rect bounds() const override;
  bool hitTest(Offset p) const override;
  // The four corners of the bounds (scaling the font), then the centres of
  // its right (4) and left (5) sides (the wrap width).
  std::vector<Offset> handles() const override;
  AnnotationPtr withHandle(int index, Offset p) const override;
  AnnotationPtr moved(Offset delta) const override;
  AnnotationPtr withStyle(const ToolStyle &style) const override;

 private:
  TextAnnotation(Offset position, QString text, double wrapWidth, ToolStyle style,
                 std::shared_ptr<const TextLayout> layout, QPainterPath bubble);

  std::shared_ptr<const TextAnnotation> _copy(Offset position, const ToolStyle &style, double wrapWidth) const;
  double _scaledWrap(double fontSize) const;
  AnnotationPtr withCornerDragged(int index, Offset p) const;
  AnnotationPtr withSideDragged(int index, Offset p) const;

  Offset position_;
  QString text_;
  double wrapWidth_;
  std::shared_ptr<const TextLayout> layout_;
  QPainterPath bubble_;
};

// The speech-bubble outline for a text rectangle: the padded box with
// rounded corners, joined with the tail triangle as one shape.
QPainterPath bubblePath(const Rect &textRect, const ToolStyle &style);

}  // namespace frambo
