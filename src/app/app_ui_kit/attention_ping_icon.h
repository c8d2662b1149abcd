#pragma once

#include "app/app_ui_kit/pulsing_dot.h"

namespace frambo {

// A 24-pixel icon in the danger red with a red ring growing to 44 pixels.
class AttentionPingIcon : public RingIndicator {
  Q_OBJECT
 public:
  explicit AttentionPingIcon(const QString &icon = QStringLiteral("screenshot_monitor_outlined"),
                             QWidget *parent = nullptr);

  QSize sizeHint() const override { return QSize(24, 24); }
  RingState ringAt(double v) const override;

 protected:
  void paintEvent(QPaintEvent *) override;
  bool wantsAnimation() const override { return true; }
  QColor indicatorColor() const override;

 private:
  QString icon_;
};

}  // namespace frambo
