#pragma once

// Offscreen rendering of kit views for pixel probes.

#include "app/app_ui_kit/theme.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cmath>

namespace frambo::testing {

// Renders widget (and its children) at the given device-pixel ratio over a
// background colour; pixel(x, y) below takes logical coordinates.
inline QImage renderAt(QWidget *widget, double dpr, QColor background = Qt::transparent) {
  QImage image(QSize(std::ceil(widget->width() * dpr), std::ceil(widget->height() * dpr)),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(dpr);
  image.fill(background);
  QPainter painter(&image);
  widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  painter.end();
  return image;
}

inline QColor pixel(const QImage &image, double x, double y) {
  const double dpr = image.devicePixelRatio();
  return image.pixelColor(static_cast<int>(x * dpr), static_cast<int>(y * dpr));
}

// Whether two colours differ by at most tolerance in every channel.
inline bool near(QColor a, QColor b, int tolerance = 6) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

// src over dst, both opaque results for an opaque dst.
inline QColor over(QColor src, QColor dst) {
  const double a = src.alphaF();
  return QColor::fromRgbF(src.redF() * a + dst.redF() * (1 - a), src.greenF() * a + dst.greenF() * (1 - a),
                          src.blueF() * a + dst.blueF() * (1 - a), 1.0);
}

// Counts pixels in a logical rectangle that are near colour.
inline int countNear(const QImage &image, QRectF logical, QColor colour, int tolerance = 40) {
  const double dpr = image.devicePixelRatio();
  const QRect r = QRectF(logical.x() * dpr, logical.y() * dpr, logical.width() * dpr, logical.height() * dpr)
                      .toAlignedRect()
                      .intersected(image.rect());
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x)
      if (near(image.pixelColor(x, y), colour, tolerance)) ++n;
  return n;
}

// A window with a built theme installed, for views to live in.
struct ThemedWindow {
  explicit ThemedWindow(Brightness b = Brightness::light, QSize size = QSize(400, 300)) {
    window.resize(size);
    ThemeScope::install(&window, buildAppTheme(b));
    // Shown, so that geometry changes reach the views at once.
    window.show();
  }
  QWidget window;
};

}  // namespace frambo::testing
