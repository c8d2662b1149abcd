/*
 * Checks the way from KWin's answer to pixels in its three steps, without a bus or a running KWin.
 * kwinImageOf() turns the results map into a KWinImage or a reason, readPipe() collects the bytes
 * until the end of the pipe, a limit, a deadline or the caller's word, and decodeKWinImage() makes
 * packed opaque 32-bit pixels of them. The KWinImage ties the steps together: its stride and
 * format decide how many bytes are needed, how they are read, and whether they can be decoded
 * where they lie.
 */
#include "host/platform/kwin/kwin_screenshot_image.h"

#include <QImage>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace frambo {
namespace {

// 3x2 opaque pixels, each channel distinct.
const QRgb kPixels[6] = {0xff102030, 0xff405060, 0xff708090, 0xffa0b0c0, 0xffd0e0f0, 0xff0a0b0c};

// The pixels in `format`, rows `stride` bytes apart, the padding garbage.
std::vector<uchar> bitsIn(QImage::Format format, int stride) {
  // Qt's own conversion makes the test bytes, so the decoder is held against Qt's idea of each
  // format.
  QImage rgb(3, 2, QImage::Format_RGB32);
  for (int i = 0; i < 6; ++i) rgb.setPixel(i % 3, i / 3, kPixels[i]);
  const QImage converted = rgb.convertToFormat(format);
  // The filler shows up as wrong pixels if the decoder takes padding for image data.
  std::vector<uchar> bits(size_t(stride) * 2, 0xee);
  const size_t row = size_t(converted.bytesPerLine());
  // Copies the shorter of the two row lengths. QImage aligns rows to 4 bytes, so RGB888 has 12
  // bytes for 3 pixels; at stride 9 only the 9 real ones may go in.
  for (int y = 0; y < 2; ++y)
    std::memcpy(bits.data() + size_t(stride) * y, converted.constScanLine(y), std::min(row, size_t(stride)));
  return bits;
}

TEST(KWinScreenshotImage, FormatsAndStridesDecodeToOpaquePackedBgra) {
  struct Case {
    QImage::Format format;
    int stride;
  };
  // Most formats come packed or with padded rows, for example 3 pixels of 4 bytes at 12 and at 20.
  // The 9 for RGB888 is a row length that is no multiple of 4.
  const Case cases[] = {
      {QImage::Format_ARGB32_Premultiplied, 12},
      {QImage::Format_ARGB32_Premultiplied, 20},
      {QImage::Format_RGB32, 12},
      {QImage::Format_RGB32, 16},
      {QImage::Format_ARGB32, 12},
      {QImage::Format_RGBX8888, 12},
      {QImage::Format_RGBA8888_Premultiplied, 24},
      {QImage::Format_RGB888, 9},
      {QImage::Format_RGB888, 12},
      {QImage::Format_RGB16, 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " stride " << c.stride);
    const std::vector<uchar> bits = bitsIn(c.format, c.stride);
    const KWinImage image{3, 2, c.stride, c.format, 1.0};
    std::vector<uint32_t> out(6, 0);
    const QString error =
        decodeKWinImage(image, bits.data(), qsizetype(bits.size()), reinterpret_cast<uchar *>(out.data()));
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    for (int i = 0; i < 6; ++i) {
      // RGB16 keeps 5-6-5 bits of each channel.
      const QRgb want = c.format == QImage::Format_RGB16
                            ? QImage(bits.data(), 3, 2, c.stride, c.format).pixel(i % 3, i / 3)
                            : kPixels[i];
      // The top byte must be 255 whatever the source held there, since some of these formats have
      // no alpha to give.
      EXPECT_EQ(out[size_t(i)], want | 0xff000000u) << "pixel " << i;
    }
  }
}

TEST(KWinScreenshotImage, PackedRowsDecodeInPlaceAndAlphaBecomesOpaque) {
  // Premultiplied pixels with alpha below 255: a screen shows them opaque.
  const uint32_t argb[4] = {0x80402010, 0x00000000, 0xff112233, 0x7f7f7f7f};
  std::vector<uint32_t> bits(argb, argb + 4);
  const KWinImage image{2, 2, 8, QImage::Format_ARGB32_Premultiplied, 1.0};
  ASSERT_TRUE(decodesInPlace(image));
  // One pointer serves as source and target, which is allowed only when decodesInPlace() says so.
  auto *data = reinterpret_cast<uchar *>(bits.data());
  ASSERT_TRUE(decodeKWinImage(image, data, 16, data).isEmpty());
  // Only the top byte changes: 0x80402010 becomes 0xff402010, its colours not divided by the old
  // alpha, and fully transparent 0 becomes opaque black.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bits[size_t(i)], argb[i] | 0xff000000u) << i;
  // Two pixels need 8 bytes, so a stride of 12 has padding to close up.
  EXPECT_FALSE(decodesInPlace({2, 2, 12, QImage::Format_ARGB32_Premultiplied, 1.0}));
  // These rows are packed, but 3 bytes grow to 4: writing the first pixel would cover the start of
  // the second before it is read.
  EXPECT_FALSE(decodesInPlace({2, 2, 6, QImage::Format_RGB888, 1.0}));
}

TEST(KWinScreenshotImage, TooFewBytesSayHowManyCame) {
  // The last row needs no padding; one byte less than that is short.
  const KWinImage image{3, 2, 16, QImage::Format_RGB32, 1.0};
  // A full stride for the first row, then just the 3 * 4 bytes of pixels in the last.
  EXPECT_EQ(image.bytes(), 16 + 12);
  std::vector<uchar> bits(28, 0);
  std::vector<uint32_t> out(6);
  EXPECT_TRUE(decodeKWinImage(image, bits.data(), 28, reinterpret_cast<uchar *>(out.data())).isEmpty());
  const QString error = decodeKWinImage(image, bits.data(), 27, reinterpret_cast<uchar *>(out.data()));
  EXPECT_EQ(error, QStringLiteral("KWin's image ended after 27 of its 28 bytes"));
}

TEST(KWinScreenshotImage, ResultsMapGivesTheImageOrSaysWhatIsWrong) {
  // The sizes and the format are unsigned, and the stride is exactly 1280 * 4 = 5120, the least a
  // row can have.
  const QVariantMap good{{QStringLiteral("type"), QStringLiteral("raw")},
                         {QStringLiteral("width"), 1280u},
                         {QStringLiteral("height"), 720u},
                         {QStringLiteral("stride"), 5120u},
                         {QStringLiteral("format"), uint(QImage::Format_RGBA8888_Premultiplied)},
                         {QStringLiteral("scale"), 1.5}};
  QString why;
  const std::optional<KWinImage> image = kwinImageOf(good, &why);
  ASSERT_TRUE(image) << why.toStdString();
  EXPECT_EQ(image->width, 1280);
  EXPECT_EQ(image->height, 720);
  EXPECT_EQ(image->stride, 5120);
  EXPECT_EQ(image->format, int(QImage::Format_RGBA8888_Premultiplied));
  EXPECT_DOUBLE_EQ(image->scale, 1.5);
  EXPECT_EQ(image->bytes(), qsizetype(5120) * 720);

  QVariantMap noScale = good;
  // The scale is the one key that may be absent; it then counts as 1.
  noScale.remove(QStringLiteral("scale"));
  EXPECT_DOUBLE_EQ(kwinImageOf(noScale, &why)->scale, 1.0);

  struct Bad {
    const char *key;
    QVariant value;  // invalid: the key removed
    const char *says;
  };
  // Each entry spoils one key of the good map. 5119 is one byte short of a row. At width 100000
  // the stride is too short as well, yet the message has to give the size.
  const Bad bad[] = {
      {"type", QStringLiteral("png"), "type \"png\""},
      {"width", QVariant(), "lack"},
      {"stride", 5119u, "rows of 5119 bytes"},
      {"format", 0u, "unknown format 0"},
      {"format", 9999u, "unknown format 9999"},
      {"height", 0u, "1280x0"},
      {"width", 100000u, "100000x720"},
  };
  for (const Bad &b : bad) {
    SCOPED_TRACE(b.key);
    QVariantMap map = good;
    if (b.value.isValid()) {
      map.insert(QLatin1String(b.key), b.value);
    } else {
      map.remove(QLatin1String(b.key));
    }
    // Otherwise the reason from the round before could satisfy the check.
    why.clear();
    EXPECT_FALSE(kwinImageOf(map, &why));
    EXPECT_TRUE(why.contains(QLatin1String(b.says))) << why.toStdString();
  }
}

// A pipe whose read end is non-blocking, as readPipe() wants it.
struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    read = ends[0];
    write = ends[1];
    ::fcntl(read, F_SETFL, O_NONBLOCK);
  }
  // Closing is what gives the reader its end of file. Setting -1 lets a test close early and the
  // destructor call this again.
  void closeWrite() {
    if (write >= 0) ::close(write);
    write = -1;
  }
  ~Pipe() {
    closeWrite();
    ::close(read);
  }
};

// For tests in which the caller never cuts a wait short: only data, the end of the pipe, the limit
// or the deadline ends the read.
PipeWait fully(qsizetype) { return PipeWait::fully; }

TEST(KWinScreenshotPipe, ChunksUntilEndOfFileGrowTheBuffer) {
  Pipe pipe;
  // More than a pipe holds at once, so the writing needs a thread of its own beside the reader.
  std::vector<uchar> sent(300 * 1000);
  // i * 7 alone repeats every 256 bytes; the slow second term shifts it, so that lost or swapped
  // chunks do not go unnoticed.
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = uchar(i * 7 + i / 251);
  std::thread writer([&] {
    for (size_t at = 0; at < sent.size(); at += 7000) {
      const size_t n = std::min<size_t>(7000, sent.size() - at);
      ASSERT_EQ(::write(pipe.write, sent.data() + at, n), ssize_t(n));
      // Pauses after every tenth chunk let the reader run the pipe empty, which it must not take
      // for the end.
      if (at % 70000 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    pipe.closeWrite();
  });
  // Starts far too small, so the data fits only if readPipe() enlarges it.
  QByteArray buffer(16, Qt::Uninitialized);
  const PipeRead r = readPipe(pipe.read, &buffer, qsizetype(1) << 30, QDeadlineTimer(20000), fully);
  // Joined before the assertions: one that failed would return from the test and destroy a running
  // thread, which ends the process.
  writer.join();
  EXPECT_EQ(r.end, PipeRead::eof);
  ASSERT_EQ(r.bytes, qsizetype(sent.size()));
  ASSERT_GE(buffer.size(), r.bytes);
  EXPECT_EQ(std::memcmp(buffer.constData(), sent.data(), sent.size()), 0);
}

TEST(KWinScreenshotPipe, AWriterThatStopsWithoutClosingTimesOut) {
  Pipe pipe;
  ASSERT_EQ(::write(pipe.write, "0123456789", 10), 10);
  QByteArray buffer(4096, Qt::Uninitialized);
  const PipeRead r = readPipe(pipe.read, &buffer, 1 << 20, QDeadlineTimer(150), fully);
  EXPECT_EQ(r.end, PipeRead::timedOut);
  EXPECT_EQ(r.bytes, 10);
  // The buffer keeps its size, so the caller has to go by `bytes` to know how much of it was
  // filled.
  EXPECT_EQ(buffer.size(), 4096);
}

TEST(KWinScreenshotPipe, BriefWaitsComeBackToTheCallerWhoMayStop) {
  // No deadline and no bytes: only the brief waits bring the call back.
  Pipe pipe;
  QByteArray buffer(64, Qt::Uninitialized);
  int asked = 0;
  const PipeRead r = readPipe(pipe.read, &buffer, 1 << 20, QDeadlineTimer(QDeadlineTimer::Forever),
                              [&](qsizetype) { return ++asked < 4 ? PipeWait::briefly : PipeWait::stop; });
  // The callback says `briefly` three times and stops at the fourth call. Stopping is told apart
  // from running out of time.
  EXPECT_EQ(r.end, PipeRead::stopped);
  EXPECT_EQ(asked, 4);
}

TEST(KWinScreenshotPipe, MoreThanTheLimitIsRefusedAndExactlyTheLimitIsNot) {
  for (const int sent : {64, 65}) {
    SCOPED_TRACE(sent);
    Pipe pipe;
    const std::vector<char> bytes(size_t(sent), 'x');
    ASSERT_EQ(::write(pipe.write, bytes.data(), bytes.size()), ssize_t(sent));
    pipe.closeWrite();
    QByteArray buffer(16, Qt::Uninitialized);
    const PipeRead r = readPipe(pipe.read, &buffer, 64, QDeadlineTimer(5000), fully);
    EXPECT_EQ(r.end, sent == 64 ? PipeRead::eof : PipeRead::tooLarge);
    // Both report 64: the byte beyond the limit is noticed but not counted.
    EXPECT_EQ(r.bytes, 64);
  }
}

}  // namespace
}  // namespace frambo
