#pragma once

#include "app/capture/overlay/panel_widgets.h"

#include <QFont>
#include <QImage>
#include <QString>

namespace frambo {

// The panel above the crop area: the logo and one line of text (the area's
// size in device pixels, or the polyline hint). It takes no input.
class CaptureOverlayInfoPanel : public PanelSurface {
 public:
  static constexpr int bodyHeight = 40;
  static constexpr int padding = 10;
  static constexpr int logoSize = 20;
  static constexpr int logoGap = 8;

  CaptureOverlayInfoPanel(const PanelTheme &theme, QWidget *parent);

  const QString &text() const { return text_; }
  // Sets the text and sizes the panel to it.
  void setText(const QString &text);
  void setLogo(const QImage &logo);

  // 13 px, weight 500; DejaVu and Noto draw their figures tabular.
  static QFont textFont();

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  QString text_;
  QImage logo_;
};

}  // namespace frambo
