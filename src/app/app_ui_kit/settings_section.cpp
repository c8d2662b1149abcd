// The settings rows' companions: the compact switch, section headers,
// dividers and the titled section.
#include "app/app_ui_kit/settings.h"

#include "app/app_ui_kit/tiles.h"
#include "app/app_ui_kit/tokens.h"

#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace frambo {

// -- SettingsSwitch

SettingsSwitch::SettingsSwitch(bool value, std::function<void(bool)> onChanged, QWidget *parent)
    : QAbstractButton(parent), value_(value), position_(value ? 1 : 0), slide_(new QVariantAnimation(this)) {
  setFixedSize(sizeHint());
  setCursor(Qt::PointingHandCursor);
  slide_->setDuration(150);
  // The animation moves just the drawn position; value_ already holds the new state when a slide
  // begins.
  connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    position_ = v.toDouble();
    update();
  });
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (onChanged_) {
      // Called through a copy, because the handler may replace onChanged_ through setOnChanged
      // while it is still running.
      const auto report = onChanged_;
      report(!value_);
    }
  });
  setOnChanged(std::move(onChanged));
}

void SettingsSwitch::setOnChanged(std::function<void(bool)> onChanged) {
  onChanged_ = std::move(onChanged);
  // An empty function disables the switch, which also makes it paint faded.
  setEnabled(static_cast<bool>(onChanged_));
  update();
}

// Does not call onChanged, so a handler can set the value without calling itself again. Setting
// the current value returns early and leaves a running slide alone.
void SettingsSwitch::setValue(bool value) {
  if (value_ == value) return;
  value_ = value;
  slide_->stop();
  // Without motion, or while hidden, the thumb jumps straight to its end.
  if (reduceMotion() || !isVisible()) {
    position_ = value ? 1 : 0;
    update();
    return;
  }
  // Starts from where the thumb is now: reversed at 0.4, it slides back from 0.4 without a jump.
  slide_->setStartValue(position_);
  slide_->setEndValue(value ? 1.0 : 0.0);
  slide_->start();
}

void SettingsSwitch::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (!isEnabled()) p.setOpacity(0.38);
  const SchemeRoles &roles = themeOf(this).colorScheme.roles;
  // A 52 x 32 switch drawn at 0.75 so that it is 24 pixels high.
  const double s = 0.75;
  const QRectF track(0, 0, 52 * s, 32 * s);
  const double t = position_;
  const QColor on = AppColors::primaryOf(this);
  const QColor off = QColor::fromRgba(roles.surfaceContainerHighest);
  const QColor trackColor = QColor::fromRgba(lerpColor(off.rgba(), on.rgba(), t));
  // The outline belongs to the off half of the slide. Its pen is 1.5 px wide and the shape is
  // inset by 0.75, half of that, so the stroke stays inside the 39 x 24 track.
  p.setPen(t < 0.5 ? QPen(QColor::fromRgba(roles.outline), 2 * s) : Qt::NoPen);
  p.setBrush(trackColor);
  const QRectF shape = t < 0.5 ? track.adjusted(s, s, -s, -s) : track;
  p.drawRoundedRect(shape, shape.height() / 2, shape.height() / 2);
  // From off to on the diameter grows from 12 to 18 px and the centre moves from x = 12 to x = 27.
  const double d = (16 + 8 * t) * s;  // the thumb grows when on
  const double cx = (16 + 20 * t) * s;
  const QColor thumb = QColor::fromRgba(lerpColor(roles.outline, 0xFFFFFFFF, t));
  p.setPen(Qt::NoPen);
  p.setBrush(thumb);
  p.drawEllipse(QPointF(cx, track.center().y()), d / 2, d / 2);
}

// -- header, divider, section

SettingsSectionHeader::SettingsSectionHeader(const QString &title, QWidget *parent)
    : QWidget(parent), title_(title) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

KitTextStyle SettingsSectionHeader::style() const {
  return themeOf(this).textTheme.labelLarge.withWeight(400).withColor(ListItemTextColors::itemText(this).rgba());
}

// The 32 px are the 16 px margins on both sides, and the 3 px are 2 above and 1 below the text. A
// 17 px line needs 20 and is raised to 24; a 30 px text gives 33.
int SettingsSectionHeader::heightForWidth(int width) const {
  TextBlock block(title_, style());
  return std::max(24, static_cast<int>(std::ceil(block.layout(std::max(0, width - 32)).height() + 3)));
}

QSize SettingsSectionHeader::sizeHint() const { return QSize(320, heightForWidth(320)); }

void SettingsSectionHeader::paintEvent(QPaintEvent *) {
  QPainter p(this);
  TextBlock block(title_, style(), TextBlockOptions{0, false, Qt::AlignLeading, layoutDirection()});
  const QSizeF s = block.layout(std::max(0, width() - 32));
  // Height beyond text and padding is shared evenly. At 24 px with a 17 px text, 4 px are free and
  // the text starts at 2 + 2 = 4. A header squeezed lower keeps its top at 2.
  const double free = height() - 3 - s.height();
  block.paint(p, QPointF(16, 2 + std::max(0.0, free / 2)));
}

SettingsSectionDivider::SettingsSectionDivider(bool hasLeading, QWidget *parent)
    : QWidget(parent), hasLeading_(hasLeading) {
  setFixedHeight(1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsSectionDivider::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const double start = startInset();
  // At 320 px with a leading inset the line is 320 - 52 - 16 = 252 long: 52..304 left to right,
  // 16..268 right to left. In a very narrow widget the length stops at 0.
  const double length = std::max(0.0, width() - start - 16);
  const double x = layoutDirection() == Qt::RightToLeft ? 16 : start;
  p.fillRect(QRectF(x, 0, length, 1), ListColors::separator(this));
}

QWidget *settingsSectionDivider(bool hasLeading) { return new SettingsSectionDivider(hasLeading); }

// The returned column has no parent, so the caller has to place or delete it. The header and list
// container become its children through the layout.
QWidget *settingsListSection(const QString &title, const QList<QWidget *> &rows) {
  auto *column = new QWidget;
  auto *layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new SettingsSectionHeader(title));
  QList<QWidget *> children;
  for (int i = 0; i < rows.size(); ++i) {
    // Dividers go between rows, so three rows give five children. The 52 px inset lines up with
    // the text of a row that has a leading part.
    if (i > 0) children << settingsSectionDivider(true);
    children << rows[i];
  }
  layout->addWidget(listSection(children));
  layout->addSpacing(6);
  return column;
}

}  // namespace frambo
