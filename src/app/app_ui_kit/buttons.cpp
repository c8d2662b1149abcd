/*
 * Draws the kit's pill-shaped buttons and runs their press actions, holding off further presses
 * while an asynchronous one is under way. A click reaches handlePress, which runs the action and,
 * if a task comes back, marks the button busy and leaves it to watch to clear the mark when the
 * task ends. The busy flag also feeds active(), from which the paint code picks its colours, so
 * changing it has to trigger a repaint. The two concrete buttons paint their own surface and share
 * the label and the press, hover and focus tint.
 */
#include "app/app_ui_kit/buttons.h"

#include "app/app_ui_kit/text_block.h"
#include "app/app_ui_kit/tokens.h"
#include "toolkit/core/async.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace frambo {

namespace {

KitTextStyle labelStyle(const QWidget *w) { return themeOf(w).textTheme.labelLarge.withSize(16).withWeight(600); }

}  // namespace

// Plain work has finished by the time this returns nullopt, while a returned task may still be
// running. An empty action does nothing and also gives nullopt.
std::optional<QCoro::Task<>> PressAction::run() const {
  if (async_) return async_();
  if (sync_) sync_();
  return std::nullopt;
}

KitButton::KitButton(const QString &label, QWidget *parent) : QAbstractButton(parent) {
  setText(label);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  connect(this, &QAbstractButton::clicked, this, [this] { handlePress(); });
}

void KitButton::setOnPressed(PressAction action) {
  onPressed_ = std::move(action);
  update();
}

QSize KitButton::sizeHint() const {
  // Rounded up so a fractional text width is not cut: a label 100.3 wide gives 101 + 48 = 149.
  // paintLabel uses the same style, so the measured and the drawn text agree.
  return QSize(static_cast<int>(std::ceil(measureTextWidth(text(), labelStyle(this)))) + 2 * kPadding, kHeight);
}

QSize KitButton::minimumSizeHint() const { return QSize(2 * kPadding, kHeight); }

// Busy is kept apart from the widget's enabled flag, so isEnabled() can still be true while a task
// runs. That is why handlePress tests busy_ itself.
bool KitButton::active() const { return isEnabled() && !busy_ && static_cast<bool>(onPressed_); }

void KitButton::handlePress() {
  if (busy_ || !onPressed_) return;
  std::optional<QCoro::Task<>> task = onPressed_.run();
  if (!task) return;
  // Must come before watch: a task that is already finished lets watch run straight through to
  // setBusy(false), and setting the flag afterwards would leave the button busy for good.
  setBusy(true);
  detach(watch(QPointer<KitButton>(this), std::move(*task)));
}

// Static, with a guarded pointer, because the button may be deleted while the task is still
// running; the task is then awaited to its end without touching it.
QCoro::Task<> KitButton::watch(QPointer<KitButton> self, QCoro::Task<> task) {
  std::exception_ptr failure;
  try {
    co_await std::move(task);
  } catch (...) {
    // Held back rather than left to propagate, so the busy mark is cleared after a failure as well
    // as after success.
    failure = std::current_exception();
  }
  if (self) self->setBusy(false);
  // Not handled here: the action's own failure ends as an uncaught error.
  if (failure) std::rethrow_exception(failure);
}

void KitButton::setBusy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
  update();
  // Sent last and only on a real change, so listeners that read busy() already see the new value.
  Q_EMIT busyChanged(busy);
}

QRectF KitButton::shapeRect() const { return QRectF(rect()); }

void KitButton::paintLabel(QPainter &p, const QColor &color) const {
  TextBlock label(text(), labelStyle(this).withColor(color.rgba()),
                  TextBlockOptions{1, true, Qt::AlignHCenter, layoutDirection()});
  // On a button narrower than its padding the label gets width 0, not a negative one. Horizontal
  // centring comes from the block's alignment, vertical from the offset below: text 20 high in 48
  // starts at y 14.
  const double inner = std::max(0, width() - 2 * kPadding);
  const QSizeF size = label.layout(inner);
  label.paint(p, QPointF(kPadding, (height() - size.height()) / 2));
}

void KitButton::paintStateLayer(QPainter &p, const QColor &base) const {
  if (!active()) return;
  double opacity = 0;
  // One tint at a time: pressed wins over hovered, and hovered over focused.
  if (isDown()) opacity = 0.10;
  else if (hovered_) opacity = 0.08;
  else if (hasFocus() && focusPolicy() != Qt::NoFocus) opacity = 0.10;
  if (opacity == 0) return;
  const QRectF r = shapeRect();
  p.setPen(Qt::NoPen);
  p.setBrush(withAlpha(base, opacity));
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

void KitButton::enterEvent(QEnterEvent *e) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(e);
}

void KitButton::leaveEvent(QEvent *e) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(e);
}

PrimaryButton::PrimaryButton(const QString &label, PressAction onPressed, QWidget *parent)
    : KitButton(label, parent) {
  setOnPressed(std::move(onPressed));
}

void PrimaryButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = shapeRect();
  const QColor onSurface = QColor::fromRgba(themeOf(this).colorScheme.roles.onSurface);
  // White on the kit blue: the scheme's on-primary is dark in the dark
  // scheme and unreadable on 0xFF326AFB.
  const QColor background = active() ? AppColors::primaryOf(this) : withAlpha(onSurface, 0.12);
  const QColor foreground = active() ? QColor(Qt::white) : withAlpha(onSurface, 0.38);
  p.setPen(Qt::NoPen);
  p.setBrush(background);
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  paintStateLayer(p, foreground);
  paintLabel(p, foreground);
}

SecondaryButton::SecondaryButton(const QString &label, PressAction onPressed, ValueNotifier<double> *progress,
                                 QWidget *parent)
    : KitButton(label, parent) {
  setOnPressed(std::move(onPressed));
  setProgress(progress);
}

void SecondaryButton::setProgress(ValueNotifier<double> *progress) {
  // Drops the old notifier first, or its changes would go on repainting this button. Passing null
  // simply removes the fill.
  disconnect(progressConnection_);
  progress_ = progress;
  if (progress) progressConnection_ = progress->addListener(this, [this] { update(); });
  update();
}

double SecondaryButton::fillWidth() const {
  if (!progress_) return 0;
  const double v = progress_->value();
  // NaN is caught separately because std::clamp would let it through. At width 200, a value of
  // 0.25 gives 50 and 1.3 gives 200.
  return width() * (std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0));
}

void SecondaryButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF r = shapeRect();
  const double radius = r.height() / 2;
  const QColor onSurface = QColor::fromRgba(themeOf(this).colorScheme.roles.onSurface);
  const QColor primary = AppColors::primaryOf(this);
  if (progress_) {
    const double w = fillWidth();
    QPainterPath shape;
    shape.addRoundedRect(r, radius, radius);
    // The clip rounds the fill's ends to the pill; it is undone by restore so that it does not
    // trim the outline drawn later.
    p.save();
    p.setClipPath(shape);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The fill is anchored at the reading start: in right-to-left, 50 of 200 pixels cover x 150 to
    // 200.
    p.fillRect(QRectF(rtl ? r.right() - w : r.left(), r.top(), w, r.height()), AppColors::secondaryBackgroundOf(this));
    p.restore();
  }
  const QColor foreground = active() ? primary : withAlpha(onSurface, 0.38);
  paintStateLayer(p, primary);
  // Pen and brush are set after paintStateLayer, which leaves its own on the painter.
  p.setPen(QPen(active() ? primary : withAlpha(onSurface, 0.12), 1));
  p.setBrush(Qt::NoBrush);
  // Half a pixel of inset keeps the 1-pixel stroke, centred on its path, inside the widget.
  p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
  paintLabel(p, foreground);
}

}  // namespace frambo
