#include "app/capture/overlay/annotation_text_field.h"

#include "app/capture/overlay/bubble_editor_backdrop.h"
#include "app/capture/overlay/text_field_layout.h"
#include "app/annotations/text_annotation.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

namespace frambo {

AnnotationTextField::AnnotationTextField(const QString &text, QWidget *parent) : QTextEdit(parent) {
  setObjectName(QStringLiteral("annotation-text"));
  setFrameStyle(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QTextEdit::NoWrap);
  setAcceptRichText(false);
  setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  setAttribute(Qt::WA_InputMethodEnabled);
  auto *doc = new QTextDocument(this);
  doc->setDocumentMargin(0);
  doc->setUndoRedoEnabled(true);
  layout_ = new TextFieldLayout(doc);
  doc->setDocumentLayout(layout_);
  setDocument(doc);
  setCursorWidth(caretWidth);
  setPlainText(text);
  connect(this, &QTextEdit::textChanged, this, [this] { _place(); });
}

AnnotationTextField::~AnnotationTextField() { delete bubble_.data(); }

void AnnotationTextField::setLook(Offset textOrigin, const ToolStyle &style, const EdgeInsets &pad, double maxWidth) {
  const bool restyled = !styled_ || !(style == style_);
  if (!restyled && textOrigin == origin_ && pad == pad_ && maxWidth == maxWidth_) return;
  origin_ = textOrigin;
  style_ = style;
  pad_ = pad;
  maxWidth_ = maxWidth;
  if (restyled) {
    styled_ = true;
    const TextStyle text = TextAnnotation::textStyle(style);
    document()->setDefaultFont(text.font());
    QPalette palette = this->palette();
    const QColor ink = QColor::fromRgba(text.color);
    palette.setColor(QPalette::Text, ink);
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    setPalette(palette);
    // Typed characters take the document's font, not a remembered format.
    QTextCharFormat plain;
    plain.setFont(text.font());
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.setCharFormat(plain);
    setCurrentCharFormat(plain);
  }
  _place();
}

Rect AnnotationTextField::textRect() const { return textRect_; }

void AnnotationTextField::setBubble(std::optional<BubbleEditorPainter> painter) {
  bubblePainter_ = std::move(painter);
  _placeBubble();
}

void AnnotationTextField::_placeBubble() {
  if (!bubblePainter_ || !styled_ || !parentWidget()) {
    if (bubble_) bubble_->hide();
    return;
  }
  if (!bubble_) bubble_ = new BubbleEditorBackdrop(parentWidget());
  const QMarginsF &in = bubblePainter_->insets;
  const Rect area{textRect_.left - in.left(), textRect_.top - in.top(), textRect_.right + in.right(),
                  textRect_.bottom + in.bottom()};
  bubble_->place(area, *bubblePainter_);
  if (!isVisible()) return bubble_->hide();
  bubble_->show();
  bubble_->stackUnder(this);
}

void AnnotationTextField::_place() {
  if (!styled_) return;
  const TextStyle text = TextAnnotation::textStyle(style_);
  const double lineHeight = text.height * text.fontSize;
  // The committed mark's own measure: its longest line up to the wrap width.
  const TextLayout measure(toPlainText(), text, maxWidth_);
  const double width = std::clamp(measure.width(), minWidth, std::max(minWidth, maxWidth_));
  const double height = std::max(measure.height(), lineHeight);
  const double left = origin_.dx - pad_.left, top = origin_.dy - pad_.top;
  const int x = int(std::floor(left)), y = int(std::floor(top));
  const QPointF inside(origin_.dx - x, origin_.dy - y);
  layout_->setMetrics(lineHeight, maxWidth_, inside);
  const int w = int(std::ceil(origin_.dx + width + pad_.right)) - x + caretWidth;
  const int h = int(std::ceil(origin_.dy + height + pad_.bottom)) - y;
  textRect_ = Rect::fromLTWH(origin_.dx, origin_.dy, width, height);
  setGeometry(x, y, w, h);
  _placeBubble();
  // The field shows its whole text; nothing is ever scrolled out.
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
}

void AnnotationTextField::showEvent(QShowEvent *event) {
  QTextEdit::showEvent(event);
  _placeBubble();
}

void AnnotationTextField::hideEvent(QHideEvent *event) {
  QTextEdit::hideEvent(event);
  if (bubble_) bubble_->hide();
}

void AnnotationTextField::keyPressEvent(QKeyEvent *event) {
  if (onKey && onKey(event)) return;
  QTextEdit::keyPressEvent(event);
}

void AnnotationTextField::keyReleaseEvent(QKeyEvent *event) {
  if (onKey && onKey(event)) return;
  QTextEdit::keyReleaseEvent(event);
}

}  // namespace frambo
