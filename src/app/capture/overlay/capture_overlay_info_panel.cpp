/*
 * Sizes the panel to its line of text, then paints the logo and that text over the surface the
 * base class draws. setText measures with the font and spacing constants that paintEvent draws
 * with, so the two must change together. The logo's slot stays reserved even while no image is
 * set, which is why setLogo repaints without resizing.
 */
#include "app/capture/overlay/capture_overlay_info_panel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace frambo {

CaptureOverlayInfoPanel::CaptureOverlayInfoPanel(const PanelTheme &theme, QWidget *parent)
    : PanelSurface(parent, &theme) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setText(QString());
}

QFont CaptureOverlayInfoPanel::textFont() {
  QFont font;
  font.setPixelSize(13);
  font.setWeight(QFont::Medium);
  return font;
}

void CaptureOverlayInfoPanel::setText(const QString &text) {
  if (text == text_ && width() > 0) return;
  text_ = text;
  const double textWidth = QFontMetricsF(textFont()).horizontalAdvance(text_);
  // Rounded up so the last glyph keeps its full width: a text 100.4 px wide gives 10 + 20 + 8 +
  // 100.4 + 10 = 148.4, hence 149.
  const int body = int(std::ceil(padding + logoSize + logoGap + textWidth + padding));
  setBodySize(QSize(body, bodyHeight));
  update();
}

void CaptureOverlayInfoPanel::setLogo(const QImage &logo) {
  if (logo.cacheKey() == logo_.cacheKey()) return;
  logo_ = logo;
  update();
}

void CaptureOverlayInfoPanel::paintEvent(QPaintEvent *event) {
  PanelSurface::paintEvent(event);
  QPainter p(this);
  const QRect body = bodyRect();
  const QRectF logoRect(body.left() + padding, body.top() + (bodyHeight - logoSize) / 2.0, logoSize, logoSize);
  if (!logo_.isNull()) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(logoRect, logo_);
  }
  const QFont font = textFont();
  const QFontMetricsF metrics(font);
  p.setFont(font);
  p.setPen(theme().foreground());
  const double x = logoRect.right() + logoGap;
  const double top = body.top() + (bodyHeight - metrics.height()) / 2;
  p.drawText(QPointF(x, top + metrics.ascent()), text_);
}

}  // namespace frambo
