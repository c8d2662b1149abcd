#pragma once

// A text of at most two lines in which the matches of a search query are
// marked in amber.

#include "app/app_ui_kit/text_block.h"

#include <QWidget>

namespace frambo {

// The ranges of text that match query: case-insensitive, the query trimmed,
// the search resuming after each match. Empty for an empty or blank query.
QList<TextHighlight> searchHighlights(const QString &text, const QString &query);

constexpr QRgb kSearchHighlightColor = 0x80FFD740;  // amber at 50 %

class HighlightedText : public QWidget {
  Q_OBJECT
 public:
  HighlightedText(const QString &text, const QString &query, const KitTextStyle &style, QWidget *parent = nullptr);

  const QList<TextHighlight> &highlights() const { return highlights_; }
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  TextBlock block() const;
  QString text_;
  KitTextStyle style_;
  QList<TextHighlight> highlights_;
};

HighlightedText *buildHighlightedText(const QString &text, const QString &query, const KitTextStyle &style);

}  // namespace frambo
