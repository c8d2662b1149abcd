#pragma once

// Laid-out text for the kit's views: a width, a line limit with an optional
// ellipsis, per-range background highlights, and the style's line height.

#include "app/app_ui_kit/theme.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <QTextLayout>
#include <memory>

class QPainter;

namespace frambo {

struct TextBlockOptions {
  int maxLines = 0;  // 0: no limit
  bool ellipsis = true;
  Qt::Alignment alignment = Qt::AlignLeading;
  Qt::LayoutDirection direction = Qt::LeftToRight;
};

struct TextHighlight {
  int start = 0;
  int length = 0;
  QRgb background = 0;
};

class TextBlock {
 public:
  TextBlock() = default;
  TextBlock(QString text, KitTextStyle style, TextBlockOptions options = {});

  void setHighlights(QList<TextHighlight> highlights);
  const QString &text() const { return text_; }
  const KitTextStyle &style() const { return style_; }
  void setStyle(const KitTextStyle &style);
  void setOptions(const TextBlockOptions &options);

  // Lays the text out in width (wrapping) and returns its size; the width is
  // the widest line.
  QSizeF layout(double width);
  // The width of the text on one line.
  double naturalWidth() const;
  // The height of one line.
  double lineHeight() const;
  int lineCount() const { return lines_; }
  bool elided() const { return elided_; }
  // Paints the last layout with its top-left corner at origin, aligning lines
  // within the width it was laid out in.
  void paint(QPainter &painter, QPointF origin) const;

 private:
  void build(QTextLayout &layout, const QString &text, int offset) const;

  QString text_;
  KitTextStyle style_;
  TextBlockOptions options_;
  QList<TextHighlight> highlights_;
  std::shared_ptr<QTextLayout> layout_;
  std::shared_ptr<QTextLayout> tail_;  // the elided last line
  double width_ = 0;
  QSizeF size_;
  int lines_ = 0;
  bool elided_ = false;
};

// The one-line width of text in style, as laid out left to right.
double measureTextWidth(const QString &text, const KitTextStyle &style);

}  // namespace frambo
