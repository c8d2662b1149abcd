#pragma once

#include <QAbstractTextDocumentLayout>
#include <QPointF>
#include <QSizeF>
#include <vector>

namespace frambo {

// Lays a text field's document out line by line exactly as a committed text
// mark is laid out (TextLayout): unhinted at 72 dpi, lines a fixed height
// apart with the glyphs centred in each, wrapped at the wrap width. So the
// typed characters stand on the pixels where the mark will be painted.
// `origin` shifts the whole text inside the field, for the fraction of a
// pixel that a widget's integer position cannot hold.
class TextFieldLayout : public QAbstractTextDocumentLayout {
  Q_OBJECT
  // The text control sets the caret width through this property.
  Q_PROPERTY(int cursorWidth READ cursorWidth WRITE setCursorWidth)

 public:
  explicit TextFieldLayout(QTextDocument *document);

  // wrapWidth: infinite or not positive breaks lines only at line breaks.
  void setMetrics(double lineHeight, double wrapWidth, QPointF origin);
  int cursorWidth() const { return cursorWidth_; }
  void setCursorWidth(int width);

  void draw(QPainter *painter, const PaintContext &context) override;
  int hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const override;
  int pageCount() const override { return 1; }
  QSizeF documentSize() const override { return size_; }
  QRectF frameBoundingRect(QTextFrame *frame) const override;
  QRectF blockBoundingRect(const QTextBlock &block) const override;

 protected:
  void documentChanged(int from, int charsRemoved, int charsAdded) override;

 private:
  void _layoutAll();

  double lineHeight_ = 25;
  double wrapWidth_ = 0;
  QPointF origin_;
  int cursorWidth_ = 1;
  QSizeF size_;
  // The top of each block, in block order.
  std::vector<double> blockTops_;
};

}  // namespace frambo
