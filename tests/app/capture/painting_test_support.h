/*
 * Gives painting tests an image to draw on and two ways to judge the result: the extent of its
 * ink, and its largest channel difference from another image.
 */
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <algorithm>
#include <cstdlib>
#include <functional>

namespace frambo::testing {

inline QImage canvasImage(int w, int h, QColor fill = Qt::transparent) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(fill);
  return image;
}

inline QImage painted(int w, int h, const std::function<void(QPainter &)> &draw, QColor fill = Qt::transparent) {
  QImage image = canvasImage(w, h, fill);
  QPainter p(&image);
  draw(p);
  // The painter has to let go of the image before the image is handed to the caller.
  p.end();
  return image;
}

// The smallest rectangle holding every pixel whose alpha exceeds `threshold`.
inline QRect inkBounds(const QImage &image, int threshold = 0) {
  // A default QRect is null, and united() with a null rectangle returns the other one. The first
  // inked pixel therefore sets the box, and an image without ink gives a null result.
  QRect r;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > threshold) r = r.united(QRect(x, y, 1, 1));
  return r;
}

// The largest difference of any channel of any pixel of two equal-sized images.
inline int maxChannelDifference(const QImage &a, const QImage &b) {
  // The loops follow the size of a, so b must not be smaller.
  int worst = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                        std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  return worst;
}

}  // namespace frambo::testing
