#include "host/image_clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace frambo {

std::optional<QByteArray> tiffFromPng(const QByteArray &png) {
  static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
  if (!png.startsWith(signature)) return std::nullopt;
  QImage image;
  if (!image.loadFromData(png, "PNG") || image.isNull()) return std::nullopt;
  QByteArray tiff;
  QBuffer buffer(&tiff);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "TIFF")) tiff.clear();
  return tiff;
}

void QtImageClipboard::setImage(const QByteArray &png, const QByteArray &tiff) {
  auto *data = new QMimeData;
  data->setData(QStringLiteral("image/png"), png);
  if (!tiff.isEmpty()) data->setData(QStringLiteral("image/tiff"), tiff);
  // The clipboard takes ownership and drops whatever it held.
  QGuiApplication::clipboard()->setMimeData(data);
}

}  // namespace frambo
