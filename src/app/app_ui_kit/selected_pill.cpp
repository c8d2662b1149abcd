/*
 * Lays out and paints a tappable chip, with fixed pixel measures shared by sizing and drawing. The
 * static measures give the size before a widget exists, and labelRect and trailingRect split the
 * real width by the same paddings, so a change to one needs the same change in the other. The
 * widget paints the rounded background, while the ink surface on top takes the tap, calls back to
 * draw label and icon, and hosts the avatar.
 */
#include "app/app_ui_kit/selected_pill.h"

#include "app/app_ui_kit/ink.h"
#include "app/app_ui_kit/text_block.h"
#include "app/app_ui_kit/tokens.h"
#include "toolkit/icons/stock_icons.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

namespace frambo {

namespace {

// No text scaling on the desktop: scaled(x) is x.
constexpr double kAvatar = 24, kTrailing = 18, kRadius = 20;

// Used for measuring and for painting, so the measured width matches the drawn text.
KitTextStyle pillLabelStyle(const QWidget *w) {
  const ThemeData &t = themeOf(w);
  return t.textTheme.bodySmall.withWeight(600).withColor(t.colorScheme.roles.onSurface);
}

}  // namespace

// With a trailing icon a label of width L needs 4 + 4 + 24 + 6 + L + 18 + 2 + 4 = 62 + L; without
// one, 46 + L. An empty label also drops its 6 px gap.
double SelectedPill::measureWidth(const QWidget *context, bool hasTrailing, const QString &label) {
  double w = (hasTrailing ? 4 : 12) + 4 + kAvatar;
  if (!label.isEmpty()) w += 6 + measureTextWidth(label, pillLabelStyle(context));
  if (hasTrailing) w += kTrailing + 2 + 4;
  return std::ceil(w);
}

double SelectedPill::measureHeight(const QWidget *) { return kAvatar + 8; }

SelectedPill::SelectedPill(QWidget *avatar, const QString &label, std::function<void()> onTap,
                           const QString &trailingIcon, QWidget *parent)
    : QWidget(parent), avatar_(avatar), label_(label), trailing_(trailingIcon), ink_(new InkWell(this)) {
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  ink_->setBorderRadius(kRadius);
  ink_->setOnTap(std::move(onTap));
  ink_->setContentPainter([this](QPainter &p) { paintContent(p); });
  if (avatar_) {
    avatar_->setParent(ink_);
    // Presses on the avatar must reach the ink surface below it.
    avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // setParent hides a widget, so it has to be shown again.
    avatar_->show();
  }
}

QSize SelectedPill::sizeHint() const {
  return QSize(static_cast<int>(measureWidth(this, !trailing_.isEmpty(), label_)),
               static_cast<int>(measureHeight(this)));
}

// The label may shrink down to nothing.
QSize SelectedPill::minimumSizeHint() const {
  return QSize(static_cast<int>(measureWidth(this, !trailing_.isEmpty(), QString())), sizeHint().height());
}

QRectF SelectedPill::labelRect() const {
  if (label_.isEmpty()) return {};
  const double start = 4 + kAvatar + 6;
  const double end = trailing_.isEmpty() ? 12 : 4 + 4 + kTrailing + 2;
  QRectF r(start, 4, std::max(0.0, width() - start - end), kAvatar);
  // Mirrors the box: its distance from the right edge becomes its left position.
  if (layoutDirection() == Qt::RightToLeft) r.moveLeft(width() - r.right());
  return r;
}

QRectF SelectedPill::trailingRect() const {
  if (trailing_.isEmpty()) return {};
  QRectF r(width() - 4 - 4 - kTrailing, (height() - kTrailing) / 2, kTrailing, kTrailing);
  if (layoutDirection() == Qt::RightToLeft) r.moveLeft(width() - r.right());
  return r;
}

void SelectedPill::resizeEvent(QResizeEvent *) {
  ink_->setGeometry(rect());
  if (avatar_) {
    // A smaller avatar keeps its size and is centred in the 24 px box.
    const QSize s = preferredSize(avatar_).boundedTo(QSize(kAvatar, kAvatar));
    QRectF box(4, 4, kAvatar, kAvatar);
    if (layoutDirection() == Qt::RightToLeft) box.moveLeft(width() - box.right());
    avatar_->setGeometry(QRectF(box.center() - QPointF(s.width() / 2.0, s.height() / 2.0), QSizeF(s)).toRect());
  }
}

bool SelectedPill::event(QEvent *e) {
  // A direction change brings no resize, yet the avatar must change sides. Passing null works
  // because resizeEvent ignores its argument.
  if (e->type() == QEvent::LayoutDirectionChange) resizeEvent(nullptr);
  return QWidget::event(e);
}

void SelectedPill::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(withOpacity(themeOf(this).colorScheme.roles.onSurface, 0.10)));
  p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
}

void SelectedPill::paintContent(QPainter &p) {
  const QRectF label = labelRect();
  if (!label.isNull()) {
    TextBlock block(label_, pillLabelStyle(this), TextBlockOptions{1, true, Qt::AlignLeading, layoutDirection()});
    const QSizeF s = block.layout(label.width());
    block.paint(p, QPointF(label.left(), label.center().y() - s.height() / 2));
  }
  const QRectF trailing = trailingRect();
  if (!trailing.isNull())
    StockIcons::paint(p, trailing, trailing_,
                      QColor::fromRgba(withOpacity(themeOf(this).colorScheme.roles.onSurface, 0.70)));
}

}  // namespace frambo
