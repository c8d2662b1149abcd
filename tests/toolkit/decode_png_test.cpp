// Our PNG decoder against Qt's reader: the same pixels for every filter a
// writer picks (noise and flat areas make libpng choose all five), RGB and
// RGBA, any part of the image; damaged files and other kinds refused.
#include "toolkit/png/decode_png.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <vector>

namespace frambo {
namespace {

// Builds a repeatable test picture for 32-bit formats only, since each row is written as quint32
// pixels. The fixed seed gives the same noise on every run.
QImage sample(QSize size, QImage::Format format) {
  QImage image(size, format);
  QRandomGenerator random(7);
  for (int y = 0; y < size.height(); ++y) {
    auto *px = reinterpret_cast<quint32 *>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      // Bands of noise, gradients and flat colour.
      const int band = (x / 13 + y / 7) % 3;
      // Band 0 is noise, 1 a gradient, 2 flat. At x = 20, y = 8 the band is (1 + 1) % 3 = 2, flat
      // colour. Noise also fills the alpha byte, and the flat colour has alpha 0, so ARGB32
      // samples hold transparent pixels.
      const quint32 v = band == 0 ? random.generate() : band == 1 ? quint32(x * 3 + y * 5) * 0x010203u : 0x00336699u;
      // RGB32 needs its top byte at 0xff. For ARGB32 the second term repeats bits v already has,
      // so v is stored unchanged.
      px[x] = v | (format == QImage::Format_RGB32 ? 0xff000000u : (v & 0xff000000u));
    }
  }
  return image;
}

QByteArray png(const QImage &image, const char *format = "png") {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // A failed write is recorded but does not stop the caller, which then gets whatever bytes were
  // written.
  EXPECT_TRUE(QImageWriter(&buffer, format).write(image));
  return bytes;
}

TEST(DecodePng, GivesQtsPixelsForAnyPartOpaque) {
  for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32}) {
    const QImage original = sample({203, 61}, format);
    const QByteArray file = png(original);
    const std::optional<PngInfo> info = pngInfo(file);
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->direct);
    EXPECT_EQ(QSize(info->width, info->height), original.size());
    // Non-premultiplied ARGB32 keeps the stored colour even where alpha is low, so the comparison
    // sees the file's own values.
    const QImage decoded = QImage::fromData(file, "png").convertToFormat(QImage::Format_ARGB32);
    // The whole image, an inner part, the last pixel alone, and the bottom rows, where 33 + 28 =
    // 61 ends exactly at the image's height.
    for (const QRect part : {QRect(0, 0, 203, 61), QRect(17, 5, 100, 40), QRect(202, 60, 1, 1), QRect(0, 33, 203, 28)}) {
      std::vector<quint32> out(size_t(part.width()) * part.height());
      QString why;
      // The stride is in bytes, four for each pixel, and rows are packed to the width of the part,
      // not of the image.
      ASSERT_TRUE(decodePngRect(file, part, reinterpret_cast<uchar *>(out.data()), part.width() * 4, &why))
          << why.toStdString();
      for (int y = 0; y < part.height(); ++y) {
        for (int x = 0; x < part.width(); ++x) {
          // The decoder's output is opaque: alpha is replaced by 255 and the colour is neither
          // blended nor scaled, so a pixel of alpha 0 still shows its stored colour.
          const quint32 want = decoded.pixel(part.left() + x, part.top() + y) | 0xff000000u;
          ASSERT_EQ(out[size_t(y) * part.width() + x], want) << "format " << format << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(DecodePng, RefusesDamagedFilesAndOtherKinds) {
  const QByteArray good = png(sample({64, 64}, QImage::Format_RGB32));
  std::vector<quint32> out(64 * 64);
  QString why;
  // Clears the reason first, so a message left by an earlier call cannot pass for a new one.
  const auto decodes = [&](const QByteArray &file) {
    why.clear();
    return decodePngRect(file, QRect(0, 0, 64, 64), reinterpret_cast<uchar *>(out.data()), 64 * 4, &why);
  };
  EXPECT_FALSE(decodes(good.left(good.size() / 2)));
  EXPECT_FALSE(why.isEmpty());
  QByteArray garbled = good;
  // Inverts every seventh byte of the compressed data. Starting 10 bytes past the start of "IDAT"
  // and stopping 20 before the end leaves the signature, the header and the 12-byte IEND chunk as
  // they were, so the damage shows only while decoding.
  for (qsizetype i = garbled.indexOf("IDAT") + 10; i < garbled.size() - 20; i += 7) garbled[i] = char(~garbled[i]);
  EXPECT_FALSE(decodes(garbled));
  EXPECT_FALSE(decodes(QByteArray("not a png at all, not at all")));
  // Only the first four of the eight signature bytes, so there is no header to read.
  EXPECT_FALSE(pngInfo(QByteArray("\x89PNG")));
  // A part outside the image.
  EXPECT_FALSE(decodePngRect(good, QRect(60, 0, 10, 10), reinterpret_cast<uchar *>(out.data()), 40, &why));
  // Grey, 16-bit and palette images go to Qt's reader.
  for (const QImage::Format format : {QImage::Format_Grayscale8, QImage::Format_RGBX64, QImage::Format_Indexed8}) {
    QImage other = sample({16, 16}, QImage::Format_RGB32).convertToFormat(format);
    const std::optional<PngInfo> info = pngInfo(png(other));
    ASSERT_TRUE(info) << format;
    // The header is still understood, so pngInfo answers; direct is what tells the caller to take
    // the other reader.
    EXPECT_FALSE(info->direct) << format;
    EXPECT_FALSE(decodes(png(other))) << format;
  }
}

}  // namespace
}  // namespace frambo
