/*
 * Lays out and paints the header of a sheet and the title bar of a page, with the icon button that
 * serves as their close and back control. Pressing either control goes through
 * maybePopNearestRoute, so the navigator decides whether its top route leaves. The sheet header
 * has fixed geometry, whereas the page bar computes its own in relayout, which places the child
 * widgets and stores the title rectangle that paintEvent later draws into. Both bars put their
 * leading control on the right in right-to-left layouts.
 */
#include "app/app_ui_kit/card_header_bar.h"

#include "app/app_ui_kit/text_block.h"
#include "app/app_ui_kit/tokens.h"
#include "toolkit/icons/stock_icons.h"
#include "toolkit/nav/navigator.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

namespace frambo {

Navigator *nearestNavigator(const QWidget *context) { return Navigator::find(context); }

bool navigatorCanPop(const QWidget *context) {
  Navigator *nav = nearestNavigator(context);
  // Two conditions: the navigator has something to pop, and the route holding context can itself
  // be popped from. Without a navigator the answer is false.
  return nav && nav->canPop() && Navigator::canPopFrom(context);
}

bool maybePopNearestRoute(const QWidget *context) {
  Navigator *nav = nearestNavigator(context);
  return nav && nav->maybePop();
}

// -- KitIconButton

KitIconButton::KitIconButton(const QString &icon, std::function<void()> onPressed, QWidget *parent)
    : QAbstractButton(parent), icon_(icon), onPressed_(std::move(onPressed)) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  // Takes focus from the Tab key but not from a mouse click.
  setFocusPolicy(Qt::TabFocus);
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (onPressed_) {
      // Runs a copy, because the action may close the sheet and destroy this button along with
      // onPressed_; the copy keeps the callable alive until it returns.
      const auto action = onPressed_;
      action();
    }
  });
}

void KitIconButton::setCircleColor(std::optional<QColor> color) {
  circle_ = color;
  update();
}

void KitIconButton::setIconColor(std::optional<QColor> color) {
  iconColor_ = color;
  update();
}

void KitIconButton::setIconSize(int size) {
  iconSize_ = size;
  // The size hint follows the icon size, so the surrounding layout has to ask for it again.
  updateGeometry();
}

void KitIconButton::setMirrored(bool mirrored) {
  mirrored_ = mirrored;
  update();
}

QSize KitIconButton::sizeHint() const { return QSize(iconSize_ + 8, iconSize_ + 8); }

void KitIconButton::enterEvent(QEnterEvent *e) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(e);
}

void KitIconButton::leaveEvent(QEvent *e) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(e);
}

void KitIconButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ThemeData &theme = themeOf(this);
  // A colour set on the button wins, then the theme's app bar icon colour, then onSurfaceVariant.
  const QColor color = iconColor_.value_or(
      QColor::fromRgba(theme.appBar.iconColor.value_or(theme.colorScheme.roles.onSurfaceVariant)));
  const double d = std::min(width(), height());
  // The largest circle that fits, centred: a 48 by 40 button gets a diameter of 40 starting at x
  // 4.
  const QRectF circle(QPointF((width() - d) / 2, (height() - d) / 2), QSizeF(d, d));
  p.setPen(Qt::NoPen);
  if (circle_) {
    p.setBrush(*circle_);
    p.drawEllipse(circle);
  }
  if (isDown() || hovered_) {
    p.setBrush(withAlpha(color, isDown() ? 0.12 : 0.08));
    p.drawEllipse(circle);
  }
  const QRectF box(circle.center() - QPointF(iconSize_ / 2.0, iconSize_ / 2.0), QSizeF(iconSize_, iconSize_));
  if (mirrored_) {
    // Flips around the icon's own centre, so it stays in its box. The transform is not restored,
    // so anything painted after the icon would be mirrored too.
    p.translate(box.center());
    p.scale(-1, 1);
    p.translate(-box.center());
  }
  StockIcons::paint(p, box, icon_, color);
}

// -- CardHeaderBar

KitIconButton *CardHeaderBar::roundButton(QWidget *context, std::function<void()> onPressed) {
  auto *button = new KitIconButton(QStringLiteral("close"), std::move(onPressed), context);
  // Larger than the size hint of 32, which gives a circle 40 across around the 24-pixel icon.
  button->setFixedSize(40, 40);
  // The colours are read from the theme inside the callback, so a change of theme replaces both.
  onThemeChange(button, [button] {
    const SchemeRoles &roles = themeOf(button).colorScheme.roles;
    button->setCircleColor(QColor::fromRgba(roles.surfaceContainerHighest));
    button->setIconColor(QColor::fromRgba(roles.onSurface));
  });
  return button;
}

CardHeaderBar::CardHeaderBar(const QString &title, QWidget *parent) : QWidget(parent), title_(title) {
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  close_ = roundButton(this, [this] { maybePopNearestRoute(this); });
}

QRectF CardHeaderBar::titleRect() const {
  // What is left beside the square slot of the close button, less 8 pixels on each side. At width
  // 320 the title runs from 52 to 312, or from 8 to 268 in right-to-left. A bar narrower than the
  // slot gives width 0.
  const double rest = std::max(0, width() - kHeight);
  const double x = layoutDirection() == Qt::RightToLeft ? 0 : kHeight;
  return QRectF(x + 8, 0, std::max(0.0, rest - 16), kHeight);
}

void CardHeaderBar::resizeEvent(QResizeEvent *) {
  // The 40-pixel button is centred in a 44-pixel square, so it sits 2 pixels from the edges; in
  // right-to-left at width 320 its x is 278.
  const int x = layoutDirection() == Qt::RightToLeft ? width() - kHeight : 0;
  close_->move(x + (kHeight - close_->width()) / 2, (kHeight - close_->height()) / 2);
}

bool CardHeaderBar::event(QEvent *e) {
  // A change of direction brings no resize, so the button is moved by hand. Passing null works
  // because resizeEvent ignores its argument.
  if (e->type() == QEvent::LayoutDirectionChange) resizeEvent(nullptr);
  return QWidget::event(e);
}

void CardHeaderBar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const QRectF r = titleRect();
  TextBlock title(title_, AppFonts::nameStyle(this), TextBlockOptions{1, true, Qt::AlignHCenter, layoutDirection()});
  const QSizeF s = title.layout(r.width());
  title.paint(p, QPointF(r.left(), (height() - s.height()) / 2));
}

// -- AppScreenBar

AppScreenBar::AppScreenBar(AppScreenBarOptions options, QWidget *parent)
    : QWidget(parent), options_(std::move(options)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  for (QWidget *w : options_.actions) {
    w->setParent(this);
    // Needed because setParent hides a widget. Entries of actions must not be null, unlike the
    // optional views below.
    w->show();
  }
  for (QWidget *w : {options_.bottom, options_.leading, options_.titleWidget}) {
    if (!w) continue;
    w->setParent(this);
    w->show();
  }
  // The toolbar's 56 pixels plus the bottom view: a view 48 high makes the bar 104.
  setFixedHeight(preferredHeight());
}

QWidget *AppScreenBar::leadingView() const {
  if (options_.leading) return options_.leading;
  // Null until relayout has created the back button, and whenever the route cannot go back.
  return back_;
}

bool AppScreenBar::hasLeading() const { return options_.leading || navigatorCanPop(this); }

// Unless told otherwise, a title widget is centred and a plain text title is not.
bool AppScreenBar::titleCentered() const { return options_.centerTitle.value_or(options_.titleWidget != nullptr); }

double AppScreenBar::titleSpacing() const {
  // An explicit value wins. Otherwise the gap is 16 without a leading view, 8 between a leading
  // view and an uncentred title, and the theme's value for a centred one.
  if (options_.titleSpacing) return *options_.titleSpacing;
  if (!hasLeading()) return 16;
  if (!titleCentered()) return 8;
  return themeOf(this).appBar.titleSpacing;
}

int AppScreenBar::preferredHeight() const {
  return kToolbarHeight + (options_.bottom ? preferredSize(options_.bottom).height() : 0);
}

QSize AppScreenBar::sizeHint() const { return QSize(360, preferredHeight()); }

// Whether a back button is due depends on the route around the bar, so it is worked out again on
// show, on resize and on a change of parent.
void AppScreenBar::showEvent(QShowEvent *) { relayout(); }

void AppScreenBar::resizeEvent(QResizeEvent *) { relayout(); }

bool AppScreenBar::event(QEvent *e) {
  if (e->type() == QEvent::LayoutDirectionChange || e->type() == QEvent::ParentChange) relayout();
  return QWidget::event(e);
}

// Positions are computed as for left-to-right and mirrored at the end, so the arithmetic below has
// a single direction.
void AppScreenBar::relayout() {
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const auto place = [&](QWidget *w, QRectF r) {
    // In a bar 360 wide, a rectangle from 0 to 40 moves to 320 to 360.
    if (rtl) r.moveLeft(width() - r.right());
    w->setGeometry(r.toRect());
  };
  // The automatic back button of a route that can go back.
  const bool wantBack = !options_.leading && navigatorCanPop(this);
  if (wantBack && !back_) {
    back_ = new KitIconButton(QStringLiteral("arrow_forward"), [this] { maybePopNearestRoute(this); }, this);
    back_->show();
  } else if (!wantBack && back_) {
    // Deferred, since this may run while the button's own click is being handled. The pointer is
    // cleared at once so that leadingView stops returning it.
    back_->deleteLater();
    back_ = nullptr;
  }
  if (back_) back_->setMirrored(!rtl);  // the stock arrow points forward
  double start = 0;
  if (QWidget *lead = leadingView()) {
    const QSize s = preferredSize(lead).boundedTo(QSize(kLeadingWidth, kToolbarHeight));
    place(lead, QRectF((kLeadingWidth - s.width()) / 2.0, (kToolbarHeight - s.height()) / 2.0, s.width(), s.height()));
    start = kLeadingWidth;
  }
  // Actions at the end with 4 pixels of padding beside them.
  double end = width() - themeOf(this).appBar.actionsPadding;
  // Walks from the last action inwards, which keeps the list in reading order. At width 360 with
  // padding 4, two 32-pixel actions start at 324 and 292.
  for (auto it = options_.actions.crbegin(); it != options_.actions.crend(); ++it) {
    const QSize s = preferredSize(*it);
    end -= s.width();
    place(*it, QRectF(end, (kToolbarHeight - s.height()) / 2.0, s.width(), s.height()));
  }
  const double spacing = titleSpacing();
  const double left = start + spacing;
  // Never less than left, so the title's width cannot turn negative when the actions crowd it out.
  const double right = std::max(left, end - spacing);
  const KitTextStyle style = themeOf(this).textTheme.titleLarge;
  const double natural = options_.titleWidget ? preferredSize(options_.titleWidget).width()
                                              : std::ceil(measureTextWidth(options_.title, style));
  double w = std::min(natural, right - left);
  double x = left;
  if (titleCentered()) {
    // Centred in the bar, kept between the leading slot and the actions.
    x = clampTolerant((width() - w) / 2, left, right - w);
  }
  const double h = options_.titleWidget ? std::min(kToolbarHeight, preferredSize(options_.titleWidget).height())
                                        : std::ceil(TextBlock(options_.title, style).layout(w).height());
  titleRect_ = QRectF(x, (kToolbarHeight - h) / 2, w, h);
  // Mirrored here, since place() is not used for the title: paintEvent needs the rectangle as
  // well.
  if (rtl) titleRect_.moveLeft(width() - titleRect_.right());
  if (options_.titleWidget) options_.titleWidget->setGeometry(titleRect_.toRect());
  if (options_.bottom) options_.bottom->setGeometry(0, kToolbarHeight, width(), preferredSize(options_.bottom).height());
  update();
}

void AppScreenBar::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), ListColors::background(this));
  // A title widget paints itself, so only the background is drawn.
  if (options_.titleWidget) return;
  TextBlock title(options_.title, themeOf(this).textTheme.titleLarge,
                  TextBlockOptions{1, true, Qt::AlignLeading, layoutDirection()});
  title.layout(titleRect_.width());
  title.paint(p, titleRect_.topLeft());
}

AppScreenBar *appScreenBar(AppScreenBarOptions options) { return new AppScreenBar(std::move(options)); }

}  // namespace frambo
