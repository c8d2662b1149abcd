#pragma once

// A secondary hint paragraph in which placeholder characters are replaced by
// inline views (such as key-combination pills), which sit on the middle of
// their text line.

#include <QChar>
#include <QMap>
#include <QMargins>
#include <QWidget>
#include <functional>
#include <optional>

namespace frambo {

// Builds the inline view of one placeholder occurrence.
using InlineSpan = std::function<QWidget *()>;

// One piece of the hint: plain text, or the placeholder a span replaces.
struct HintPiece {
  QString text;
  std::optional<QChar> placeholder;  // none for text; U+0000 is a valid one
  bool isSpan() const { return placeholder.has_value(); }
};

// Splits text at every occurrence of a placeholder of spans; text without
// placeholders, or an empty map, gives the text as one piece.
QList<HintPiece> splitHint(const QString &text, const QList<QChar> &placeholders);

InlineSpan hotkeyPillSpan(const QString &label, std::function<void()> onTap);

class PillHintText : public QWidget {
  Q_OBJECT
 public:
  PillHintText(const QString &text, const QMap<QChar, InlineSpan> &spans, QMargins padding = QMargins(52, 0, 16, 12),
               QWidget *parent = nullptr);

  const QList<HintPiece> &pieces() const { return pieces_; }
  // The inline views, in text order.
  const QList<QWidget *> &inlineViews() const { return views_; }
  // The plain text shown (placeholders removed).
  QString plainText() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;
  bool event(QEvent *) override;

 private:
  struct Item {
    QString word;        // a word with its trailing spaces, or empty for a view
    QWidget *view = nullptr;
    QRectF rect;
    double baseline = 0;
  };
  double flow(double width, QList<Item> *items) const;
  void apply();

  QList<HintPiece> pieces_;
  QList<QWidget *> views_;
  QMargins padding_;
  QList<Item> items_;
};

}  // namespace frambo
