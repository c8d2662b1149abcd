/*
 * Turns the portal's answer to a screenshot request into the pixels of one display. A successful
 * answer names a file with the picture of the whole desktop: take reads and deletes it, discard
 * only deletes it, and displayPart or displayPartOf cut one display out, both placing it with
 * sourceOf. displayPartOf works from the PNG's bytes and goes from the cheapest way to the
 * dearest: decode the part in place, decode the part and scale it, or load the whole picture and
 * pass it to displayPart. Nothing is stored here between calls, since the reused buffer belongs to
 * the caller. Where a result is missing, `why` carries the reason, so it must point to a string.
 */
#include "host/platform/portal/portal_screenshot.h"

#include "toolkit/channel/large_buffer.h"
#include "toolkit/png/decode_png.h"

#include <QDBusMessage>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QUrl>
#include <cmath>
#include <cstring>

namespace frambo {

const QString PortalScreenshot::kInterface = QStringLiteral("org.freedesktop.portal.Screenshot");

QVariantList PortalScreenshot::arguments() { return {QString()}; }

QVariantMap PortalScreenshot::options() { return {{QStringLiteral("interactive"), false}}; }

// Asks the portal to describe its own object and looks for the interface's name in the XML it
// returns, so no screenshot is taken to find out. The call blocks the calling thread.
bool PortalScreenshot::offered(const QDBusConnection &bus, std::chrono::milliseconds timeout, QString *why) {
  const QDBusMessage introspect =
      QDBusMessage::createMethodCall(PortalRequest::kService, PortalRequest::kDesktopPath,
                                     QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
  const QDBusMessage reply = bus.call(introspect, QDBus::Block, int(timeout.count()));
  // A missing service, an error and a timeout all arrive as a message that is not a reply, so this
  // one test covers them before the first argument is read.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    *why = QStringLiteral("no desktop portal (%1)").arg(reply.errorMessage());
    return false;
  }
  // A portal offers Screenshot only where the desktop has a backend for it.
  if (!reply.arguments().at(0).toString().contains(QStringLiteral("<interface name=\"") + kInterface + QLatin1Char('"'))) {
    *why = QStringLiteral("the desktop portal has no screenshot backend for this desktop");
    return false;
  }
  return true;
}

namespace {

QString fileOf(const PortalResponse &response) {
  const QUrl uri(response.results.value(QStringLiteral("uri")).toString());
  return uri.isLocalFile() ? uri.toLocalFile() : QString();
}

}  // namespace

std::optional<QImage> PortalScreenshot::take(const PortalResponse &response, QString *why) {
  // An answer may carry no code at all, so this test has to come before the comparisons below,
  // which dereference it.
  if (!response.code) {
    *why = QStringLiteral("the desktop portal took no screenshot: ") + response.error;
    return std::nullopt;
  }
  if (*response.code == PortalResponse::kCancelled) {
    *why = QStringLiteral("the screenshot was cancelled on the desktop");
    return std::nullopt;
  }
  if (*response.code != PortalResponse::kSuccess) {
    *why = QStringLiteral("the desktop refused the screenshot");
    return std::nullopt;
  }
  const QString path = fileOf(response);
  if (path.isEmpty()) {
    *why = QStringLiteral("the desktop portal's screenshot is no local file: ") +
           response.results.value(QStringLiteral("uri")).toString();
    return std::nullopt;
  }
  QImageReader reader(path);
  // Qt's default limit (256 MB) is less than a few 4K displays at scale 2.
  reader.setAllocationLimit(2048);
  const QImage image = reader.read();
  // Removed before the result is looked at, so that a picture that cannot be decoded does not stay
  // on disk either.
  QFile::remove(path);
  if (image.isNull()) {
    *why = QStringLiteral("the desktop portal's screenshot %1 could not be read: %2").arg(path, reader.errorString());
    return std::nullopt;
  }
  return image;
}

// For an answer whose picture nobody wants. An answer without success is left alone, and so is one
// that names no local file.
void PortalScreenshot::discard(const PortalResponse &response) {
  if (!response.succeeded()) return;
  if (const QString path = fileOf(response); !path.isEmpty()) QFile::remove(path);
}

namespace {

// The picture's rectangle that shows `display`, and the display's size in
// pixels, for a picture of `picture` pixels of the whole `desktop`.
QRect sourceOf(QSize picture, const QRect &desktop, const HostDisplay &display, QSize *size) {
  // Picture pixels per global point, for each axis: a picture 3840 wide of a desktop 1920 points
  // wide gives 2. The callers have ruled out an empty desktop, which would divide by zero here.
  const double rx = double(picture.width()) / desktop.width();
  const double ry = double(picture.height()) / desktop.height();
  const QRect &g = display.geometry;
  const auto at = [](double v) { return int(std::round(v)); };
  // The edges are rounded, not the width, so that neighbouring displays meet without a gap or an
  // overlap. At a ratio of 1.5 a display 1281 points wide from 0 ends at 1921.5, rounded to 1922,
  // and the next one starts at the same 1922.
  const int left = at((g.left() - desktop.left()) * rx), top = at((g.top() - desktop.top()) * ry);
  *size = display.pixelRect.size();
  // Without a pixel rectangle the size comes from the points and the scale: 1280x720 at 1.5
  // becomes 1920x1080.
  if (size->isEmpty()) *size = QSize(at(g.width() * display.scale), at(g.height() * display.scale));
  // Left plus width is used because QRect::right() is one less than the true edge.
  return QRect(left, top, at((g.left() + g.width() - desktop.left()) * rx) - left,
               at((g.top() + g.height() - desktop.top()) * ry) - top);
}

QString notShown(QSize picture, const HostDisplay &display) {
  return QStringLiteral("the desktop portal's screenshot (%1x%2) does not show the display %3")
      .arg(picture.width())
      .arg(picture.height())
      .arg(display.name);
}

}  // namespace

std::optional<GrabbedImage> displayPart(const QImage &picture, const QRect &desktop, const HostDisplay &display,
                                        QString *why) {
  if (picture.isNull() || desktop.isEmpty()) {
    *why = QStringLiteral("no picture of the desktop");
    return std::nullopt;
  }
  QSize size;
  const QRect source = sourceOf(picture.size(), desktop, display, &size);
  if (!source.intersects(picture.rect())) {
    *why = notShown(picture.size(), display);
    return std::nullopt;
  }
  GrabbedImage out;
  out.width = size.width();
  out.height = size.height();
  // The product is widened before it is multiplied, so a very large display does not overflow int.
  out.bytes = largeBuffer(qsizetype(out.width) * out.height * 4);
  // Unscaled, the decoded rows are the grab's layout already (or differ
  // only by the alpha that a screen has no use for): copied, in a tenth of
  // a painter's time at 4K.
  const bool opaque = picture.format() == QImage::Format_RGB32;
  // Copying rows needs all three: no scaling, a part wholly inside the picture (else the row
  // pointers would run past it), and a format of 32-bit pixels that are not premultiplied.
  // Anything else goes to the painter below.
  if (source.size() == size && picture.rect().contains(source) && (opaque || picture.format() == QImage::Format_ARGB32)) {
    const qsizetype row = qsizetype(out.width) * 4;
    for (int y = 0; y < out.height; ++y) {
      const uchar *from = picture.constScanLine(source.top() + y) + qsizetype(source.left()) * 4;
      uchar *to = reinterpret_cast<uchar *>(out.bytes.writable()) + row * y;
      if (opaque) {
        std::memcpy(to, from, size_t(row));
        continue;
      }
      const auto *in = reinterpret_cast<const quint32 *>(from);
      auto *px = reinterpret_cast<quint32 *>(to);
      // Keeps the colour and sets the alpha to 255: 0x00102030 becomes 0xff102030.
      for (int x = 0; x < out.width; ++x) px[x] = in[x] | 0xff000000u;
    }
    return out;
  }
  QImage target(reinterpret_cast<uchar *>(out.bytes.writable()), out.width, out.height, out.width * 4,
                QImage::Format_ARGB32_Premultiplied);
  QPainter p(&target);
  // The screen is opaque, whatever the file's alpha says; a display the
  // picture covers only in part is black beyond it.
  p.fillRect(target.rect(), Qt::black);
  // Smoothing is for scaling only; at equal sizes the pixels are drawn one to one.
  if (source.size() != size) p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRectF(target.rect()), picture, QRectF(source));
  return out;
}

std::optional<GrabbedImage> displayPartOf(QByteArrayView file, const QRect &desktop, const HostDisplay &display,
                                          ByteBuffer *kept, QString *why) {
  // Only the header's facts are needed to choose the way, so a display that lies outside the
  // picture is refused before any pixel is decoded.
  const std::optional<PngInfo> info = pngInfo(file);
  if (info && info->direct && !desktop.isEmpty()) {
    QSize size;
    const QRect source = sourceOf(QSize(info->width, info->height), desktop, display, &size);
    if (!source.intersects(QRect(0, 0, info->width, info->height))) {
      *why = notShown(QSize(info->width, info->height), display);
      return std::nullopt;
    }
    if (source.size() == size && QRect(0, 0, info->width, info->height).contains(source)) {
      const qsizetype bytes = qsizetype(size.width()) * size.height() * 4;
      // A shared buffer may hold an earlier frame that someone still uses, so a new one takes its
      // place instead of being written over. An unshared one of the right size is used again,
      // which saves the allocation.
      if (kept->isShared() || kept->size() != bytes) *kept = largeBuffer(bytes);
      if (!decodePngRect(file, source, reinterpret_cast<uchar *>(kept->writable()), qsizetype(size.width()) * 4, why)) {
        *why = QStringLiteral("the desktop portal's screenshot could not be read: ") + *why;
        return std::nullopt;
      }
      GrabbedImage out;
      out.width = size.width();
      out.height = size.height();
      out.bytes = *kept;
      return out;
    }
    // A picture of a layout of mixed scales has the pixels of the largest:
    // only the display's part is decoded, and scaled to its pixels.
    if (QRect(0, 0, info->width, info->height).contains(source) && !size.isEmpty()) {
      // Holds the part at the picture's own resolution. Beside a display at scale 2, one of
      // 1920x1080 at scale 1 may take up 3840x2160 pixels of the picture, which are then drawn
      // down to 1920x1080.
      QImage part(source.size(), QImage::Format_RGB32);
      // A failure here is not final, unlike in the unscaled case above: control falls through to
      // the full load below.
      if (!part.isNull() && decodePngRect(file, source, part.bits(), part.bytesPerLine(), why)) {
        const qsizetype bytes = qsizetype(size.width()) * size.height() * 4;
        if (kept->isShared() || kept->size() != bytes) *kept = largeBuffer(bytes);
        QImage target(reinterpret_cast<uchar *>(kept->writable()), size.width(), size.height(), size.width() * 4,
                      QImage::Format_ARGB32_Premultiplied);
        QPainter p(&target);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(target.rect()), part, QRectF(part.rect()));
        // Ends the painting before the buffer is handed out as a frame.
        p.end();
        GrabbedImage out;
        out.width = size.width();
        out.height = size.height();
        out.bytes = *kept;
        return out;
      }
    }
  }
  // Reached for a PNG that cannot be decoded directly, a display only partly inside the picture,
  // an empty desktop, or a scaled part that failed. The limit set next is in megabytes and static
  // in Qt, so it holds for every image reader in the process.
  QImage picture;
  // Qt's default limit (256 MB) is less than a few 4K displays at scale 2.
  QImageReader::setAllocationLimit(2048);
  if (!picture.loadFromData(file, "png")) {
    *why = QStringLiteral("the desktop portal's screenshot could not be read");
    return std::nullopt;
  }
  return displayPart(picture, desktop, display, why);
}

}  // namespace frambo
