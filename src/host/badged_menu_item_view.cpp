/*
 * Draws a menu row by hand, a title on the left and a rounded badge on the right, and turns a
 * mouse release on it into a trigger of the wrapped action. The constructor measures title and
 * badge once for the size hint; at paint time the pill is placed from the right edge of the
 * current width, and the title gets what is left. Hover state and the enclosing menu's active
 * entry together decide the highlight. The action is held weakly, so painting and clicks check
 * that it still exists.
 */
#include "host/badged_menu_item_view.h"

#include <QAction>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <cmath>

namespace frambo {

namespace {

constexpr int kHeight = 22;
constexpr int kLeading = 14;   // title inset
constexpr int kTrailing = 12;  // pill inset from the right edge
constexpr int kGap = 12;       // minimum space between title and pill
constexpr int kPillHeight = 18;
constexpr int kPillPadding = 7;

QFont pillFont() {
  QFont font;
  // Points of the menu geometry are logical pixels.
  font.setPixelSize(11);
  font.setWeight(QFont::DemiBold);
  return font;
}

QSizeF pillSize(const QString &text) {
  return {std::ceil(QFontMetricsF(pillFont()).horizontalAdvance(text)) + 2 * kPillPadding, double(kPillHeight)};
}

void paintPill(QPainter &p, const QRectF &rect, const QString &text) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath pill;
  pill.addRoundedRect(rect, kPillHeight / 2.0, kPillHeight / 2.0);
  p.fillPath(pill, QColor(222, 59, 59));
  p.setFont(pillFont());
  p.setPen(Qt::white);
  const QFontMetricsF m(pillFont());
  // Text is drawn from its baseline, so the ascent is added to the centred top: with height 14 and
  // ascent 11, top is 2 and the baseline 13 below the pill's edge.
  const double top = rect.top() + (kPillHeight - m.height()) / 2;
  p.drawText(QPointF(rect.left() + kPillPadding, top + m.ascent()), text);
  p.restore();
}

}  // namespace

BadgedMenuItemView::BadgedMenuItemView(QAction *item, const QString &badge, QWidget *parent)
    : QWidget(parent), item_(item), title_(item->text()) {
  pill_ = pillImage(badge);
  const double labelWidth = QFontMetricsF(font()).horizontalAdvance(title_);
  const double accessory = pillSize(badge).width();
  // A title 60.3 wide with a 34 wide pill gives 60.3 + 14 + 12 + 34 + 12 = 132.3, rounded up to
  // 133.
  initialSize_ = QSize(static_cast<int>(std::ceil(labelWidth + kLeading + kGap + accessory + kTrailing)), kHeight);
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setMouseTracking(true);
  setProperty("badge", badge);
}

QImage BadgedMenuItemView::pillImage(const QString &text, qreal devicePixelRatio) {
  const QSizeF size = pillSize(text);
  QImage image((size * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
  // Set before the painter opens, so that painting stays in logical units: at ratio 2 a 34x18 pill
  // fills 68x36 pixels.
  image.setDevicePixelRatio(devicePixelRatio);
  image.fill(Qt::transparent);
  QPainter p(&image);
  paintPill(p, QRectF(QPointF(0, 0), size), text);
  return image;
}

QRect BadgedMenuItemView::pillRect() const {
  const QSize s = (QSizeF(pill_.size()) / pill_.devicePixelRatio()).toSize();
  return {width() - kTrailing - s.width(), (height() - s.height()) / 2, s.width(), s.height()};
}

QRect BadgedMenuItemView::labelRect() const {
  const int h = QFontMetrics(font()).height();
  // Never negative, however narrow the row gets. At 133 wide with a 34 wide pill, the pill starts
  // at 87 and the title gets 65.
  const int w = std::max(0, pillRect().left() - 8 - kLeading);
  return {kLeading, (height() - h) / 2, w, h};
}

bool BadgedMenuItemView::highlighted() const {
  if (!item_ || !item_->isEnabled()) return false;
  if (hovered_) return true;
  // Without hover, the nearest enclosing menu decides; with no entry set the answer is false.
  for (const QWidget *w = parentWidget(); w; w = w->parentWidget()) {
    if (const auto *menu = qobject_cast<const QMenu *>(w)) return entry_ && menu->activeAction() == entry_;
  }
  return false;
}

void BadgedMenuItemView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const bool enabled = item_ && item_->isEnabled();
  const bool highlighted = this->highlighted();
  if (highlighted) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath bg;
    bg.addRoundedRect(QRectF(rect()).adjusted(5, 0, -5, 0), 5, 5);
    p.fillPath(bg, palette().color(QPalette::Active, QPalette::Highlight));
  }
  const QColor text = !item_       ? palette().color(QPalette::WindowText)
                      : !enabled   ? palette().color(QPalette::Disabled, QPalette::WindowText)
                      : highlighted ? palette().color(QPalette::Active, QPalette::HighlightedText)
                                    : palette().color(QPalette::WindowText);
  p.setPen(text);
  const QRect label = labelRect();
  p.setClipRect(label);
  p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title_);
  // The pill lies outside the title's clip and would not show with it still on.
  p.setClipping(false);
  paintPill(p, pillRect(), property("badge").toString());
}

void BadgedMenuItemView::mouseReleaseEvent(QMouseEvent *event) {
  event->accept();
  if (!item_ || !item_->isEnabled()) return;
  // Close first: an action that opens a window must not land under the menu.
  for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
    if (auto *menu = qobject_cast<QMenu *>(w)) menu->close();
  }
  QPointer<QAction> item = item_;
  // Runs on a later turn of the event loop; the action as context drops the call if it is
  // destroyed first.
  QTimer::singleShot(0, item, [item] {
    if (item) item->trigger();
  });
}

void BadgedMenuItemView::enterEvent(QEnterEvent *) {
  hovered_ = true;
  update();
}

void BadgedMenuItemView::leaveEvent(QEvent *) {
  hovered_ = false;
  update();
}

}  // namespace frambo
