/*
 * Takes a display's picture through Qt and returns it as packed 32-bit pixels. The screen's pixmap
 * is converted to premultiplied ARGB32, then copied into a buffer of its own. Each failure gives a
 * result without an image.
 */
#include "host/screen_grabber.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstring>

namespace frambo {

GrabResult QtScreenGrabber::grab(const HostDisplay &display) {
  if (display.screen.isNull()) return {std::nullopt, QStringLiteral("display has no screen")};
  const QPixmap pixmap = display.screen->grabWindow(0);
  if (pixmap.isNull()) return {};
  const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // A failed conversion gives a null image; an all-zero buffer would pass
  // for a black screen.
  if (image.isNull()) return {std::nullopt, QStringLiteral("pixel conversion failed")};
  GrabbedImage out;
  out.width = image.width();
  out.height = image.height();
  const qsizetype row = static_cast<qsizetype>(out.width) * 4;
  QByteArray bytes(row * out.height, Qt::Uninitialized);
  // Copying by scan line keeps the result independent of QImage's stride: 100 x 50 pixels give 400
  // bytes a row, 20000 in all.
  for (int y = 0; y < out.height; ++y) {
    std::memcpy(bytes.data() + row * y, image.constScanLine(y), static_cast<size_t>(row));
  }
  out.bytes = std::move(bytes);
  return {std::move(out), {}};
}

}  // namespace frambo
