/*
 * Builds the pieces that sheets are put together from: styled texts, a title bar, a grab handle,
 * padded and scrolling bodies. Widgets may be built before they lie in a sheet, so label styles
 * and the title bar's arrangement are settled again on showing. The scrolling body works out the
 * height it wants for a width and caps it by what the enclosing route offers. A drag on the handle
 * travels up the parent chain to the nearest SheetDragTarget, which moves the sheet and decides
 * about closing it.
 */
#include "app/app_ui_kit/sheet_blocks.h"

#include "app/app_ui_kit/edge_faded_scroll.h"
#include "app/app_ui_kit/error_description.h"
#include "app/app_ui_kit/sheet_host.h"
#include "app/app_ui_kit/sheet_route.h"
#include "app/app_ui_kit/sheet_surface.h"
#include "app/app_ui_kit/sheets.h"
#include "app/app_ui_kit/theme.h"
#include "app/app_ui_kit/tokens.h"
#include "toolkit/icons/stock_icons.h"
#include "toolkit/nav/route.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace frambo {

namespace {

QColor onSurfaceVariant(const QWidget *w) { return QColor::fromRgba(themeOf(w).colorScheme.roles.onSurfaceVariant); }

// Icon buttons of the title bar: a circle with an icon on it.
class RoundIconButton : public QAbstractButton {
 public:
  RoundIconButton(QString icon, bool filled, QWidget *parent) : QAbstractButton(parent), icon_(std::move(icon)), filled_(filled) {
    // The filled button takes the whole 44 of the title bar's height; the plain one is 36 and is
    // centred in a 44 box by SheetTitleBar::_arrange.
    setFixedSize(filled ? 44 : 36, filled ? 44 : 36);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(icon_);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData &theme = themeOf(this);
    QColor fill = filled_ ? AppColors::primaryOf(this) : QColor::fromRgba(theme.colorScheme.roles.surfaceContainerHighest);
    // Pressed is tested before hovered, since a button held down by the mouse is normally under it
    // too.
    if (isDown()) fill = fill.darker(115);
    else if (underMouse()) fill = fill.lighter(filled_ ? 110 : 105);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(rect()));
    if (hasFocus()) {
      p.setPen(QPen(AppColors::primaryOf(this), 2));
      p.setBrush(Qt::NoBrush);
      // The pen of 2 is centred on the outline, so the ring moves in by 1 to keep its outer half
      // from being cut off at the widget's edge.
      p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    const QColor ink = filled_ ? QColor(Qt::white) : QColor::fromRgba(theme.colorScheme.roles.onSurface);
    const double size = filled_ ? 24 : 20;
    StockIcons::paint(p, QRectF((width() - size) / 2, (height() - size) / 2, size, size), icon_, ink);
  }
  // The fill depends on underMouse(), so entering and leaving each have to ask for a repaint.
  void enterEvent(QEnterEvent *e) override { update(), QAbstractButton::enterEvent(e); }
  void leaveEvent(QEvent *e) override { update(), QAbstractButton::leaveEvent(e); }

 private:
  QString icon_;
  bool filled_;
};

}  // namespace

namespace {
// Sheet content is built before it is placed: a label only learns its
// theme once its sheet lies in the window, which is no parent change of
// the label itself. Showing it is the first moment the tree is final.
class RestyleOnShow : public QObject {
 public:
  // The filter is a child of the widget it watches and goes with it, so callers need not keep the
  // pointer.
  RestyleOnShow(QWidget *widget, std::function<void()> apply) : QObject(widget), apply_(std::move(apply)) {
    widget->installEventFilter(this);
  }
  bool eventFilter(QObject *watched, QEvent *event) override {
    // Runs on every show, not just the first, so `apply` must bear repetition. The event is passed
    // on afterwards.
    if (event->type() == QEvent::Show) apply_();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> apply_;
};
}  // namespace

// Fonts and colours come in as functions of the widget, so they can be worked out again for the
// theme around the label at that moment. The label is returned without a parent; the caller places
// it in a layout or sets its parent.
QLabel *sheetText(const QString &text, std::function<QFont(const QWidget *)> font,
                  std::function<QColor(const QWidget *)> color, Qt::Alignment alignment, bool wrap) {
  auto *label = new QLabel(text);
  label->setWordWrap(wrap);
  label->setAlignment(alignment | Qt::AlignVCenter);
  // Plain text keeps markup in a title or an error detail literal: "<b>" shows as typed.
  label->setTextFormat(Qt::PlainText);
  auto apply = [label, font, color] {
    label->setFont(font(label));
    QPalette pal = label->palette();
    // WindowText is the palette role a QLabel draws its text with.
    pal.setColor(QPalette::WindowText, color(label));
    label->setPalette(pal);
  };
  // Two triggers share one closure: a change of theme, and the show that follows the label's
  // placement in a sheet.
  onThemeChange(label, apply);
  new RestyleOnShow(label, apply);
  return label;
}

AppBottomSheetBody::AppBottomSheetBody(QWidget *child, QMargins padding, QWidget *parent) : QWidget(parent) {
  auto *layout = new QVBoxLayout(this);
  // Desktop windows have no side insets; the bottom keeps its minimum.
  padding.setBottom(std::max<int>(padding.bottom(), int(effectiveBottomPadding(this))));
  // The padded bodies built in this file pass a bottom of 0, which leaves the bottom inset to
  // effectiveBottomPadding.
  layout->setContentsMargins(padding);
  layout->addWidget(child);
}

AppBottomSheetScrollBody::AppBottomSheetScrollBody(std::vector<QWidget *> header, QWidget *body,
                                                   std::vector<QWidget *> footer, QWidget *parent)
    : QWidget(parent) {
  column_ = new QWidget;
  auto *col = new QVBoxLayout(column_);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  for (QWidget *w : header) col->addWidget(w);
  if (body) {
    // Without a fill of its own the body lets the background behind it show through.
    body->setAutoFillBackground(false);
    auto *scroll = new EdgeFadedVerticalScroll(body, 24);
    // heightForWidth finds the scroll area by this name; with another name the body's full height
    // would no longer be counted.
    scroll->setObjectName(QStringLiteral("sheetScroll"));
    scroll->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
    // The only stretch in the column: spare height goes to the scroll area, while header and
    // footer keep theirs.
    col->addWidget(scroll, 1);
  }
  for (QWidget *w : footer) col->addWidget(w);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // The side padding of 16 twice is the 32 that heightForWidth takes off the width; change both
  // together.
  outer->addWidget(new AppBottomSheetBody(column_, QMargins(16, 8, 16, 0)));
}

namespace {

// The height that the widgets around `body` take inside `top` at `width`:
// layout margins, spacing and the neighbours in every vertical layout on the
// way up.
int heightAround(const QWidget *body, const QWidget *top, int width) {
  int around = 0;
  for (const QWidget *child = body; child && child != top; child = child->parentWidget()) {
    const QWidget *parent = child->parentWidget();
    auto *column = parent ? qobject_cast<QVBoxLayout *>(parent->layout()) : nullptr;
    if (!column) continue;
    const QMargins m = column->contentsMargins();
    around += m.top() + m.bottom();
    const int inner = std::max(0, width - m.left() - m.right());
    int shown = 0;
    for (int i = 0; i < column->count(); ++i) {
      QLayoutItem *item = column->itemAt(i);
      // The child on the path is left out, because its height is what the remainder is meant for.
      // Hidden widgets normally count as empty items and take neither height nor spacing.
      if (item->widget() == child || item->isEmpty()) continue;
      ++shown;
      around += item->hasHeightForWidth() ? item->heightForWidth(inner) : item->sizeHint().height();
    }
    // One gap for each visible neighbour: with the child itself, two neighbours make three items
    // and two gaps, so a spacing of 8 adds 16.
    around += std::max(0, column->spacing()) * shown;
    width = inner;
  }
  return around;
}

}  // namespace

int AppBottomSheetScrollBody::_limit(int width) const {
  // The height offered: what the sheet around it gives its content (a
  // nested sheet: the outer sheet's area) less what lies around this body in
  // it; outside a sheet, the window's height.
  const auto within = [&](int offered, const QWidget *surface) {
    // With 800 offered and 100 taken around the body, the limit is 0.85 * 700 = 595. If the
    // surroundings take more than is offered, it is 0.
    return int(0.85 * std::max(0, offered - heightAround(this, surface, width)));
  };
  // The nearest route wins, so a body in a nested sheet is measured against that sheet and not the
  // one underneath.
  for (const QWidget *w = parentWidget(); w; w = w->parentWidget()) {
    if (auto *route = qobject_cast<const _AdaptiveSheetRoute *>(w)) return within(route->maxSheetHeight(), route->surface());
    if (auto *nested = qobject_cast<const NestedSheetRoute *>(w)) return within(nested->height(), nested->surface());
  }
  const QWidget *window = this->window();
  // A body without a parent is its own window() and has no useful height yet; 600 is assumed,
  // which gives a limit of 510.
  return int(0.85 * (window && window != this ? window->height() : 600));
}

// Starts from the layout's own height, adds what the scroll area's hint leaves out of its content,
// then applies _limit.
int AppBottomSheetScrollBody::heightForWidth(int width) const {
  QLayout *l = layout();
  int natural = l->hasHeightForWidth() ? l->totalHeightForWidth(width) : l->totalSizeHint().height();
  // A scrolling body asks for its whole content so that short bodies need
  // no scrolling; the limit cuts long ones.
  if (auto *scroll = column_->findChild<QScrollArea *>(QStringLiteral("sheetScroll"))) {
    QWidget *inner = scroll->widget();
    const int innerWidth = std::max(0, width - 32);
    const int want = inner->hasHeightForWidth() ? inner->heightForWidth(innerWidth) : inner->sizeHint().height();
    // The natural height already holds the scroll area's size hint, so only the excess is added:
    // content of 500 with a hint of 200 adds 300. Content shorter than the hint takes nothing
    // away.
    natural += std::max(0, want - scroll->sizeHint().height());
  }
  return std::min(natural, _limit(width));
}

QSize AppBottomSheetScrollBody::sizeHint() const {
  const QSize base = QWidget::sizeHint();
  // The height is measured at a width of at least 320, so that a narrow hint does not wrap texts
  // into a needlessly tall sheet; the width returned stays the base one.
  return {base.width(), heightForWidth(std::max(base.width(), 320))};
}

// `dragDismissible` only answers DragDismissibleSheetScope::of; it does not switch dragging off.
// Whether a press starts a drag depends on the bar being shown.
AppBottomSheetHandle::AppBottomSheetHandle(QWidget *child, bool dragDismissible, QWidget *parent)
    : QWidget(parent), dragDismissible_(dragDismissible) {
  auto *layout = new QVBoxLayout(this);
  // The bar covers 14 to 18 from the top, which leaves 4 free before the child begins at 22.
  layout->setContentsMargins(0, 22, 0, 0);
  layout->setSpacing(0);
  if (child) layout->addWidget(child);
}

void AppBottomSheetHandle::setShown(bool shown) {
  if (shown_ == shown) return;
  shown_ = shown;
  // Changing the margins invalidates the layout, so the height asked for changes along with the
  // bar.
  layout()->setContentsMargins(0, shown ? 22 : 0, 0, 0);
  update();
}

QRect AppBottomSheetHandle::barRect() const { return QRect((width() - 32) / 2, 14, 32, 4); }

void AppBottomSheetHandle::paintEvent(QPaintEvent *) {
  if (!shown_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(onSurfaceVariant(this));
  p.drawRoundedRect(QRectF(barRect()), 2, 2);
}

namespace {
// SheetDragTarget is a plain interface and no QObject, hence dynamic_cast. The search begins at
// `w` itself and gives null when no ancestor takes drags.
SheetDragTarget *dragTargetOf(QWidget *w) {
  for (; w; w = w->parentWidget()) {
    if (auto *target = dynamic_cast<SheetDragTarget *>(w)) return target;
  }
  return nullptr;
}
}  // namespace

void AppBottomSheetHandle::mousePressEvent(QMouseEvent *event) {
  // Presses that no child took: the handle's strip and the sheet's margins.
  event->accept();
  if (!shown_ || event->button() != Qt::LeftButton) return;
  // Global coordinates are needed because the handle moves with the sheet; local ones would shift
  // under the pointer. A set dragY_ also marks the drag as running for the move and release
  // handlers.
  dragY_ = lastY_ = event->globalPosition().y();
  lastMs_ = qint64(event->timestamp());
  velocity_ = 0;
}

void AppBottomSheetHandle::mouseMoveEvent(QMouseEvent *event) {
  if (!dragY_) return;
  const double y = event->globalPosition().y();
  const qint64 now = qint64(event->timestamp());
  // Logical pixels per second from the last step: 8 pixels in 16 ms give 500. Events with the same
  // timestamp keep the earlier value, which avoids a division by zero.
  if (now > lastMs_) velocity_ = (y - lastY_) * 1000.0 / double(now - lastMs_);
  // The target gets the step since the previous event, not the distance from the press, and sums
  // the steps up itself.
  if (SheetDragTarget *target = dragTargetOf(this)) target->sheetDragUpdate(y - lastY_);
  lastY_ = y;
  lastMs_ = now;
}

void AppBottomSheetHandle::mouseReleaseEvent(QMouseEvent *event) {
  if (!dragY_) return;
  // The drag is over before the target is told, since its answer may be to close the route.
  dragY_.reset();
  // A pause before letting go is no fling.
  if (qint64(event->timestamp()) - lastMs_ > 100) velocity_ = 0;
  if (SheetDragTarget *target = dragTargetOf(this)) target->sheetDragEnd(velocity_);
}

// Places its children by hand in _arrange instead of a layout. The full texts stay in title_ and
// subtitle_, because the labels may hold shortened ones.
SheetTitleBar::SheetTitleBar(QString title, std::optional<QString> subtitle, QString confirmIcon,
                             std::function<void()> onConfirm, QWidget *parent)
    : QWidget(parent), title_(std::move(title)), subtitle_(std::move(subtitle)) {
  setFixedHeight(44);
  close_ = new RoundIconButton(QStringLiteral("close"), false, this);
  close_->setObjectName(QStringLiteral("sheetClose"));
  connect(close_, &QAbstractButton::clicked, this, [this] {
    // The route is looked up at the click, as the bar may be built before it belongs to one.
    if (Route *route = Route::of(this)) route->maybePop();
  });
  // Without a callback there is no confirm button, confirmIcon is ignored, and confirm_ stays
  // null, which _arrange tests for.
  if (onConfirm) {
    confirm_ = new RoundIconButton(confirmIcon.isEmpty() ? QStringLiteral("check") : confirmIcon, true, this);
    confirm_->setObjectName(QStringLiteral("sheetConfirm"));
    connect(confirm_, &QAbstractButton::clicked, this, [onConfirm] { onConfirm(); });
  }
  titleLabel_ = sheetText(
      title_, [](const QWidget *w) { return themeOf(w).textTheme.titleLarge.font(); },
      [](const QWidget *w) { return QColor::fromRgba(themeOf(w).colorScheme.roles.onSurface); }, Qt::AlignHCenter,
      false);
  titleLabel_->setParent(this);
  if (subtitle_) {
    subtitleLabel_ = sheetText(
        *subtitle_, [](const QWidget *w) { return themeOf(w).textTheme.bodySmall.font(); }, onSurfaceVariant,
        Qt::AlignHCenter, false);
    subtitleLabel_->setParent(this);
  }
}

QSize SheetTitleBar::sizeHint() const { return {320, 44}; }

// A move of an ancestor into a sheet sends the bar no ParentChange, so the bar is arranged again
// here, once the handle around it can be found.
void SheetTitleBar::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  _arrange();
}

bool SheetTitleBar::event(QEvent *event) {
  // The base class goes first, so that its own handling of the event is done when _arrange reads
  // the geometry and direction.
  const bool handled = QWidget::event(event);
  if (event->type() == QEvent::Resize || event->type() == QEvent::ParentChange ||
      event->type() == QEvent::LayoutDirectionChange) {
    _arrange();
  }
  return handled;
}

void SheetTitleBar::_arrange() {
  // A nested sheet is closed by dragging: no close button, and no side
  // boxes unless there is a confirm button.
  const bool hidden = !confirm_ && DragDismissibleSheetScope::of(this);
  // Both sides get the same box even without a confirm button, which keeps the title centred in
  // the bar. At a width of 320 the title has 320 - 88 = 232, or all 320 when the boxes are gone.
  const int side = hidden ? 0 : 44;
  close_->setVisible(!hidden);
  // The close button sits at the start edge, the confirm button at the end.
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int startBox = rtl ? width() - 44 : 0;
  // The 36 button sits 4 in from each edge of its 44 box. At a width of 320 that puts it at x = 4,
  // or at 280 in a right-to-left layout.
  close_->move(startBox + (44 - close_->width()) / 2, (44 - close_->height()) / 2);
  if (confirm_) confirm_->move(rtl ? 0 : width() - 44, 0);
  const int middle = std::max(0, width() - 2 * side);
  auto elide = [](QLabel *label, const QString &text, int w) {
    // Elides from the stored text each time, so a bar that grows wider gets its words back.
    label->setText(QFontMetrics(label->font()).elidedText(text, Qt::ElideRight, w));
  };
  if (!subtitleLabel_) {
    titleLabel_->setGeometry(side, 0, middle, 44);
    elide(titleLabel_, title_, middle);
  } else {
    const int th = titleLabel_->sizeHint().height();
    const int sh = subtitleLabel_->sizeHint().height();
    // Centres both lines as one block: heights of 24 and 16 leave 4, so the title starts at 2 and
    // the subtitle at 26.
    const int top = (44 - th - sh) / 2;
    titleLabel_->setGeometry(side, top, middle, th);
    subtitleLabel_->setGeometry(side, top + th, middle, sh);
    elide(titleLabel_, title_, middle);
    elide(subtitleLabel_, *subtitle_, middle);
  }
}

AppBottomSheetInfoIcon::AppBottomSheetInfoIcon(QString icon, std::optional<QColor> color, QWidget *parent)
    : QWidget(parent), icon_(std::move(icon)), color_(color) {
  // The widget spans the sheet's width and paintEvent centres the icon in it: at a width of 300
  // the icon starts at 130.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(40);
}

// Without a colour of its own the icon asks for the primary colour at each call, so a repaint
// picks up a changed one.
QColor AppBottomSheetInfoIcon::color() const { return color_ ? *color_ : AppColors::primaryOf(this); }

void AppBottomSheetInfoIcon::paintEvent(QPaintEvent *) {
  QPainter p(this);
  StockIcons::paint(p, QRectF((width() - 40) / 2.0, 0, 40, 40), icon_, color());
}

SheetDetailText::SheetDetailText(const QString &text, QWidget *parent) : QWidget(parent) {
  label_ = sheetText(
      sanitizeErrorDetail(text),
      [](const QWidget *) {
        QFont f(QStringLiteral("monospace"));
        // The style hint steers Qt to some fixed-width font where no family has the name
        // "monospace".
        f.setStyleHint(QFont::Monospace);
        f.setPixelSize(13);
        return f;
      },
      [](const QWidget *w) { return ListColors::secondary(w); });
  label_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  label_->setContextMenuPolicy(Qt::DefaultContextMenu);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(label_);
}

// The gaps of 12 under the title bar and 8 at the end come on top of the padding from
// AppBottomSheetBody.
WizardSheetStep::WizardSheetStep(SheetTitleBar *titleBar, std::vector<QWidget *> children, QWidget *parent)
    : QWidget(parent) {
  auto *column = new QWidget;
  auto *col = new QVBoxLayout(column);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addWidget(titleBar);
  col->addSpacing(12);
  for (QWidget *w : children) col->addWidget(w);
  col->addSpacing(8);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new AppBottomSheetBody(column, QMargins(16, 8, 16, 0)));
}

// A widget rather than a layout spacing, so it can stand in the header, footer and children lists,
// and heightAround counts it like other neighbours.
QWidget *sheetGap(int height) {
  auto *w = new QWidget;
  w->setFixedHeight(height);
  return w;
}

}  // namespace frambo
