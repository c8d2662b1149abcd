/*
 * Offers a list of titles, with at most one checked, and closes the sheet with the index of the
 * clicked row. The constructor stacks an optional title over a scrolling column of ChoiceRow
 * widgets. heightForWidth asks for the full height of both up to a share of the window's height,
 * and beyond that the list scrolls. A row keeps the check mark it was built with, since a click
 * ends the sheet instead of moving the mark.
 */
#include "app/app_ui_kit/single_choice_sheet.h"

#include "app/app_ui_kit/sheet_blocks.h"
#include "app/app_ui_kit/sheets.h"
#include "app/app_ui_kit/theme.h"
#include "app/app_ui_kit/tokens.h"
#include "toolkit/icons/stock_icons.h"

#include <QLabel>
#include <QPainter>
#include "app/app_ui_kit/edge_faded_scroll.h"

#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace frambo {

ChoiceRow::ChoiceRow(const QString &title, bool checked, QWidget *parent) : QAbstractButton(parent), checked_(checked) {
  setText(title);
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
}

QSize ChoiceRow::sizeHint() const { return {240, 56}; }

void ChoiceRow::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const ThemeData &theme = themeOf(this);
  if (underMouse() || isDown() || hasFocus()) {
    QColor layer = QColor::fromRgba(theme.colorScheme.roles.onSurface);
    layer.setAlphaF(isDown() ? 0.12 : 0.08);
    p.fillRect(rect(), layer);
  }
  p.setRenderHint(QPainter::Antialiasing);
  const QFont font = theme.textTheme.bodyLarge.font();
  p.setFont(font);
  p.setPen(QColor::fromRgba(theme.colorScheme.roles.onSurface));
  const Qt::LayoutDirection dir = layoutDirection();
  // In a row 360 wide, checked text runs from 16 to 304 and the mark from 312 to 336; unchecked
  // text may run on to 336.
  const int right = checked_ ? 16 + 24 + 16 : 24;
  const QRect textRect = QStyle::visualRect(dir, rect(), QRect(16, 0, std::max(0, width() - 16 - right), height()));
  // The side is already picked from the direction, and AlignAbsolute keeps Qt from mirroring it a
  // second time.
  p.drawText(textRect, Qt::AlignVCenter | Qt::AlignAbsolute | (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft),
             QFontMetrics(font).elidedText(text(), Qt::ElideRight, textRect.width()));
  if (checked_) {
    StockIcons::paint(p, QStyle::visualRect(dir, rect(), QRect(width() - 24 - 24, (height() - 24) / 2, 24, 24)), u"check",
                      AppColors::primaryOf(this));
  }
}

void ChoiceRow::enterEvent(QEnterEvent *e) {
  // Hovering changes what paintEvent draws, so entering and leaving each ask for a repaint.
  update();
  QAbstractButton::enterEvent(e);
}

void ChoiceRow::leaveEvent(QEvent *e) {
  update();
  QAbstractButton::leaveEvent(e);
}

_SingleChoiceSheet::_SingleChoiceSheet(const QStringList &titles, std::optional<int> selected, const QString &title,
                                       QWidget *parent)
    : QWidget(parent) {
  auto *column = new QWidget;
  auto *col = new QVBoxLayout(column);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  if (!title.isEmpty()) {
    QLabel *label = sheetText(
        title, [](const QWidget *w) { return themeOf(w).textTheme.titleMedium.font(); },
        [](const QWidget *w) { return QColor::fromRgba(themeOf(w).colorScheme.roles.onSurface); });
    label->setObjectName(QStringLiteral("sheetTitle"));
    label->setContentsMargins(16, 12, 16, 4);
    col->addWidget(label);
    // Set only when there is a title; heightForWidth counts the label's height on that condition.
    titleLabel_ = label;
  }
  list_ = new QWidget;
  list_->setAutoFillBackground(false);
  auto *rows = new QVBoxLayout(list_);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  for (int i = 0; i < titles.size(); ++i) {
    // Without a selection, or with an index outside the list, no row is checked.
    auto *row = new ChoiceRow(titles[i], selected && *selected == i);
    // The index is captured by value because the loop has ended by the time of a click. closeSheet
    // stores it as an int, and showAppBottomSheet yields none if asked for another type.
    connect(row, &QAbstractButton::clicked, this, [this, i] { closeSheet(this, i); });
    rows->addWidget(row);
    rows_.append(row);
  }
  // Takes up spare height, so that a short list stays at the top with its rows at their own
  // height.
  rows->addStretch();
  auto *scroll = new EdgeFadedVerticalScroll(list_);
  // The stretch factor gives the remaining height to the list, so the title stays in place while
  // the rows scroll.
  col->addWidget(scroll, 1);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new AppBottomSheetBody(column, QMargins(0, 0, 0, 0)));
}

int _SingleChoiceSheet::heightForWidth(int) const {
  int natural = int(effectiveBottomPadding(this)) + list_->sizeHint().height();
  if (titleLabel_) natural += titleLabel_->sizeHint().height();
  // Ten rows of 56 need 560, but a window 600 high allows 0.8 x 600 = 480, so the sheet gets 480
  // and the list scrolls. Three rows need 168 plus title and bottom padding, and get just that.
  const int limit = int(0.8 * (window() ? window()->height() : 600));
  return std::min(natural, limit);
}

QSize _SingleChoiceSheet::sizeHint() const { return {360, heightForWidth(360)}; }

}  // namespace frambo
