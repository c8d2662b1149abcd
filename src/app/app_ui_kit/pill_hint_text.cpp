/*
 * Lays out a paragraph that mixes words with small inline widgets. The text is split once, in the
 * constructor, which also creates a widget for each placeholder found. After that flow does all
 * the line breaking: heightForWidth takes just the height from it, while apply keeps the placed
 * items, moves the widgets and leaves the words for paintEvent. Because both use the same routine,
 * the height a layout reserves matches what is drawn at that width.
 */
#include "app/app_ui_kit/pill_hint_text.h"

#include "app/app_ui_kit/hotkey_pill.h"
#include "app/app_ui_kit/text_block.h"
#include "app/app_ui_kit/tokens.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <cmath>

namespace frambo {

namespace {

KitTextStyle hintStyle(const QWidget *w) {
  return themeOf(w).textTheme.bodyMedium.withColor(ListColors::secondary(w).rgba());
}

// Words with the spaces after them, so that lines break between words.
QStringList words(const QString &text) {
  QStringList out;
  // The second alternative catches spaces with no word before them, such as those that follow an
  // inline view: " to open" gives " ", "to " and "open".
  static const QRegularExpression word(QStringLiteral("\\S+\\s*|\\s+"));
  auto it = word.globalMatch(text);
  while (it.hasNext()) out << it.next().captured();
  return out;
}

}  // namespace

// With '#' as a placeholder, "Press # now" gives "Press ", the placeholder and " now". Two
// placeholders in a row get no empty text between them.
QList<HintPiece> splitHint(const QString &text, const QList<QChar> &placeholders) {
  QList<HintPiece> out;
  QString run;
  for (const QChar c : text) {
    if (placeholders.contains(c)) {
      if (!run.isEmpty()) out << HintPiece{run, std::nullopt};
      run.clear();
      out << HintPiece{QString(), c};
    } else {
      run += c;
    }
  }
  // An empty text still yields one empty piece, so the result has at least one entry.
  if (!run.isEmpty() || out.isEmpty()) out << HintPiece{run, std::nullopt};
  return out;
}

InlineSpan hotkeyPillSpan(const QString &label, std::function<void()> onTap) {
  return [label, onTap] { return new HotkeyPill(label, onTap); };
}

PillHintText::PillHintText(const QString &text, const QMap<QChar, InlineSpan> &spans, QMargins padding,
                           QWidget *parent)
    : QWidget(parent), padding_(padding) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  pieces_ = splitHint(text, spans.keys());
  for (HintPiece &piece : pieces_) {
    if (!piece.isSpan()) continue;
    // The factory runs once per occurrence, so a placeholder used twice gets two widgets. They are
    // appended in text order, which flow relies on to match them with the pieces.
    QWidget *view = spans.value(*piece.placeholder)();
    view->setParent(this);
    view->show();
    views_ << view;
  }
}

QString PillHintText::plainText() const {
  QString out;
  for (const HintPiece &p : pieces_)
    if (!p.isSpan()) out += p.text;
  return out;
}

// Lays the words and views out in lines of width (reading order), returns the
// height of the paragraph.
double PillHintText::flow(double width, QList<Item> *items) const {
  const KitTextStyle style = hintStyle(this);
  const QFontMetricsF metrics(style.font());
  const double lineHeight = std::max(style.lineHeight, metrics.height());
  QList<Item> all;
  int view = 0;
  for (const HintPiece &p : pieces_) {
    if (!p.isSpan()) {
      for (const QString &w : words(p.text)) all << Item{w, nullptr, {}, 0};
    } else {
      all << Item{QString(), views_.value(view++), {}, 0};
    }
  }
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  double y = 0;
  int lineStart = 0;
  double x = 0;
  double lineH = lineHeight;
  // Runs once a line's members are known, since a tall view changes the place of the whole line:
  // with text 20 high beside a view 28 high, the words move down by 4.
  const auto finishLine = [&](int end) {
    // Centre views on the line's middle and set the text baseline.
    for (int i = lineStart; i < end; ++i) {
      Item &it = all[i];
      it.rect.moveTop(y + (lineH - it.rect.height()) / 2);
      it.baseline = y + (lineH - metrics.height()) / 2 + metrics.ascent();
      // Lines are built from the left and mirrored here: in a width of 300, an item at 0 to 40
      // moves to 260 to 300.
      if (rtl) it.rect.moveLeft(width - it.rect.right());
    }
    y += lineH;
    lineStart = end;
    x = 0;
    lineH = lineHeight;
  };
  for (int i = 0; i < all.size(); ++i) {
    Item &it = all[i];
    QSizeF size;
    double fit;  // the width that must fit: a word's trailing spaces may overhang
    if (it.view) {
      size = QSizeF(preferredSize(it.view));
      fit = size.width();
    } else {
      size = QSizeF(metrics.horizontalAdvance(it.word), metrics.height());
      fit = metrics.horizontalAdvance(it.word.trimmed());
    }
    // At width 100 and x 70, a word 30 wide with a 5 wide space still fits. The test for x > 0
    // keeps an item wider than the line from leaving an empty line before it.
    if (x > 0 && x + fit > width) finishLine(i);
    it.rect = QRectF(x, 0, size.width(), size.height());
    x += size.width();
    lineH = std::max(lineH, size.height());
  }
  // Closes the last line even when there are no items, so an empty hint is still one line high.
  finishLine(all.size());
  if (items) *items = all;
  return y;
}

int PillHintText::heightForWidth(int width) const {
  const double inner = std::max(0, width - padding_.left() - padding_.right());
  return static_cast<int>(std::ceil(flow(inner, nullptr))) + padding_.top() + padding_.bottom();
}

QSize PillHintText::sizeHint() const { return QSize(360, heightForWidth(360)); }

// Must run whenever the width or the direction changes, because painting uses the stored
// rectangles.
void PillHintText::apply() {
  const double inner = std::max(0, width() - padding_.left() - padding_.right());
  flow(inner, &items_);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // The padding is mirrored too: in a right-to-left layout the right padding lies on the left
  // side.
  const QPointF origin(rtl ? padding_.right() : padding_.left(), padding_.top());
  for (Item &it : items_) {
    it.rect.translate(origin);
    it.baseline += origin.y();
    if (it.view) it.view->setGeometry(it.rect.toRect());
  }
  update();
}

void PillHintText::resizeEvent(QResizeEvent *) { apply(); }

bool PillHintText::event(QEvent *e) {
  // A change of direction need not bring a resize, so the lines are placed again here.
  if (e->type() == QEvent::LayoutDirectionChange) apply();
  return QWidget::event(e);
}

void PillHintText::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const KitTextStyle style = hintStyle(this);
  p.setFont(style.font());
  p.setPen(QColor::fromRgba(style.color));
  const QFontMetricsF metrics(style.font());
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  for (const Item &it : items_) {
    if (it.view) continue;
    // The space after a word sits on its reading-order end: on the left in a
    // right-to-left line, also after a left-to-right word such as a name.
    const QString text = it.word.trimmed();
    const double x = rtl ? it.rect.right() - metrics.horizontalAdvance(text) : it.rect.left();
    p.drawText(QPointF(x, it.baseline), text);
  }
}

}  // namespace frambo
