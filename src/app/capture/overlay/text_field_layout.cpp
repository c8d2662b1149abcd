/*
 * Gives each line of a document the same height and answers the text control from the result. New
 * metrics or an edit rerun one full pass, which fills the block tops and the total size. Bounding
 * boxes, hit tests and painting read those back, so they agree only as long as that pass is the
 * one writer. Block tops are stored without the origin, which is added when a box is asked for.
 */
#include "app/capture/overlay/text_field_layout.h"

#include "app/annotations/text_layout.h"

#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace frambo {

namespace {

// As TextLayout: a line width wider than any display for unwrapped text.
constexpr double kUnlimited = 1e6;

}  // namespace

TextFieldLayout::TextFieldLayout(QTextDocument *document) : QAbstractTextDocumentLayout(document) {
  // Font sizes resolve against this device, so it is set before any layout runs. The cast is there
  // because the setter takes a non-const pointer.
  setPaintDevice(const_cast<QPaintDevice *>(textLayoutDevice()));
}

void TextFieldLayout::setMetrics(double lineHeight, double wrapWidth, QPointF origin) {
  // Infinity equals itself, so an unwrapped field also leaves early here.
  if (lineHeight == lineHeight_ && wrapWidth == wrapWidth_ && origin == origin_) return;
  lineHeight_ = lineHeight;
  wrapWidth_ = wrapWidth;
  origin_ = origin;
  _layoutAll();
}

void TextFieldLayout::setCursorWidth(int width) {
  cursorWidth_ = width;
  Q_EMIT update();
}

// The changed range is ignored: one added line moves the top of every later block.
void TextFieldLayout::documentChanged(int, int, int) { _layoutAll(); }

void TextFieldLayout::_layoutAll() {
  QTextDocument *doc = document();
  const bool wraps = std::isfinite(wrapWidth_) && wrapWidth_ > 0;
  QTextOption option = doc->defaultTextOption();
  option.setUseDesignMetrics(true);
  option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  blockTops_.clear();
  double y = 0;
  double widest = 0;
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    blockTops_.push_back(y);
    QTextLayout *layout = block.layout();
    layout->setTextOption(option);
    // Lines stay relative to their block; draw() supplies the block's place.
    layout->setPosition(QPointF());
    double local = 0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
      line.setLineWidth(wraps ? wrapWidth_ : kUnlimited);
      line.setPosition(QPointF(0, local + (lineHeight_ - line.height()) / 2));
      // The natural width, since an unwrapped line's own width is kUnlimited.
      widest = std::max(widest, line.naturalTextWidth());
      local += lineHeight_;
    }
    layout->endLayout();
    y += local;
  }
  const QSizeF size(origin_.x() + widest, origin_.y() + y);
  Q_EMIT update();
  if (size != size_) {
    size_ = size;
    Q_EMIT documentSizeChanged(size_);
  }
}

QRectF TextFieldLayout::blockBoundingRect(const QTextBlock &block) const {
  const int n = block.blockNumber();
  // A block that the last pass has not reached has no top yet and gets an empty box.
  if (!block.isValid() || n < 0 || std::size_t(n) >= blockTops_.size()) return {};
  const double height = block.layout()->lineCount() * lineHeight_;
  return QRectF(origin_.x(), origin_.y() + blockTops_[n], std::max(size_.width() - origin_.x(), 1.0), height);
}

QRectF TextFieldLayout::frameBoundingRect(QTextFrame *) const { return QRectF(QPointF(), size_); }

int TextFieldLayout::hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const {
  QTextDocument *doc = document();
  QTextBlock last;
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    last = block;
    const QRectF box = blockBoundingRect(block);
    if (point.y() >= box.bottom() && block.next().isValid()) continue;
    const QTextLayout *layout = block.layout();
    const double y = point.y() - box.top();
    for (int i = 0; i < layout->lineCount(); ++i) {
      const QTextLine line = layout->lineAt(i);
      // At height 25, y = 30 fails 30 < 25 and passes 30 < 50, giving the second line. The last
      // line also takes points below it, the first those above.
      if (y < (i + 1) * lineHeight_ || i == layout->lineCount() - 1) {
        const double x = point.x() - box.left();
        if (accuracy == Qt::ExactHit && (x < 0 || x > line.naturalTextWidth() || y < 0)) return -1;
        return block.position() + line.xToCursor(x);
      }
    }
    return block.position();
  }
  return last.isValid() ? last.position() + last.length() - 1 : 0;
}

void TextFieldLayout::draw(QPainter *painter, const PaintContext &context) {
  const QColor text = context.palette.color(QPalette::Text);
  for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
    QTextLayout *layout = block.layout();
    const QRectF box = blockBoundingRect(block);
    const int start = block.position();
    const int length = block.length();
    QList<QTextLayout::FormatRange> selections;
    for (const Selection &s : context.selections) {
      // Document positions become block positions, cut to the block: for a block at 10 of length
      // 6, a selection from 12 to 30 gives 2 to 6.
      const int from = std::max(s.cursor.selectionStart() - start, 0);
      const int to = std::min(s.cursor.selectionEnd() - start, length);
      if (to <= from) continue;
      selections.append(QTextLayout::FormatRange{from, to - from, s.format});
    }
    painter->setPen(text);
    layout->draw(painter, box.topLeft(), selections, context.clip);
    int caret = context.cursorPosition;
    // The length counts the block separator, so a caret after the last character still belongs
    // here.
    bool here = caret >= start && caret < start + length;
    // Values below -1 count into the composition: -2 is its start, -5 three characters further.
    // Plain -1 matches no block, so no caret is drawn.
    if (caret < -1 && !layout->preeditAreaText().isEmpty()) {
      // The caret inside an input method's composition.
      caret = layout->preeditAreaPosition() - (caret + 2);
      here = true;
    } else {
      caret -= start;
    }
    if (here) {
      painter->setPen(text);
      layout->drawCursor(painter, box.topLeft(), caret, cursorWidth_);
    }
  }
}

}  // namespace frambo
