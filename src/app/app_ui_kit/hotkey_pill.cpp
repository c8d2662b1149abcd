/*
 * Shows a short label on a rounded, tinted chip that runs a callback when tapped. The chip paints
 * only the background; an InkWell child covering it draws the ripple and then the label, and
 * handles the tap. sizeHint and the label painter share one style, so the measured size fits the
 * drawn text.
 */
#include "app/app_ui_kit/hotkey_pill.h"

#include "app/app_ui_kit/ink.h"
#include "app/app_ui_kit/text_block.h"
#include "app/app_ui_kit/tokens.h"

#include <QPainter>
#include <cmath>

namespace frambo {

namespace {

KitTextStyle hotkeyStyle(const QWidget *w) {
  const ThemeData &t = themeOf(w);
  return t.textTheme.bodySmall.withWeight(600).withColor(t.colorScheme.roles.onSurface);
}

}  // namespace

HotkeyPill::HotkeyPill(const QString &label, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), label_(label), ink_(new InkWell(this)) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  ink_->setBorderRadius(10);
  ink_->setOnTap(std::move(onTap));
  ink_->setContentPainter([this](QPainter &p) {
    // Key glyphs read left to right in every language.
    TextBlock block(label_, hotkeyStyle(this), TextBlockOptions{1, false, Qt::AlignLeft, Qt::LeftToRight});
    // The 16 is 8 pixels of padding on each side; a narrower chip gives the text zero width, not a
    // negative one.
    const QSizeF s = block.layout(std::max(0, width() - 16));
    block.paint(p, QPointF(8, (height() - s.height()) / 2));
  });
}

QSize HotkeyPill::sizeHint() const {
  const KitTextStyle style = hotkeyStyle(this);
  TextBlock block(label_, style);
  const double h = block.layout(1e6).height();
  // Rounding up keeps fractions from being cut off: text 41.2 wide gives 42 + 16 = 58.
  return QSize(static_cast<int>(std::ceil(measureTextWidth(label_, style))) + 16, static_cast<int>(std::ceil(h)) + 2);
}

// The ink surface is in no layout, so it is resized by hand.
void HotkeyPill::resizeEvent(QResizeEvent *) { ink_->setGeometry(rect()); }

void HotkeyPill::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(withOpacity(themeOf(this).colorScheme.roles.onSurface, 0.10)));
  p.drawRoundedRect(QRectF(rect()), 10, 10);
}

}  // namespace frambo
