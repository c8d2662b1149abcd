/*
 * Turns what KWin sends for a screenshot, a results map and raw bits in a pipe, into packed opaque
 * 32-bit pixels. kwinImageOf checks the map's numbers, and bytes(), decodesInPlace and
 * decodeKWinImage then compute sizes and offsets from them. readPipe fills a buffer without
 * knowing the image, so decodeKWinImage compares the size it is given with bytes() before it
 * touches a row. No state is kept between calls.
 */
#include "host/platform/kwin/kwin_screenshot_image.h"

#include "host/platform/wlroots/screencopy_pixels.h"

#include <QImage>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <poll.h>
#include <unistd.h>

namespace frambo {
namespace {

// Past any display's side (the channel refuses more on the other end too).
constexpr qint64 kMaxSide = 32768;

// wl_shm codes of the two 32-bit byte orders QImage keeps: B, G, R, A in
// memory (ARGB8888) and R, G, B, A (ABGR8888).
constexpr uint32_t kShmArgb8888 = 0;
constexpr uint32_t kShmAbgr8888 = 0x34324241;

// Formats that differ only in their alpha share a code, because the decoded image is made opaque
// anyway. None sends the image through Qt's conversion and rules out decoding in place.
std::optional<uint32_t> shmLayoutOf(int format) {
  switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
      return kShmArgb8888;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
      return kShmAbgr8888;
    default:
      return std::nullopt;
  }
}

bool knownFormat(int format) { return format > QImage::Format_Invalid && format < QImage::NImageFormats; }

// Rounds up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2. The format must have passed
// knownFormat, as it is cast to the enum unchecked.
qsizetype rowBytes(const KWinImage &image) {
  const int bits = QImage::toPixelFormat(QImage::Format(image.format)).bitsPerPixel();
  return (qsizetype(image.width) * bits + 7) / 8;
}

// None for a missing key, a value that is no number, or one above INT_MAX, so the int casts in
// kwinImageOf cannot narrow.
std::optional<qint64> unsignedOf(const QVariantMap &map, const char *key) {
  const auto it = map.constFind(QLatin1String(key));
  if (it == map.constEnd()) return std::nullopt;
  bool ok = false;
  const qulonglong v = it->toULongLong(&ok);
  if (!ok || v > qulonglong(std::numeric_limits<int>::max())) return std::nullopt;
  return qint64(v);
}

}  // namespace

// A 100x50 image of 32-bit pixels with a stride of 448 takes 448 * 49 + 400 = 22352 bytes. Zero
// stands for an image without usable numbers, which decodeKWinImage turns into an error.
qsizetype KWinImage::bytes() const {
  if (width <= 0 || height <= 0 || !knownFormat(format)) return 0;
  return qsizetype(stride) * (height - 1) + rowBytes(*this);
}

std::optional<KWinImage> kwinImageOf(const QVariantMap &results, QString *why) {
  const QString type = results.value(QStringLiteral("type")).toString();
  if (type != QLatin1String("raw")) {
    *why = QStringLiteral("KWin sent an image of type \"%1\", not raw pixels").arg(type);
    return std::nullopt;
  }
  const auto width = unsignedOf(results, "width"), height = unsignedOf(results, "height");
  const auto stride = unsignedOf(results, "stride"), format = unsignedOf(results, "format");
  if (!width || !height || !stride || !format) {
    *why = QStringLiteral("KWin's results lack the image's width, height, stride or format");
    return std::nullopt;
  }
  KWinImage image{int(*width), int(*height), int(*stride), int(*format), 1.0};
  // Has to come before the size check below, whose rowBytes casts the format.
  if (!knownFormat(image.format)) {
    *why = QStringLiteral("KWin sent pixels of unknown format %1").arg(image.format);
    return std::nullopt;
  }
  // The side limit also keeps width * 4 within an int in decodesInPlace, and the stride check
  // keeps rows from overlapping.
  if (image.width <= 0 || image.height <= 0 || image.width > kMaxSide || image.height > kMaxSide ||
      image.stride < rowBytes(image)) {
    *why = QStringLiteral("KWin sent a %1x%2 image with rows of %3 bytes")
               .arg(image.width)
               .arg(image.height)
               .arg(image.stride);
    return std::nullopt;
  }
  // The scale is optional: when it is absent, unreadable or not positive, the image keeps 1.0 and
  // is still accepted.
  if (results.contains(QStringLiteral("scale"))) {
    bool ok = false;
    const double scale = results.value(QStringLiteral("scale")).toDouble(&ok);
    if (ok && scale > 0) image.scale = scale;
  }
  return image;
}

// Without padding each pixel is written where it was read. With a width of 100 and a stride of
// 448, row 1 would be written from byte 400 but read from byte 448.
bool decodesInPlace(const KWinImage &image) {
  return shmLayoutOf(image.format).has_value() && image.stride == image.width * 4;
}

QString decodeKWinImage(const KWinImage &image, const uchar *data, qsizetype size, uchar *out) {
  const qsizetype needed = image.bytes();
  if (needed <= 0) return QStringLiteral("KWin's image has no pixels");
  if (size < needed) {
    return QStringLiteral("KWin's image ended after %1 of its %2 bytes").arg(size).arg(needed);
  }
  if (const std::optional<uint32_t> layout = shmLayoutOf(image.format)) {
    return convertScreencopyFrame({data, *layout, image.width, image.height, image.stride, false}, out);
  }
  // Any other layout (24-bit, 16-bit, 10-bit, 64-bit) through Qt's own
  // conversion: rare enough that its single thread does not matter.
  const QImage view(data, image.width, image.height, image.stride, QImage::Format(image.format));
  const QImage opaque = view.convertToFormat(QImage::Format_RGB32);
  if (opaque.isNull()) return QStringLiteral("KWin's pixels of format %1 could not be converted").arg(image.format);
  // Copied row by row, so that `out` is packed whatever stride the converted image has.
  const size_t row = size_t(image.width) * 4;
  for (int y = 0; y < image.height; ++y) std::memcpy(out + row * size_t(y), opaque.constScanLine(y), row);
  return {};
}

// Drains the pipe until it would block, then asks `between`, checks the deadline and polls, in
// that order. A blocking `fd` would hang in read(), where neither `between` nor the deadline is
// looked at. `end` starts as failed, so the error paths set only errno.
PipeRead readPipe(int fd, QByteArray *buffer, qsizetype maxBytes, QDeadlineTimer deadline,
                  const std::function<PipeWait(qsizetype bytes)> &between) {
  PipeRead r;
  while (true) {
    // Everything the pipe holds now, then a wait.
    while (true) {
      if (r.bytes == buffer->size()) {
        if (buffer->size() >= maxBytes) {
          // One byte more tells a full pipe from a full buffer.
          char probe;
          const ssize_t n = ::read(fd, &probe, 1);
          if (n == 0) {
            r.end = PipeRead::eof;
            return r;
          }
          if (n > 0) {
            r.end = PipeRead::tooLarge;
            return r;
          }
          if (errno == EINTR) continue;
          if (errno == EAGAIN || errno == EWOULDBLOCK) break;
          r.error = errno;
          return r;
        }
        // An empty buffer grows to 65536 bytes, then 131072; with a maxBytes of 100000 the second
        // step stops at 100000. Resizing may move the bytes, so the read below takes data()
        // afresh.
        buffer->resize(std::min(maxBytes, std::max<qsizetype>(buffer->size() * 2, 64 * 1024)));
      }
      const ssize_t n = ::read(fd, buffer->data() + r.bytes, size_t(buffer->size() - r.bytes));
      if (n > 0) {
        r.bytes += n;
        continue;
      }
      if (n == 0) {
        r.end = PipeRead::eof;
        return r;
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      r.error = errno;
      return r;
    }
    // Asked before the deadline is checked, so a stop wins when both apply.
    const PipeWait wait = between(r.bytes);
    if (wait == PipeWait::stop) {
      r.end = PipeRead::stopped;
      return r;
    }
    if (deadline.hasExpired()) {
      r.end = PipeRead::timedOut;
      return r;
    }
    const qint64 remaining = deadline.remainingTime();  // -1: no deadline
    int timeout = remaining < 0 ? -1 : int(std::min<qint64>(remaining, std::numeric_limits<int>::max()));
    // With 500 ms left a brief wait lasts 2 ms, with 1 ms left it lasts 1, and without a deadline
    // it is still 2.
    if (wait == PipeWait::briefly) timeout = timeout < 0 ? kPipeSliceMs : std::min(timeout, kPipeSliceMs);
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeout);
    // A timeout, a signal or a closed writer all lead back to read(), which tells end of file from
    // no data; the remaining time is worked out anew.
    if (ready < 0 && errno != EINTR) {
      r.error = errno;
      return r;
    }
  }
}

}  // namespace frambo
