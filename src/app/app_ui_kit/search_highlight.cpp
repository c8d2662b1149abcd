#include "app/app_ui_kit/search_highlight.h"

#include <QPainter>
#include <cmath>

namespace frambo {

QList<TextHighlight> searchHighlights(const QString &text, const QString &query) {
  QList<TextHighlight> out;
  const QString needle = query.trimmed();
  if (needle.isEmpty()) return out;
  // Case-insensitive search on the text itself: Qt folds case per code unit,
  // so a letter whose lower-case form has another length cannot shift the
  // ranges, and each match keeps the capitals it has in the text.
  qsizetype at = 0;
  while ((at = text.indexOf(needle, at, Qt::CaseInsensitive)) >= 0) {
    out.append(TextHighlight{static_cast<int>(at), static_cast<int>(needle.size()), kSearchHighlightColor});
    at += needle.size();
  }
  return out;
}

HighlightedText::HighlightedText(const QString &text, const QString &query, const KitTextStyle &style, QWidget *parent)
    : QWidget(parent), text_(text), style_(style), highlights_(searchHighlights(text, query)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

TextBlock HighlightedText::block() const {
  TextBlock b(text_, style_, TextBlockOptions{2, true, Qt::AlignLeading, layoutDirection()});
  b.setHighlights(highlights_);
  return b;
}

int HighlightedText::heightForWidth(int width) const {
  TextBlock b = block();
  return static_cast<int>(std::ceil(b.layout(width).height()));
}

QSize HighlightedText::sizeHint() const {
  const int w = static_cast<int>(std::ceil(block().naturalWidth()));
  return QSize(w, heightForWidth(w));
}

void HighlightedText::paintEvent(QPaintEvent *) {
  QPainter p(this);
  TextBlock b = block();
  b.layout(width());
  b.paint(p, QPointF(0, 0));
}

HighlightedText *buildHighlightedText(const QString &text, const QString &query, const KitTextStyle &style) {
  return new HighlightedText(text, query, style);
}

}  // namespace frambo
