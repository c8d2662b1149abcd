/*
 * Fades the content of a vertical scroll area at whichever edge has more to scroll to. Movement
 * and range changes of the scroll bar, as well as resizes, go through scheduleUpdate to
 * updateFades, which works out the two edge flags and has applyMask rebuild the opacity mask when
 * one has changed.
 */
#include "app/app_ui_kit/edge_faded_scroll.h"

#include "app/app_ui_kit/tokens.h"

#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

namespace frambo {

void applyPageScrollBarColors(QScrollBar *bar, const QWidget *context) {
  QPalette pal = bar->palette();
  const QColor page = ListColors::background(context), handle = ListColors::separator(context);
  // The roles are split in two groups, page colour for the surroundings and separator colour for
  // the handle, since a style may draw the bar's parts from several of them.
  for (auto role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase}) pal.setColor(role, page);
  for (auto role : {QPalette::Button, QPalette::Light, QPalette::Midlight, QPalette::Mid, QPalette::Dark})
    pal.setColor(role, handle);
  pal.setColor(QPalette::Shadow, page);
  pal.setColor(QPalette::ButtonText, ListColors::secondary(context));
  bar->setPalette(pal);
}

EdgeFadedVerticalScroll::EdgeFadedVerticalScroll(QWidget *child, double fadeExtent, QWidget *parent)
    : QScrollArea(parent), fadeExtent_(fadeExtent) {
  setWidget(child);
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  viewport()->setAutoFillBackground(false);
  // Must follow setWidget, which turns the child's background filling on.
  child->setAutoFillBackground(false);
  // The scroll bar in the page's colours rather than the desktop style's.
  onThemeChange(this, [this] { applyPageScrollBarColors(verticalScrollBar(), this); });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scheduleUpdate(); });
  connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { scheduleUpdate(); });
  scheduleUpdate();
}

void EdgeFadedVerticalScroll::scheduleUpdate() {
  // Several changes in one pass of the event loop share a single update, which then reads the
  // settled scroll values.
  if (scheduled_) return;
  scheduled_ = true;
  QTimer::singleShot(0, this, [self = QPointer<EdgeFadedVerticalScroll>(this)] {
    if (!self) return;
    self->scheduled_ = false;
    self->updateFades();
  });
}

void EdgeFadedVerticalScroll::updateFades() {
  const QScrollBar *bar = verticalScrollBar();
  // One unit of slack: in a range of 0 to 300, value 1 shows no top fade and value 2 does.
  const bool top = bar->value() - bar->minimum() > 1;
  const bool bottom = bar->maximum() - bar->value() > 1;
  if (top == fadeTop_ && bottom == fadeBottom_) return;
  fadeTop_ = top;
  fadeBottom_ = bottom;
  applyMask();
  Q_EMIT fadesChanged();
}

void EdgeFadedVerticalScroll::resizeEvent(QResizeEvent *event) {
  QScrollArea::resizeEvent(event);
  // The mask's stops are fractions of the height, so they go stale on a resize even when neither
  // flag changes.
  if (fadeTop_ || fadeBottom_) applyMask();
  scheduleUpdate();
}

void EdgeFadedVerticalScroll::applyMask() {
  if (!fadeTop_ && !fadeBottom_) {
    // The widget owns its effect, so this also deletes it and the content is drawn directly again.
    viewport()->setGraphicsEffect(nullptr);
    return;
  }
  const double h = viewport()->height();
  if (h <= 0) return;
  // Capped at half so the two fades cannot cross in a low viewport. An extent of 20 in a height of
  // 400 gives 0.05, putting the lower stop at 0.95.
  const double t = fadeTop_ ? std::min(0.5, fadeExtent_ / h) : 0;
  const double b = fadeBottom_ ? std::min(0.5, fadeExtent_ / h) : 0;
  QLinearGradient mask(0, 0, 0, h);
  mask.setColorAt(0, QColor(0, 0, 0, fadeTop_ ? 0 : 255));
  mask.setColorAt(t, Qt::black);
  mask.setColorAt(1 - b, Qt::black);
  mask.setColorAt(1, QColor(0, 0, 0, fadeBottom_ ? 0 : 255));
  auto *effect = qobject_cast<QGraphicsOpacityEffect *>(viewport()->graphicsEffect());
  if (!effect) {
    effect = new QGraphicsOpacityEffect;
    viewport()->setGraphicsEffect(effect);
  }
  effect->setOpacity(1);
  effect->setOpacityMask(mask);
}

}  // namespace frambo
