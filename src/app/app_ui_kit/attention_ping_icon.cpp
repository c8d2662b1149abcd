/*
 * Paints a stock icon in the danger colour and works out the ring's state for a given animation
 * value.
 */
#include "app/app_ui_kit/attention_ping_icon.h"

#include "app/app_ui_kit/tokens.h"
#include "toolkit/icons/stock_icons.h"

#include <QPainter>

namespace frambo {

AttentionPingIcon::AttentionPingIcon(const QString &icon, QWidget *parent) : RingIndicator(parent), icon_(icon) {
  setFixedSize(24, 24);
}

QColor AttentionPingIcon::indicatorColor() const { return QColor::fromRgba(AppColors::danger); }

// Halfway, t = 0.5 gives 24 + 10 = 34 and 0.5 x 0.3 = 0.15; from t = 1 the default state is
// returned.
RingState AttentionPingIcon::ringAt(double v) const {
  const double t = ringPhase(v);
  if (t >= 1) return {};
  return RingState{true, 24 + 20 * t, (1 - t) * 0.3};
}

void AttentionPingIcon::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  StockIcons::paint(p, QRectF(rect()), icon_, indicatorColor());
}

}  // namespace frambo
