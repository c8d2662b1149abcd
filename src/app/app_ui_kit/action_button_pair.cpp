/*
 * Arranges two child widgets side by side in equal halves, or stacked once one is wider than its
 * half. layoutFor holds the geometry as pure arithmetic in doubles, and sizeOf turns a widget into
 * the numbers it needs. sizeHint, heightForWidth and place go through both, so reported and
 * applied sizes agree up to rounding. No QLayout is involved: place sets the children's geometries
 * on resize and on layout events.
 */
#include "app/app_ui_kit/action_button_pair.h"

#include <QEvent>
#include <algorithm>
#include <cmath>
#include <limits>

namespace frambo {

ActionButtonPair::ActionButtonPair(QWidget *primary, QWidget *secondary, QWidget *parent)
    : QWidget(parent), primary_(primary), secondary_(secondary) {
  // Secondary first: it paints first and the primary lies above it.
  secondary->setParent(this);
  primary->setParent(this);
  // Changing a widget's parent hides it, so both need showing again.
  secondary->show();
  primary->show();
  // Preferred, not Fixed: a fixed policy would cap the height at sizeHint's.
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Makes a parent layout ask heightForWidth, since stacking changes the height with the width.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

ActionButtonPair::Layout ActionButtonPair::layoutFor(const ChildSize &primary, const ChildSize &secondary,
                                                     double maxWidth, Qt::LayoutDirection direction) {
  Layout l;
  const double g = kGap;
  l.width = std::isfinite(maxWidth) ? maxWidth : secondary.naturalWidth + g + primary.naturalWidth;
  // At 300 wide each half is 144; below 12 the half stays at 0 instead of going negative.
  const double half = std::max(0.0, (l.width - g) / 2);
  // The half pixel absorbs rounding: with halves of 144 a natural width of 144.5 still fits, while
  // 145 stacks both.
  l.stacked = primary.naturalWidth > half + 0.5 || secondary.naturalWidth > half + 0.5;
  if (!l.stacked) {
    l.childWidth = half;
    l.primaryHeight = primary.heightForWidth(half);
    l.secondaryHeight = secondary.heightForWidth(half);
    l.height = std::max(l.primaryHeight, l.secondaryHeight);
    const double first = 0, second = half + g;
    const bool rtl = direction == Qt::RightToLeft;
    // The shorter child is centred: heights 40 and 60 give y 10 and 0. Right to left swaps the x
    // positions alone.
    l.secondaryAt = QPointF(rtl ? second : first, (l.height - l.secondaryHeight) / 2);
    l.primaryAt = QPointF(rtl ? first : second, (l.height - l.primaryHeight) / 2);
  } else {
    l.childWidth = l.width;
    l.primaryHeight = primary.heightForWidth(l.width);
    l.secondaryHeight = secondary.heightForWidth(l.width);
    l.primaryAt = QPointF(0, 0);
    l.secondaryAt = QPointF(0, l.primaryHeight + g);
    l.height = l.primaryHeight + g + l.secondaryHeight;
  }
  return l;
}

ActionButtonPair::ChildSize ActionButtonPair::sizeOf(QWidget *child) const {
  // A child that is gone counts as zero by zero, while the gap and the halves stay.
  if (!child) return ChildSize{0, [](double) { return 0.0; }};
  return ChildSize{static_cast<double>(child->sizeHint().width()), [child](double w) {
                     // Floored as in place, so the height is asked for the width the child really
                     // gets.
                     const int h = child->hasHeightForWidth() ? child->heightForWidth(static_cast<int>(std::floor(w)))
                                                              : child->sizeHint().height();
                     return static_cast<double>(h);
                   }};
}

ActionButtonPair::Layout ActionButtonPair::currentLayout() const {
  return layoutFor(sizeOf(primary_), sizeOf(secondary_), width(), layoutDirection());
}

QSize ActionButtonPair::sizeHint() const {
  const Layout l = layoutFor(sizeOf(primary_), sizeOf(secondary_), std::numeric_limits<double>::infinity(),
                             layoutDirection());
  return QSize(static_cast<int>(std::ceil(l.width)), static_cast<int>(std::ceil(l.height)));
}

QSize ActionButtonPair::minimumSizeHint() const {
  int w = 0, h = 0;
  for (QWidget *c : {primary_.data(), secondary_.data()})
    if (c) {
      w = std::max(w, c->minimumSizeHint().width());
      h = std::max(h, c->minimumSizeHint().height());
    }
  // Not the stacked height at the minimum width: Qt keeps a widget at least
  // this high at every width.
  return QSize(w, h);
}

int ActionButtonPair::heightForWidth(int width) const {
  return static_cast<int>(std::ceil(layoutFor(sizeOf(primary_), sizeOf(secondary_), width, layoutDirection()).height));
}

void ActionButtonPair::place() {
  const Layout l = currentLayout();
  const int cw = static_cast<int>(std::floor(l.childWidth));
  if (primary_)
    primary_->setGeometry(QRect(QPoint(std::lround(l.primaryAt.x()), std::lround(l.primaryAt.y())),
                                QSize(cw, std::lround(l.primaryHeight))));
  if (secondary_)
    secondary_->setGeometry(QRect(QPoint(std::lround(l.secondaryAt.x()), std::lround(l.secondaryAt.y())),
                                  QSize(cw, std::lround(l.secondaryHeight))));
}

void ActionButtonPair::resizeEvent(QResizeEvent *) { place(); }

bool ActionButtonPair::event(QEvent *event) {
  // A child whose size hint changes posts LayoutRequest to its parent. The pair's own size may
  // stay the same then, so resizeEvent alone would leave the old places.
  if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::LayoutRequest) {
    place();
    updateGeometry();
  }
  return QWidget::event(event);
}

}  // namespace frambo
