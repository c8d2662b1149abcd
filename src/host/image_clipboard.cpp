#include "host/image_clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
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

namespace {

const QString kPng = QStringLiteral("image/png");
const QString kTiff = QStringLiteral("image/tiff");

// The PNG, and its TIFF form made anew for each request, so that nothing
// but the PNG stays in memory. A large PNG is a share of the message it
// came in; Qt gets bytes of its own at each request, since it may hold
// them past this item (a transfer in pieces goes on after a newer copy
// replaced it).
class PngMimeData : public QMimeData {
 public:
  explicit PngMimeData(ByteBuffer png) : png_(std::move(png)) {}

  QStringList formats() const override {
    static const bool tiffWriter = QImageWriter::supportedImageFormats().contains("tiff");
    return tiffWriter ? QStringList{kPng, kTiff} : QStringList{kPng};
  }
  bool hasFormat(const QString &mimeType) const override { return formats().contains(mimeType); }

 protected:
  QVariant retrieveData(const QString &mimeType, QMetaType) const override {
    if (mimeType == kPng) return png_.toByteArray();
    if (mimeType == kTiff) return tiffFromPng(png_.view()).value_or(QByteArray());
    return {};
  }

 private:
  ByteBuffer png_;
};

}  // namespace

void QtImageClipboard::setImage(const ByteBuffer &png) {
  // The clipboard takes ownership and drops whatever it held.
  QGuiApplication::clipboard()->setMimeData(new PngMimeData(png));
}

}  // namespace frambo
