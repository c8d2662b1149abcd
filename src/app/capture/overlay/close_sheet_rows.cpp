/*
 * Builds the tappable rows and the on/off switch from plain widgets that read their colours from
 * the current theme. A row's constructor lays out icon, texts, trailing widget and chevron once;
 * after that, mouse events drive it through a press flag and end in the onTap callback. The switch
 * keeps its own state, and a click goes through setOn, the same path code uses, with reporting
 * turned on.
 */
#include "app/capture/overlay/close_sheet_rows.h"

#include "app/app_ui_kit/theme.h"
#include "toolkit/icons/stock_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace frambo {

namespace {

// Ignores mouse events, so a press on the icon lands on the row beneath it. Without a colour of
// its own it looks up the theme at each paint rather than storing the result.
class Glyph : public QWidget {
 public:
  Glyph(QString name, std::optional<QRgb> color, int size) : name_(std::move(name)), color_(color) {
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    const QRgb c = color_ ? *color_ : themeOf(this).colorScheme.roles.onSurfaceVariant;
    StockIcons::paint(p, QRectF(rect()), name_, QColor::fromRgba(c));
  }

 private:
  QString name_;
  std::optional<QRgb> color_;
};

// The lambda fetches the theme anew on each run, because colours and text style taken once would
// go stale when the theme changes.
void styleLabel(QLabel *label, bool secondary, double size, int weight) {
  onThemeChange(label, [label, secondary, size, weight] {
    const ThemeData &theme = themeOf(label);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText,
                     QColor::fromRgba(secondary ? theme.colorScheme.roles.onSurfaceVariant : theme.colorScheme.roles.onSurface));
    label->setPalette(palette);
    TextStyle style = theme.textTheme.bodyLarge.withSize(size).withWeight(weight);
    label->setFont(style.font());
  });
}

}  // namespace

SheetSwitch::SheetSwitch(std::function<void(bool)> onChanged) : onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("sheet-switch"));
  setFixedSize(sizeHint());
  setCursor(Qt::PointingHandCursor);
}

void SheetSwitch::setOn(bool on, bool notify) {
  // Setting the current value again neither repaints nor reports. Past this check on_ is stored
  // first, so a callback that asks isOn() gets the new value.
  if (on == on_) return;
  on_ = on;
  update();
  if (notify && onChanged_) onChanged_(on_);
}

void SheetSwitch::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ThemeData &theme = themeOf(this);
  const QRgb accent = theme.cupertino.primaryColor.value_or(theme.colorScheme.roles.primary);
  const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(on_ ? accent : theme.colorScheme.roles.surfaceContainerHighest));
  p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  const double d = track.height() - 4;
  // At 40 x 24 the track is 38 x 22 from (1, 1) and the knob is 18 wide. Its left edge is then 39
  // - 2 - 18 = 19 when on and 1 + 2 = 3 when off.
  const double x = on_ ? track.right() - 2 - d : track.left() + 2;
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(x, track.top() + 2, d, d));
}

void SheetSwitch::mouseReleaseEvent(QMouseEvent *event) {
  // Releasing outside the switch cancels the click. The event is not ignored, so it does not go on
  // to a row holding the switch and tap that as well.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) setOn(!on_, true);
}

SheetListRow::SheetListRow(Parts parts) : onTap_(std::move(parts.onTap)) {
  setObjectName(QStringLiteral("sheet-row"));
  setMinimumHeight(48);
  setCursor(Qt::PointingHandCursor);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(4, 8, 4, 8);
  row->setSpacing(12);
  if (!parts.icon.isEmpty()) row->addWidget(new Glyph(parts.icon, parts.iconColor, 24), 0, Qt::AlignVCenter);
  auto *texts = new QVBoxLayout;
  texts->setSpacing(2);
  title_ = new QLabel(parts.title);
  // Plain text keeps markup characters in the title literal; a label would otherwise detect and
  // render rich text.
  title_->setTextFormat(Qt::PlainText);
  title_->setWordWrap(true);
  styleLabel(title_, false, 15, 500);
  texts->addWidget(title_);
  if (!parts.subtitle.isEmpty()) {
    subtitle_ = new QLabel(parts.subtitle);
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setWordWrap(true);
    // This sets the font whose line spacing the height limit below multiplies: a spacing of 16 px
    // gives 48 px.
    styleLabel(subtitle_, true, 13, 400);
    // At most three lines.
    onThemeChange(subtitle_, [label = subtitle_] {
      label->setMaximumHeight(label->fontMetrics().lineSpacing() * subtitleLines);
    });
    texts->addWidget(subtitle_);
  }
  row->addLayout(texts, 1);
  if (parts.trailing) row->addWidget(parts.trailing, 0, Qt::AlignVCenter);
  if (parts.chevron) row->addWidget(new Glyph(QStringLiteral("chevron_right"), std::nullopt, 20), 0, Qt::AlignVCenter);
}

QString SheetListRow::title() const { return title_->text(); }
QString SheetListRow::subtitle() const { return subtitle_ ? subtitle_->text() : QString(); }

void SheetListRow::mousePressEvent(QMouseEvent *event) { pressed_ = event->button() == Qt::LeftButton; }

void SheetListRow::mouseReleaseEvent(QMouseEvent *event) {
  // A tap needs a left press and a left release, both on this row. Pressing another button in
  // between clears pressed_ and cancels it.
  const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  // Runs last, with the press state already cleared, so no member is touched after the callback.
  if (tap && onTap_) onTap_();
}

}  // namespace frambo
