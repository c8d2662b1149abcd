#include "app/capture/overlay/panel_popover.h"

#include "app/capture/overlay/panel_widgets.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <algorithm>

namespace frambo {

PanelPopoverRoute::PanelPopoverRoute(QWidget *overlay, const Rect &anchor, QWidget *content, const PanelTheme &theme,
                                     QWidget *owner)
    : QWidget(overlay),
      layout_{anchor.bottomLeft(), -1, 1, 4, anchor.topLeft()},
      body_(new PanelSurface(this, &theme)),
      content_(content) {
  setAccessibleName(QStringLiteral("dismiss"));
  content_->setParent(body_);
  // Lay the rows out now, so the items have their sizes before any event
  // loop turn (a click may arrive first).
  if (content_->layout()) content_->layout()->activate();
  content_->adjustSize();
  const int m = PanelSurface::shadowMargin();
  body_->setBodySize(content_->size() + QSize(8, 8));
  content_->move(m + 4, m + 4);
  content_->show();
  overlay->installEventFilter(this);
  // A choice made for a control that is gone would act on nothing.
  if (owner) connect(owner, &QObject::destroyed, this, [this] { close(std::nullopt); });
  setGeometry(overlay->rect());
  setFocusPolicy(Qt::StrongFocus);
  // The window's focus, which takes its keys even while the application
  // does not count as active (no window manager).
  previousFocus_ = window()->focusWidget();
  show();
  raise();
  setFocus(Qt::OtherFocusReason);
  _fade(1);
}

QWidget *PanelPopoverRoute::fadingLayer() const { return body_; }

PanelPopoverRoute::~PanelPopoverRoute() {
  // Whoever awaits the route must not wait forever when the overlay goes.
  completion_->complete(std::nullopt);
}

PanelPopoverRoute *PanelPopoverRoute::of(QWidget *widget) {
  for (QWidget *w = widget; w; w = w->parentWidget()) {
    if (auto *route = qobject_cast<PanelPopoverRoute *>(w)) return route;
  }
  return nullptr;
}

void PanelPopoverRoute::close(std::optional<std::any> value) {
  if (completion_->isDone()) return;
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Before the caller resumes: what it opens next may take the focus.
  _returnFocus();
  completion_->complete(std::move(value));
  _fade(0);
}

void PanelPopoverRoute::_returnFocus() {
  QWidget *focus = window()->focusWidget();
  if (focus != this && !isAncestorOf(focus)) return;
  QWidget *back = previousFocus_;
  if (!back || !back->isVisible() || back == this || isAncestorOf(back)) back = parentWidget();
  if (back) back->setFocus(Qt::OtherFocusReason);
  // Nothing else to take it: at least not the fading layer.
  if (window()->focusWidget() == this) clearFocus();
}

void PanelPopoverRoute::keyPressEvent(QKeyEvent *event) {
  // Every key stops here, so none reaches the editor behind the popover.
  event->accept();
  switch (event->key()) {
    case Qt::Key_Escape: close(std::nullopt); break;
    case Qt::Key_Down: _moveKeyItem(1); break;
    case Qt::Key_Up: _moveKeyItem(-1); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      if (keyItem_) close(keyItem_->value());
      break;
    default: break;
  }
}

void PanelPopoverRoute::_moveKeyItem(int step) {
  QList<PopoverItemBase *> items;
  // Not findChildren<PopoverItemBase *>: the items have no meta-object of
  // their own, so it would give every widget.
  for (QWidget *child : content_->findChildren<QWidget *>()) {
    auto *item = dynamic_cast<PopoverItemBase *>(child);
    if (item && item->isVisibleTo(content_)) items << item;
  }
  if (items.isEmpty()) return;
  // Reading order: rows top to bottom, cells left to right.
  std::sort(items.begin(), items.end(), [this](PopoverItemBase *a, PopoverItemBase *b) {
    const QPoint pa = a->mapTo(content_, QPoint()), pb = b->mapTo(content_, QPoint());
    return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
  });
  qsizetype at = keyItem_ ? items.indexOf(keyItem_.data()) : -1;
  if (at < 0) {
    // The first press reaches the selected entry, or the first (last) one.
    at = std::find_if(items.begin(), items.end(), [](PopoverItemBase *i) { return i->isSelected(); }) - items.begin();
    if (at == items.size()) at = step > 0 ? 0 : items.size() - 1;
  } else {
    at = std::clamp<qsizetype>(at + step, 0, items.size() - 1);
  }
  if (keyItem_) keyItem_->setKeyHighlight(false);
  keyItem_ = items[at];
  keyItem_->setKeyHighlight(true);
}

void PanelPopoverRoute::placeBeside(QRect pane) {
  beside_ = pane;
  _place();
}

void PanelPopoverRoute::keyReleaseEvent(QKeyEvent *event) { event->accept(); }

double PanelPopoverRoute::opacity() const {
  const auto *effect = static_cast<const QGraphicsOpacityEffect *>(body_->graphicsEffect());
  return effect ? effect->opacity() : 1.0;
}

void PanelPopoverRoute::_fade(double to) {
  // The fade is on the panel alone, and only while it runs: an effect on the
  // window-wide barrier repainted and re-composed the whole overlay at every
  // step (28 ms a step at 3840x2160), and an opaque panel draws directly.
  if (fade_) fade_->stop();
  auto *effect = static_cast<QGraphicsOpacityEffect *>(body_->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect(body_);
    effect->setOpacity(to > 0 ? 0 : 1);
    body_->setGraphicsEffect(effect);
  }
  fade_ = new QPropertyAnimation(effect, "opacity", this);
  fade_->setDuration(fadeMs);
  fade_->setEndValue(to);
  if (to == 0) {
    connect(fade_, &QPropertyAnimation::finished, this, &QObject::deleteLater);
  } else {
    connect(fade_, &QPropertyAnimation::finished, this, [this] { body_->setGraphicsEffect(nullptr); });
  }
  fade_->start(QAbstractAnimation::DeleteWhenStopped);
}

void PanelPopoverRoute::mousePressEvent(QMouseEvent *event) {
  event->accept();
  // The body widget is larger than the panel by its shadow; a click on the
  // shadow is outside the popover.
  const QRect panel = body_->bodyRect().translated(body_->pos());
  if (!panel.contains(event->position().toPoint())) close(std::nullopt);
}

void PanelPopoverRoute::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  _place();
}

bool PanelPopoverRoute::eventFilter(QObject *watched, QEvent *event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

void PanelPopoverRoute::_place() {
  const int m = PanelSurface::shadowMargin();
  const QSize bodySize = body_->size() - QSize(2 * m, 2 * m);
  if (beside_) {
    const int margin = int(AnchoredLayout::margin), gap = 8;
    const int w = bodySize.width(), h = bodySize.height();
    int x = beside_->left() - gap - w;
    if (x < margin) x = beside_->right() + 1 + gap;
    if (x + w > width() - margin) x = std::max(margin, width() - margin - w);
    const int y = std::clamp(beside_->top(), margin, std::max(margin, height() - margin - h));
    body_->move(x - m, y - m);
    return;
  }
  const Offset at = layout_.place(Size(width(), height()), Size(bodySize.width(), bodySize.height()));
  body_->move(int(std::round(at.dx)) - m, int(std::round(at.dy)) - m);
}

PopoverItemBase::PopoverItemBase(std::any value, bool selected, const PanelTheme &theme, QWidget *parent)
    : QWidget(parent), theme_(theme), value_(std::move(value)), selected_(selected) {
  setAttribute(Qt::WA_Hover);
  tooltipTimer_.setSingleShot(true);
  tooltipTimer_.setInterval(IconButton::tooltipDelayMs);
  QObject::connect(&tooltipTimer_, &QTimer::timeout, this, [this] {
    QWidget *host = window();
    if (tooltip_.isEmpty() || tooltipWidget_ || !host || host == this) return;
    tooltipWidget_ = new PanelTooltip(host, tooltip_, theme_);
    tooltipWidget_->showNear(QRect(mapTo(host, QPoint(0, 0)), size()));
  });
}

PopoverItemBase::~PopoverItemBase() { _hideTooltip(); }

void PopoverItemBase::setKeyHighlight(bool on) {
  if (keyHighlight_ == on) return;
  keyHighlight_ = on;
  update();
}

void PopoverItemBase::_hideTooltip() {
  tooltipTimer_.stop();
  if (tooltipWidget_) tooltipWidget_->deleteLater();
  tooltipWidget_ = nullptr;
}

bool PopoverItemBase::event(QEvent *event) {
  // Our own tooltip replaces Qt's popup window.
  if (event->type() == QEvent::ToolTip) return true;
  return QWidget::event(event);
}

void PopoverItemBase::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  if (selected_) {
    p.setBrush(theme_.selection());
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
  if (hovered_ || keyHighlight_) {
    p.setBrush(theme_.hover());
    p.drawRoundedRect(QRectF(rect()), 6, 6);
  }
}

void PopoverItemBase::enterEvent(QEnterEvent *event) {
  hovered_ = true;
  if (!tooltip_.isEmpty()) tooltipTimer_.start();
  update();
  QWidget::enterEvent(event);
}

void PopoverItemBase::leaveEvent(QEvent *event) {
  hovered_ = false;
  _hideTooltip();
  update();
  QWidget::leaveEvent(event);
}

void PopoverItemBase::mousePressEvent(QMouseEvent *event) {
  _hideTooltip();
  event->accept();
}

void PopoverItemBase::mouseReleaseEvent(QMouseEvent *event) {
  event->accept();
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  if (PanelPopoverRoute *route = PanelPopoverRoute::of(this)) route->close(value_);
}

void placeInPopoverItem(PopoverItemBase *item, QWidget *child) {
  auto *layout = new QHBoxLayout(item);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child, 0, Qt::AlignCenter);
  child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QWidget *makePopoverRow(std::any value, bool selected, PopoverRowParts parts, const PanelTheme &theme) {
  auto *item = new PopoverItemBase(std::move(value), selected, theme);
  item->setFixedHeight(parts.height);
  auto *row = new QHBoxLayout(item);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(0);
  if (parts.leading) {
    parts.leading->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(parts.leading, 0, Qt::AlignVCenter);
  }
  const auto text = [&](const QString &s, int px, const QColor &color) {
    auto *label = new QLabel(s);
    QFont font = label->font();
    font.setPixelSize(px);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
  };
  if (!parts.label.isEmpty()) {
    if (parts.leading) row->addSpacing(12);
    row->addWidget(text(parts.label, 13, selected ? theme.foreground() : theme.fg70()), 0, Qt::AlignVCenter);
  }
  // Rows are stretched to the widest; their content keeps to the start.
  row->addStretch(1);
  if (!parts.trailing.isEmpty()) {
    row->addSpacing(24);
    row->addWidget(text(parts.trailing, 12, theme.fg38()), 0, Qt::AlignVCenter);
  }
  return item;
}

QWidget *popoverList(const std::vector<QWidget *> &children) {
  auto *list = new QWidget;
  auto *column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->setSizeConstraint(QLayout::SetMinimumSize);
  for (QWidget *child : children) column->addWidget(child);
  return list;
}

}  // namespace frambo
