/*
 * Wraps text into lines of a fixed height, cuts it at a line limit and paints the result with
 * highlights and alignment. layout() does the measuring and leaves its result in layout_, plus
 * tail_ when the text was cut; paint() draws those two and does no wrapping itself. Both layouts
 * go through build(), so font, wrapping and highlights agree between them. A block must be laid
 * out before it is painted, and again after a change to its font, limits or highlights.
 */
#include "app/app_ui_kit/text_block.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace frambo {

TextBlock::TextBlock(QString text, KitTextStyle style, TextBlockOptions options)
    : text_(std::move(text)), style_(style), options_(options) {}

void TextBlock::setHighlights(QList<TextHighlight> highlights) { highlights_ = std::move(highlights); }
// Takes effect in two steps: paint() reads the colour at once, but font and line height show only
// after the next layout().
void TextBlock::setStyle(const KitTextStyle &style) { style_ = style; }
void TextBlock::setOptions(const TextBlockOptions &options) { options_ = options; }

double TextBlock::lineHeight() const {
  // The font's own height is the lower limit, so a style with too small a line height does not
  // make lines overlap.
  return std::max(style_.lineHeight, QFontMetricsF(style_.font()).height());
}

// offset is where text begins within text_, since highlights count from the start of the whole
// text.
void TextBlock::build(QTextLayout &layout, const QString &text, int offset) const {
  layout.setText(text);
  layout.setFont(style_.font());
  QTextOption option;
  option.setTextDirection(options_.direction);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // Lines start at x = 0 in both directions; paint() aligns them.
  option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  layout.setTextOption(option);
  QList<QTextLayout::FormatRange> formats;
  for (const TextHighlight &h : highlights_) {
    // Clips a highlight to this piece of text. With offset 10 and 5 characters, a highlight at 12
    // of length 6 becomes start 2, end min(5, 8) = 5, so length 3.
    const int start = std::max(0, h.start - offset);
    const int end = std::min<int>(text.size(), h.start + h.length - offset);
    if (end <= start) continue;
    QTextLayout::FormatRange range;
    range.start = start;
    range.length = end - start;
    range.format.setBackground(QColor::fromRgba(h.background));
    formats.append(range);
  }
  layout.setFormats(formats);
}

QSizeF TextBlock::layout(double width) {
  width_ = std::max(0.0, width);
  // New objects rather than reuse: copies of a block share these pointers, and a copy must keep
  // its own result.
  layout_ = std::make_shared<QTextLayout>();
  tail_.reset();
  elided_ = false;
  build(*layout_, text_, 0);
  const double lh = lineHeight();
  layout_->beginLayout();
  double y = 0;
  double widest = 0;
  lines_ = 0;
  for (;;) {
    QTextLine line = layout_->createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width_);
    // With maxLines 2 this is true on the second pass, when lines_ is 1. Text that ends on that
    // line is not cut.
    const bool last = options_.maxLines > 0 && lines_ + 1 == options_.maxLines;
    if (last && line.textStart() + line.textLength() < text_.size()) {
      // More text than lines: the last line shows what is left, cut.
      const QString rest = text_.mid(line.textStart());
      const QString shown = options_.ellipsis
                                ? QFontMetricsF(style_.font()).elidedText(rest, Qt::ElideRight, width_)
                                : rest;
      tail_ = std::make_shared<QTextLayout>();
      build(*tail_, shown, line.textStart());
      tail_->beginLayout();
      QTextLine t = tail_->createLine();
      t.setLineWidth(width_);
      // Puts all of shown on this one line, so that word wrapping cannot push its end, ellipsis
      // included, onto a second one.
      t.setNumColumns(shown.size());
      // Centres the line in its slot: a 16 pixel line in a slot of 20 starting at y = 20 goes to
      // 22.
      t.setPosition(QPointF(0, y + (lh - t.height()) / 2));
      tail_->endLayout();
      widest = std::max(widest, std::min<double>(t.naturalTextWidth(), width_));
      line.setNumColumns(0);
      line.setPosition(QPointF(0, -1e6));  // hidden; the tail draws this line
      // Set for any cut text, even when no ellipsis is drawn.
      elided_ = true;
      y += lh;
      ++lines_;
      break;
    }
    line.setPosition(QPointF(0, y + (lh - line.height()) / 2));
    widest = std::max(widest, line.naturalTextWidth());
    y += lh;
    ++lines_;
  }
  layout_->endLayout();
  if (lines_ == 0) y = lh;  // an empty text still takes a line
  size_ = QSizeF(std::min(std::ceil(widest), std::max(width_, std::ceil(widest))), y);
  return size_;
}

double TextBlock::naturalWidth() const { return measureTextWidth(text_, style_); }

void TextBlock::paint(QPainter &painter, QPointF origin) const {
  if (!layout_) return;
  painter.save();
  // A painter on a right-to-left widget would reorder a left-to-right block.
  painter.setLayoutDirection(options_.direction);
  painter.setPen(QColor::fromRgba(style_.color));
  // Resolves leading and trailing to a real side: leading becomes right in a right-to-left block.
  const Qt::Alignment h = QStyle::visualAlignment(options_.direction, options_.alignment) & Qt::AlignHorizontal_Mask;
  const auto drawLayout = [&](const QTextLayout &l) {
    for (int i = 0; i < l.lineCount(); ++i) {
      const QTextLine line = l.lineAt(i);
      // The line that layout() moved away because tail_ replaces it.
      if (line.y() < -1e5) continue;
      double dx = 0;
      // A 60 pixel line in a width of 100 leaves 40: right alignment shifts by 40, centring by 20.
      const double free = width_ - line.naturalTextWidth();
      if (h & Qt::AlignRight) dx = free;
      else if (h & Qt::AlignHCenter) dx = free / 2;
      QVector<QTextLayout::FormatRange> formats = l.formats();
      for (const auto &f : formats) {
        // Highlight backgrounds of this line.
        const int s = std::max(f.start, line.textStart());
        const int e = std::min(f.start + f.length, line.textStart() + line.textLength());
        if (e <= s) continue;
        double x1 = line.cursorToX(s), x2 = line.cursorToX(e);
        // In right-to-left text the later cursor lies further left, and the rectangle needs a
        // positive width.
        if (x1 > x2) std::swap(x1, x2);
        painter.fillRect(QRectF(origin.x() + dx + x1, origin.y() + line.y(), x2 - x1, line.height()),
                         f.format.background());
      }
      line.draw(&painter, origin + QPointF(dx, 0));
    }
  };
  drawLayout(*layout_);
  if (tail_) drawLayout(*tail_);
  painter.restore();
}

double measureTextWidth(const QString &text, const KitTextStyle &style) {
  QTextLayout layout(text, style.font());
  QTextOption option;
  option.setTextDirection(Qt::LeftToRight);
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  double w = 0;
  if (line.isValid()) {
    // Wide enough to act as no limit, so the natural width is that of the unbroken line.
    line.setLineWidth(1e9);
    w = line.naturalTextWidth();
  }
  layout.endLayout();
  return w;
}

}  // namespace frambo
