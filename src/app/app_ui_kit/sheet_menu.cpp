/*
 * Shows menu entries as a column of widgets, in one form for sheets and another for popups. The
 * constructor reduces the entries once to items and dividers, and _build creates the widgets from
 * that stored list, so setInPopup can discard one form and build the other. A click on a
 * SheetMenuRow runs the item's onTap with the row as argument; the row does not close the sheet
 * itself, so that is left to the handler.
 */
#include "app/app_ui_kit/sheet_blocks.h"
#include "app/app_ui_kit/theme.h"
#include "app/app_ui_kit/tokens.h"
#include "toolkit/icons/stock_icons.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>
#include <QVBoxLayout>

namespace frambo {

namespace {
QColor onSurfaceVariant(const QWidget *w) { return QColor::fromRgba(themeOf(w).colorScheme.roles.onSurfaceVariant); }
}  // namespace

// Puts a divider before a danger item that directly follows a normal one. Normal A, danger B and
// danger C become A, divider, B, C. A danger item that comes first or after an explicit divider
// gets no extra one.
std::vector<std::variant<AppBottomSheetMenuItem, AppBottomSheetMenuDivider>> _withDangerDividers(
    std::vector<AppBottomSheetMenuEntry> entries) {
  std::vector<std::variant<AppBottomSheetMenuItem, AppBottomSheetMenuDivider>> out;
  for (AppBottomSheetMenuEntry &entry : entries) {
    if (auto *item = std::get_if<AppBottomSheetMenuItem>(&entry)) {
      if (item->danger && !out.empty()) {
        const auto *before = std::get_if<AppBottomSheetMenuItem>(&out.back());
        if (before && !before->danger) out.emplace_back(AppBottomSheetMenuDivider{});
      }
      out.emplace_back(std::move(*item));
    } else {
      // The frame only marks the place of a divider. It is never shown, so it is released here
      // through the event loop.
      if (auto *frame = std::get_if<QFrame *>(&entry); frame && *frame) (*frame)->deleteLater();
      out.emplace_back(AppBottomSheetMenuDivider{});
    }
  }
  return out;
}

AppBottomSheetMenu::AppBottomSheetMenu(std::vector<AppBottomSheetMenuEntry> entries, QWidget *parent)
    : QWidget(parent), entries_(_withDangerDividers(std::move(entries))) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _build();
}

void AppBottomSheetMenu::setInPopup(bool inPopup) {
  if (inPopup_ == inPopup) return;
  inPopup_ = inPopup;
  _build();
}

QWidget *makeDesktopPopupMenuItem(const AppBottomSheetMenuItem &item);

void AppBottomSheetMenu::_build() {
  // Deleting a widget also takes it out of its layout, so the column added at the end does not
  // pile up on the old one. Pointers to rows of the earlier build are invalid from here on.
  delete built_;
  auto *column = new QWidget;
  auto *col = new QVBoxLayout(column);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  for (const auto &entry : entries_) {
    if (const auto *item = std::get_if<AppBottomSheetMenuItem>(&entry)) {
      if (inPopup_) {
        col->addWidget(makeDesktopPopupMenuItem(*item));
      } else {
        // The side margins sit in a wrapper, so the highlight that the row paints over its whole
        // rectangle ends 16 short of the sheet's edges.
        auto *row = new QWidget;
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(16, 0, 16, 0);
        rowLayout->addWidget(new SheetMenuRow(*item));
        col->addWidget(row);
      }
    } else {
      col->addWidget(new AppBottomSheetMenuDividerView);
    }
  }
  if (inPopup_) {
    built_ = column;
  } else {
    col->addSpacing(8);
    built_ = new AppBottomSheetBody(column, QMargins(0, 8, 0, 0));
  }
  layout()->addWidget(built_);
}

AppBottomSheetMenuDividerView::AppBottomSheetMenuDividerView(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

void AppBottomSheetMenuDividerView::paintEvent(QPaintEvent *) { QPainter(this).fillRect(rect(), ListColors::separator(this)); }

SheetMenuRow::SheetMenuRow(AppBottomSheetMenuItem item, QWidget *parent) : QAbstractButton(parent), item_(std::move(item)) {
  setText(item_.label);
  setCursor(Qt::PointingHandCursor);
  // With Tab focus only, a mouse click does not move the focus here, which would keep the row
  // highlighted after the pointer has left.
  setFocusPolicy(Qt::TabFocus);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (item_.onTap) item_.onTap(this);
  });
}

QSize SheetMenuRow::sizeHint() const { return {240, 56}; }

void SheetMenuRow::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ThemeData &theme = themeOf(this);
  const QColor ink = item_.danger ? QColor::fromRgba(AppColors::danger) : QColor::fromRgba(theme.colorScheme.roles.onSurface);
  if (underMouse() || isDown() || hasFocus()) {
    QColor layer = QColor::fromRgba(theme.colorScheme.roles.onSurface);
    layer.setAlphaF(isDown() ? 0.12 : 0.08);
    p.setPen(Qt::NoPen);
    p.setBrush(layer);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
  }
  // Leading box at least 28 wide, then the list row's 16 gap.
  const Qt::LayoutDirection dir = layoutDirection();
  StockIcons::paint(p, QStyle::visualRect(dir, rect(), QRect(0, (height() - 24) / 2, 24, 24)), item_.icon,
                    item_.danger ? ink : onSurfaceVariant(this));
  const KitTextStyle style = theme.textTheme.titleMedium;
  p.setFont(style.font());
  p.setPen(ink);
  // The text starts at 44. A row 240 wide leaves it 196, from 44 to 240, or from 0 to 196 when
  // mirrored for right-to-left; the maximum with 0 covers rows narrower than 44.
  const QRect text = QStyle::visualRect(dir, rect(), QRect(28 + 16, 0, std::max(0, width() - 44), height()));
  // AlignAbsolute stops Qt from swapping left and right by itself, since the side is already
  // chosen from the direction here.
  p.drawText(text, Qt::AlignVCenter | Qt::AlignAbsolute | (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft),
             QFontMetrics(p.font()).elidedText(item_.label, Qt::ElideRight, text.width()));
}

void SheetMenuRow::enterEvent(QEnterEvent *e) {
  // paintEvent reads underMouse(), so the highlight needs a repaint when the pointer enters, and
  // again when it leaves.
  update();
  QAbstractButton::enterEvent(e);
}

void SheetMenuRow::leaveEvent(QEvent *e) {
  update();
  QAbstractButton::leaveEvent(e);
}

}  // namespace frambo
