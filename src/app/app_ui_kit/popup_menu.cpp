/*
 * Opens a menu as a popup beside the button that asked for it and hands back the value its route
 * completes with. showDesktopPopupMenuAny builds the content, wraps it in a card if needed, looks
 * for an anchor rectangle and pushes a PopupMenuRoute. The route asks the card for its size,
 * places it by the anchor, animates it and handles the keys. The card draws the surface and
 * scrolls the menu inside it. Anchor rectangles are in window coordinates, while the card's widget
 * is larger than the visible card by the shadow margin on all sides.
 */
#include "app/app_ui_kit/popup_menu.h"

#include "app/app_ui_kit/theme.h"
#include "app/app_ui_kit/tokens.h"
#include "toolkit/icons/stock_icons.h"
#include "toolkit/nav/curves.h"
#include "toolkit/nav/navigator.h"
#include "toolkit/nav/scale_fade_effect.h"
#include "toolkit/paint/shadow.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStyle>
#include <cmath>

namespace frambo {

namespace {

bool isButton(const QWidget *w) {
  if (w->inherits("QAbstractButton")) return true;
  // Widgets that are not QAbstractButtons still count if they report a button role to
  // accessibility.
  if (QAccessibleInterface *a = QAccessible::queryAccessibleInterface(const_cast<QWidget *>(w))) {
    const QAccessible::Role role = a->role();
    return role == QAccessible::Button || role == QAccessible::PushButton;
  }
  return false;
}

std::optional<Rect> windowRectOf(const QWidget *w) {
  // An empty widget is no use as an anchor; buttonRectOf then goes on to its parents.
  if (w->width() <= 0 || w->height() <= 0) return std::nullopt;
  const QPoint origin = w->mapTo(w->window(), QPoint(0, 0));
  return Rect::fromLTWH(origin.x(), origin.y(), w->width(), w->height());
}

constexpr int cardMargin = 24;  // room for the shadows
constexpr double radius = 14;

}  // namespace

// Besides the route it accepts a menu marked as in a popup, which the card's constructor does, so
// the answer is already true before the card is in a route.
bool DesktopPopupMenuScope::isIn(const QWidget *context) {
  for (const QWidget *w = context; w; w = w->parentWidget()) {
    if (qobject_cast<const PopupMenuRoute *>(w)) return true;
    if (auto *menu = qobject_cast<const AppBottomSheetMenu *>(w); menu && menu->inPopup()) return true;
  }
  return false;
}

std::optional<Rect> buttonRectOf(const QWidget *context) {
  for (const QWidget *w = context; w && !w->isWindow(); w = w->parentWidget()) {
    if (isButton(w)) {
      if (auto r = windowRectOf(w)) return r;
    }
  }
  return std::nullopt;
}

std::optional<Rect> buttonRectForPoint(const QWidget *context, Offset point) {
  if (!context) return std::nullopt;
  const QWidget *window = context->window();
  // Rounds down rather than towards zero, so that -0.5 becomes -1, outside the window, and not 0.
  const QWidget *hit = window->childAt(QPoint(int(std::floor(point.dx)), int(std::floor(point.dy))));
  return hit ? buttonRectOf(hit) : std::nullopt;
}

// Tries the button around context, then the caller's fallback, then a button under the window's
// middle. The last resort is an empty rectangle at that middle, so there is always an anchor.
// context must not be null.
Rect popupAnchorFor(const QWidget *context, std::optional<Rect> fallback) {
  if (auto own = buttonRectOf(context)) return *own;
  if (fallback) return *fallback;
  const QWidget *window = context->window();
  const Offset centre(window->width() / 2.0, window->height() / 2.0);
  if (auto r = buttonRectForPoint(context, centre)) return *r;
  return Rect::fromLTWH(centre.dx, centre.dy, 0, 0);
}

DesktopPopupMenuCard::DesktopPopupMenuCard(QWidget *menu, int maxWidth, QWidget *parent)
    : QWidget(parent), menu_(menu), maxWidth_(maxWidth) {
  // Presses on the card do not travel on to the route behind it; mousePressEvent deals with them.
  setAttribute(Qt::WA_NoMousePropagation);
  if (auto *m = qobject_cast<AppBottomSheetMenu *>(menu)) m->setInPopup(true);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->setAutoFillBackground(false);
  // The scroll area takes ownership of menu and turns on its background fill, so the fill has to
  // be turned off after this call for the card's own surface to show through.
  scroll_->setWidget(menu);
  menu->setAutoFillBackground(false);
}

int DesktopPopupMenuCard::shadowMargin() { return cardMargin; }

// Gives the size of the visible card, without the shadow margin. With a maximum width of 280, a
// limit of 400 by 500 and a menu that is naturally 320 wide and needs a height of 700 at 280, the
// result is 280 by 500 and the menu scrolls.
QSize DesktopPopupMenuCard::sizeFor(QSize limit) const {
  // Brings pending layout changes up to date before the hints are read.
  if (menu_->layout()) menu_->layout()->activate();
  const QSize natural = menu_->sizeHint();
  const int w = std::max(0, std::min({maxWidth_, limit.width(), natural.width()}));
  const int want = menu_->hasHeightForWidth() ? menu_->heightForWidth(w) : natural.height();
  return {w, std::max(0, std::min(limit.height(), want))};
}

QRect DesktopPopupMenuCard::cardRect() const { return rect().adjusted(cardMargin, cardMargin, -cardMargin, -cardMargin); }

void DesktopPopupMenuCard::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  scroll_->setGeometry(cardRect());
  // Rounded like the card, so entries never paint over its corners.
  QPainterPath clip;
  // The mask is in the scroll area's own coordinates, hence the start at 0, 0.
  clip.addRoundedRect(QRectF(0, 0, cardRect().width(), cardRect().height()), radius, radius);
  scroll_->setMask(QRegion(clip.toFillPolygon().toPolygon()));
}

// A press on the shadow margin closes the menu, provided its route is the current one; a press on
// the card itself is just consumed.
void DesktopPopupMenuCard::mousePressEvent(QMouseEvent *event) {
  event->accept();
  // The shadow is outside the card.
  if (cardRect().contains(event->position().toPoint())) return;
  if (Route *route = Route::of(this); route && route->isCurrent()) route->maybePop();
}

void DesktopPopupMenuCard::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card = cardRect();
  QPainterPath shape;
  shape.addRoundedRect(QRectF(0, 0, card.width(), card.height()), radius, radius);
  // A tight shadow all round and a soft one dropped below.
  paintElevationShadow(p, shape, Offset(card.left(), card.top()), 0x1F000000, 1.5, false);
  paintElevationShadow(p, shape, Offset(card.left(), card.top() + 3), 0x2E000000, 6, false);
  p.setPen(Qt::NoPen);
  p.setBrush(ListColors::item(this));
  p.drawRoundedRect(card, radius, radius);
}

DesktopPopupMenuItem::DesktopPopupMenuItem(QString icon, QString label, std::optional<QColor> color,
                                           std::function<void(QWidget *)> onTap, QWidget *parent)
    : QAbstractButton(parent), icon_(std::move(icon)), color_(color) {
  setText(label);
  // Items take no keyboard focus: the route handles the arrow and Enter keys and calls click,
  // which runs the same onTap as the mouse.
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::PointingHandCursor);
  connect(this, &QAbstractButton::clicked, this, [this, onTap] {
    if (onTap) onTap(this);
  });
}

// A label 80.3 wide counts as 81 + 1 = 82, which makes the item 152 wide. The height is at least
// 44. The same 16, 24 and 14 are used in paintEvent and must stay equal.
QSize DesktopPopupMenuItem::sizeHint() const {
  // Fractional advances: the whole-pixel width may cut the last letter.
  const QFontMetricsF fm(themeOf(this).textTheme.titleMedium.withWeight(400).font());
  const int label = int(std::ceil(fm.horizontalAdvance(text()))) + 1;
  return {16 + 24 + 14 + label + 16, 10 + std::max(24, int(std::ceil(fm.height()))) + 10};
}

void DesktopPopupMenuItem::setHighlighted(bool on) {
  if (highlighted_ == on) return;
  highlighted_ = on;
  update();
}

void DesktopPopupMenuItem::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const ThemeData &theme = themeOf(this);
  const QColor ink = color_ ? *color_ : QColor::fromRgba(theme.colorScheme.roles.onSurface);
  if (highlighted_ || underMouse() || isDown()) {
    QColor layer = QColor::fromRgba(theme.colorScheme.roles.onSurface);
    layer.setAlphaF(isDown() ? 0.12 : 0.08);
    p.fillRect(rect(), layer);
  }
  p.setRenderHint(QPainter::Antialiasing);
  const Qt::LayoutDirection dir = layoutDirection();
  // visualRect mirrors the place for right-to-left layouts: in an item 200 wide the icon moves
  // from x 16 to 160.
  StockIcons::paint(p, QStyle::visualRect(dir, rect(), QRect(16, (height() - 24) / 2, 24, 24)), icon_,
                    color_ ? *color_ : QColor::fromRgba(theme.colorScheme.roles.onSurfaceVariant));
  const QFont font = theme.textTheme.titleMedium.withWeight(400).font();
  p.setFont(font);
  p.setPen(ink);
  const QRect text = QStyle::visualRect(dir, rect(), QRect(16 + 24 + 14, 0, std::max(0, width() - 16 - 24 - 14 - 16), height()));
  // The side is already chosen from the direction, so AlignAbsolute keeps Qt from swapping it
  // again.
  p.drawText(text, Qt::AlignVCenter | Qt::AlignAbsolute | (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft),
             QFontMetrics(font).elidedText(this->text(), Qt::ElideRight, text.width()));
}

// The hover layer depends on underMouse at paint time, so entering and leaving each need a
// repaint.
void DesktopPopupMenuItem::enterEvent(QEnterEvent *e) {
  update();
  QAbstractButton::enterEvent(e);
}

void DesktopPopupMenuItem::leaveEvent(QEvent *e) {
  update();
  QAbstractButton::leaveEvent(e);
}

// A danger item gets a fixed colour; the others pass none and take the theme's colours when
// painted. The item has no parent yet, so the caller must place it.
QWidget *makeDesktopPopupMenuItem(const AppBottomSheetMenuItem &item) {
  return new DesktopPopupMenuItem(item.icon, item.label,
                                  item.danger ? std::optional<QColor>(QColor::fromRgba(AppColors::danger)) : std::nullopt,
                                  item.onTap);
}

PopupMenuRoute::PopupMenuRoute(DesktopPopupMenuCard *card, Rect anchor)
    : Route(RouteSettings{popupTransitionMs, Qt::transparent, true, QStringLiteral("Dismiss")}),
      card_(card),
      anchor_(anchor) {
  card_->setParent(this);
  effect_ = new ScaleFadeEffect(card_);
  // The card owns the effect from here on; the route keeps a pointer to drive it.
  card_->setGraphicsEffect(effect_);
}

QRect PopupMenuRoute::contentRect() const { return card_->geometry().adjusted(cardMargin, cardMargin, -cardMargin, -cardMargin); }

// Measures and places the card anew on each call, so it also follows a changed window size, then
// sets the state of the animation.
void PopupMenuRoute::applyProgress(double progress) {
  if (width() <= 0 || height() <= 0) return;
  const Size window(width(), height());
  const PopupAtAnchorLayoutDelegate delegate(anchor_, {});
  const Size limit = delegate.maxChildSize(window);
  const QSize size = card_->sizeFor(QSize(int(limit.width), int(limit.height)));
  const Offset at = delegate.getPositionForChild(window, Size(size.width(), size.height()));
  const QRect card(int(std::round(at.dx)), int(std::round(at.dy)), size.width(), size.height());
  // The position was found for the visible card; the margin is added afterwards. A card of 200 by
  // 100 at (50, 60) gives a widget of 248 by 148 at (26, 36).
  card_->setGeometry(card.adjusted(-cardMargin, -cardMargin, cardMargin, cardMargin));
  card_->show();
  const double opacity = easeOutCubic().valueForProgress(progress);
  // Grows from 0.9 to 1. easeOutBack passes 1 on the way, so the card is briefly a little larger
  // than its final size.
  const double scale = 0.9 + 0.1 * easeOutBack().valueForProgress(progress);
  // The anchor's middle in the card's coordinates, so the card seems to grow out of the button. It
  // uses the card's position and must follow setGeometry.
  const QPointF origin = anchor_.center().toQt() - QPointF(card_->pos());
  effect_->setState(opacity, scale, origin);
}

QList<DesktopPopupMenuItem *> PopupMenuRoute::_items() const { return card_->findChildren<DesktopPopupMenuItem *>(); }

void PopupMenuRoute::keyPressEvent(QKeyEvent *event) {
  const int key = event->key();
  if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Return || key == Qt::Key_Enter) {
    event->accept();
    const QList<DesktopPopupMenuItem *> items = _items();
    // The keys are taken even when there is nothing to do, so they do not reach other handlers
    // while the menu closes.
    if (items.isEmpty() || isClosing()) return;
    int current = -1;
    for (int i = 0; i < items.size(); ++i) {
      if (items[i]->isHighlighted()) current = i;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // A held Enter key does not activate an item, as repeats are dropped.
      if (current >= 0 && !event->isAutoRepeat()) items[current]->click();
      return;
    }
    const int step = key == Qt::Key_Down ? 1 : -1;
    // Wraps at both ends: with four items Down from 3 gives 8 % 4 = 0, and Up from 0 gives 3. The
    // added size keeps the left side from going negative. With no highlight, Down starts at the
    // first item and Up at the last.
    const int next = current < 0 ? (step > 0 ? 0 : int(items.size()) - 1) : (current + step + int(items.size())) % int(items.size());
    for (int i = 0; i < items.size(); ++i) items[i]->setHighlighted(i == next);
    card_->scrollArea()->ensureWidgetVisible(items[next], 0, 0);
    return;
  }
  Route::keyPressEvent(event);
}

QCoro::Task<std::optional<std::any>> showDesktopPopupMenuAny(QWidget *context, SheetContentBuilder builder,
                                                             std::optional<Rect> fallback) {
  // A missing context or an empty result from the builder ends the call with no value, just as if
  // nothing had been chosen.
  if (!context) co_return std::nullopt;
  QWidget *content = builder(context);
  if (!content) co_return std::nullopt;
  auto *card = qobject_cast<DesktopPopupMenuCard *>(content);
  // A builder may return a finished card, for instance with its own maximum width; other content
  // is wrapped here.
  if (!card) card = new DesktopPopupMenuCard(content);
  auto *route = new PopupMenuRoute(card, popupAnchorFor(context, fallback));
  // Taken before the push, so that what follows waits on the completion alone and uses neither
  // route nor context.
  auto completion = route->completion();
  Navigator::rootOf(context)->push(route);
  co_return co_await awaitCompletionValue(std::move(completion));
}

}  // namespace frambo
