#include "toolkit/png/encode_png.h"
#include "toolkit/png/parallel_jobs.h"
#include "toolkit/png/png_check.h"

#include <QBuffer>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <cstring>
#include <thread>
#include <vector>
#include <stdexcept>

using namespace frambo;

namespace {

struct Chunk {
  QByteArray type;
  QByteArray data;
  bool crcOk = false;
};

// Bitwise CRC-32 (the PNG/zlib polynomial), independent of the encoder's zlib.
quint32 crc32Of(const char *data, qsizetype size) {
  quint32 crc = 0xffffffffu;
  for (qsizetype i = 0; i < size; ++i) {
    crc ^= uchar(data[i]);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

quint32 be32(const char *p) {
  const auto *u = reinterpret_cast<const uchar *>(p);
  return quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | u[3];
}

// Splits a PNG file into its chunks; fails the test on a truncated file.
std::vector<Chunk> chunksOf(const QByteArray &file) {
  std::vector<Chunk> chunks;
  EXPECT_EQ(file.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
  qsizetype at = 8;
  while (at < file.size()) {
    if (file.size() - at < 12) {
      ADD_FAILURE() << "truncated chunk at " << at;
      break;
    }
    const quint32 length = be32(file.constData() + at);
    if (qsizetype(length) > file.size() - at - 12) {
      ADD_FAILURE() << "chunk overruns the file at " << at;
      break;
    }
    Chunk c;
    c.type = file.mid(at + 4, 4);
    c.data = file.mid(at + 8, length);
    const quint32 crc = crc32Of(file.constData() + at + 4, qsizetype(length) + 4);
    c.crcOk = crc == be32(file.constData() + at + 8 + length);
    chunks.push_back(c);
    at += 12 + length;
  }
  return chunks;
}

QImage decode(const QByteArray &file) {
  QBuffer buffer;
  buffer.setData(file);
  QImageReader reader(&buffer, "png");
  QImage image = reader.read();
  EXPECT_FALSE(image.isNull()) << reader.errorString().toStdString();
  return image;
}

// Pixels as a test failure can show them: the first difference.
::testing::AssertionResult samePixels(const QImage &expected, const QImage &actual) {
  if (expected.size() != actual.size())
    return ::testing::AssertionFailure() << "size differs";
  const QImage a = actual.convertToFormat(expected.format());
  const std::size_t rowBytes = std::size_t(expected.width()) * std::size_t(expected.depth()) / 8;
  for (int y = 0; y < expected.height(); ++y) {
    if (std::memcmp(expected.constScanLine(y), a.constScanLine(y), rowBytes) == 0) continue;
    for (int x = 0; x < expected.width(); ++x)
      if (expected.pixel(x, y) != a.pixel(x, y))
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << "): expected " << std::hex << expected.pixel(x, y)
               << ", got " << a.pixel(x, y);
  }
  return ::testing::AssertionSuccess();
}

QImage noise(int w, int h, bool translucent, quint32 seed) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  QRandomGenerator rng(seed);
  for (int y = 0; y < h; ++y) {
    auto *px = reinterpret_cast<QRgb *>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const QRgb straight = rng.generate() | (translucent ? 0u : 0xff000000u);
      px[x] = qPremultiply(straight);
    }
  }
  return image;
}

// Rows of opaque runs and translucent runs of every length from 1 to 19, so
// that the fast path for opaque pixels starts and stops at every offset.
QImage mixedRuns(int w, int h) {
  QImage image = noise(w, h, false, 10);
  QRandomGenerator rng(11);
  for (int y = 0; y < h; ++y) {
    auto *px = reinterpret_cast<QRgb *>(image.scanLine(y));
    bool translucent = y % 2 == 1;
    for (int x = 0, run = 1 + y % 19; x < w; run = run % 19 + 1, translucent = !translucent)
      for (int end = std::min(w, x + run); x < end; ++x)
        if (translucent) px[x] = qPremultiply(qRgba(int(rng.bounded(256)), 40, 200, int(rng.bounded(255))));
  }
  return image;
}

QImage filled(int w, int h, const QColor &color) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(color);
  return image;
}

// Flat panels, text and a gradient, like a screen capture; a translucent
// band when asked.
QImage screenshotLike(int w, int h, bool translucentBand) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(0xf0, 0xf0, 0xf0));
  QPainter p(&image);
  p.fillRect(QRect(0, 0, w, h / 12), QColor(0x2b, 0x2b, 0x30));
  QLinearGradient gradient(0, 0, w, h);
  gradient.setColorAt(0, QColor(20, 90, 200));
  gradient.setColorAt(1, QColor(230, 120, 40));
  p.fillRect(QRect(w / 2, h / 4, w / 3, h / 2), gradient);
  QFont font;
  font.setPixelSize(std::max(8, h / 60));
  p.setFont(font);
  for (int line = 0; line < 40; ++line)
    p.drawText(QPoint(w / 40, h / 8 + line * font.pixelSize() * 3 / 2),
               QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog").arg(line));
  if (translucentBand) {
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRect(0, h - h / 10, w, h / 10), QColor(200, 30, 60, 90));
  }
  p.end();
  return image;
}

}  // namespace

struct RoundTripCase {
  const char *name;
  QImage image;
  int colourType;
};

TEST(EncodePng, DecodesToTheSamePixels) {
  const RoundTripCase cases[] = {
      {"opaque noise", noise(257, 63, false, 1), 2},
      {"translucent noise", noise(311, 47, true, 2), 6},
      {"1x1 opaque", noise(1, 1, false, 3), 2},
      {"1x1 translucent", noise(1, 1, true, 4), 6},
      {"1x1 fully transparent", filled(1, 1, Qt::transparent), 6},
      {"odd width 3", noise(3, 9, true, 5), 6},
      {"opaque and translucent runs", mixedRuns(203, 40), 6},
      {"odd width 1001", screenshotLike(1001, 333, false), 2},
      {"tall and narrow", noise(2, 4000, false, 6), 2},
      {"5120x2880 opaque", screenshotLike(5120, 2880, false), 2},
      {"5120x2880 translucent", screenshotLike(5120, 2880, true), 6},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const QImage &image = c.image;
    const QByteArray file = encodePng(image);
    const auto chunks = chunksOf(file);
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(uchar(chunks.front().data.at(9)), c.colourType);
    EXPECT_TRUE(samePixels(image, decode(file)));
  }
}

// Rows are read and filtered 8 pixels and 16 or 32 bytes a step: every width
// up to a few steps puts the end of a row at every offset within one.
TEST(EncodePng, EveryNarrowWidthRoundTrips) {
  for (int width = 1; width <= 40; ++width) {
    SCOPED_TRACE(testing::Message() << "width " << width);
    const QImage opaque = noise(width, 3, false, quint32(width));
    EXPECT_TRUE(samePixels(opaque, decode(encodePng(opaque))));
    const QImage runs = mixedRuns(width, 3);
    EXPECT_TRUE(samePixels(runs, decode(encodePng(runs))));
    QImage straight = noise(width, 3, true, quint32(width)).convertToFormat(QImage::Format_ARGB32);
    EXPECT_TRUE(samePixels(straight, decode(encodePng(straight))));
  }
}

// Opacity is checked 32 or 8 pixels a step, on a few rows first and on the
// others as they are read: one pixel short of opaque, anywhere in a row (in
// a step, at its edges, in the tail) or in any row of a tall image split
// into strips, makes the file RGBA and survives.
TEST(EncodePng, OneTranslucentPixelAnywhereKeepsAlpha) {
  const QPoint spots[] = {{0, 0},  {31, 5},  {32, 5},  {63, 9},    {64, 1},   {95, 17},
                          {96, 2}, {98, 19}, {7, 18}, {50, 1999}, {70, 1234}, {3, 1}};
  for (const QPoint spot : spots) {
    SCOPED_TRACE(testing::Message() << "pixel " << spot.x() << "," << spot.y());
    QImage image = noise(99, spot.y() < 20 ? 20 : 2000, false, quint32(spot.x() + 7));
    image.setPixel(spot, qPremultiply(qRgba(120, 60, 30, 254)));
    for (const int threads : {1, 8}) {
      const QByteArray file = encodePng(image, PngEncodeOptions{threads});
      const auto chunks = chunksOf(file);
      ASSERT_FALSE(chunks.empty());
      EXPECT_EQ(uchar(chunks.front().data.at(9)), 6);
      EXPECT_TRUE(samePixels(image, decode(file)));
    }
  }
}

// Every premultiplied (alpha, channel) pair once: the straight values written
// must premultiply back to exactly the input under Qt's own rounding.
TEST(EncodePng, EveryPremultipliedValueSurvives) {
  QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
  for (int a = 0; a < 256; ++a)
    for (int c = 0; c < 256; ++c) {
      const int v = std::min(c, a);
      image.setPixel(c, a, qRgba(v, v / 2, a - v, a));
    }
  const QImage decoded = decode(encodePng(image));
  EXPECT_TRUE(samePixels(image, decoded));
}

TEST(EncodePng, KeepsStraightAlphaAndConvertsOtherFormats) {
  QImage straight(64, 32, QImage::Format_ARGB32);
  QRandomGenerator rng(7);
  for (int y = 0; y < straight.height(); ++y)
    for (int x = 0; x < straight.width(); ++x) straight.setPixel(x, y, rng.generate());
  // Straight alpha keeps the colour of transparent and faint pixels.
  EXPECT_TRUE(samePixels(straight, decode(encodePng(straight))));

  const QImage others[] = {
      screenshotLike(97, 41, false).convertToFormat(QImage::Format_RGB888),
      screenshotLike(97, 41, false).convertToFormat(QImage::Format_Grayscale8),
      straight.convertToFormat(QImage::Format_RGBA8888),
      noise(33, 17, true, 8).convertToFormat(QImage::Format_RGBA8888_Premultiplied),
  };
  for (const QImage &image : others) {
    SCOPED_TRACE(image.format());
    const bool premultiplied = image.pixelFormat().premultiplied() == QPixelFormat::Premultiplied;
    const QImage expected = image.convertToFormat(premultiplied ? QImage::Format_ARGB32_Premultiplied
                                                                : QImage::Format_ARGB32);
    EXPECT_TRUE(samePixels(expected, decode(encodePng(image))));
  }
}

TEST(EncodePng, RejectsAnEmptyImage) {
  EXPECT_THROW(encodePng(QImage()), std::invalid_argument);
  EXPECT_THROW(encodePng(QImage(0, 10, QImage::Format_ARGB32_Premultiplied)), std::invalid_argument);
}

// The file is checked without Qt: chunk order and CRCs, the header fields,
// and a zlib stream that inflates (Adler-32 included) to one filter byte
// plus the samples per row.
TEST(EncodePng, WritesAWellFormedFile) {
  struct Case {
    int width, height, threads;
    bool translucent;
  };
  for (const Case c : {Case{1, 1, 8, false}, Case{640, 480, 1, true}, Case{2000, 1500, 8, false},
                       Case{2000, 1500, 3, true}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " threads " << c.threads);
    QImage image = c.translucent ? noise(c.width, c.height, true, 9) : screenshotLike(c.width, c.height, false);
    image.setDevicePixelRatio(2.0);
    image.setDotsPerMeterX(5669);
    image.setDotsPerMeterY(5669);
    const QByteArray file = encodePng(image, PngEncodeOptions{c.threads});

    const auto chunks = chunksOf(file);
    ASSERT_GE(chunks.size(), 3u);
    EXPECT_EQ(chunks.front().type, "IHDR");
    EXPECT_EQ(chunks.back().type, "IEND");
    EXPECT_TRUE(chunks.back().data.isEmpty());
    QByteArray stream;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      EXPECT_TRUE(chunks[i].crcOk) << chunks[i].type.constData() << " #" << i;
      if (i > 0 && i + 1 < chunks.size()) {
        EXPECT_EQ(chunks[i].type, "IDAT");  // nothing else, no pHYs for the pixel ratio
        stream += chunks[i].data;
      }
    }

    const QByteArray &ihdr = chunks.front().data;
    ASSERT_EQ(ihdr.size(), 13);
    EXPECT_EQ(be32(ihdr.constData()), quint32(c.width));
    EXPECT_EQ(be32(ihdr.constData() + 4), quint32(c.height));
    EXPECT_EQ(uchar(ihdr[8]), 8);
    EXPECT_EQ(uchar(ihdr[9]), c.translucent ? 6 : 2);
    EXPECT_EQ(ihdr.mid(10), QByteArray(3, '\0'));

    // qUncompress takes the expected size in front of a zlib stream and
    // fails on a bad Adler-32.
    const std::size_t rowBytes = 1 + std::size_t(c.width) * (c.translucent ? 4 : 3);
    const quint32 expected = quint32(rowBytes * std::size_t(c.height));
    QByteArray sized(4, '\0');
    for (int i = 0; i < 4; ++i) sized[i] = char(expected >> (24 - 8 * i));
    const QByteArray raw = qUncompress(sized + stream);
    ASSERT_EQ(raw.size(), qsizetype(expected));
    for (int y = 0; y < c.height; ++y) ASSERT_LE(uchar(raw[qsizetype(rowBytes) * y]), 4) << "row " << y;

    const QImage decoded = decode(file);
    EXPECT_EQ(decoded.devicePixelRatio(), 1.0);
    EXPECT_TRUE(samePixels(image, decoded));
  }
}

namespace {

quint32 crcOf(const QByteArray &bytes) {
  quint32 crc = 0xffffffffu;
  for (const char byte : bytes) {
    crc ^= quint8(byte);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A file built from chunks, each with its CRC, after the signature.
QByteArray pngOf(const QList<std::pair<QByteArray, QByteArray>> &chunks) {
  QByteArray file("\x89PNG\r\n\x1a\n", 8);
  for (const auto &[type, data] : chunks) {
    const auto be = [&file](quint32 v) {
      for (int shift = 24; shift >= 0; shift -= 8) file.append(char(v >> shift));
    };
    be(quint32(data.size()));
    const QByteArray body = type + data;
    file.append(body);
    be(crcOf(body));
  }
  return file;
}

}  // namespace

TEST(IsWholePng, TakesWholeFilesOnly) {
  const QByteArray encoded = encodePng(noise(300, 200, true, 21));
  EXPECT_TRUE(isWholePng(encoded));
  QByteArray altered = encoded;
  altered[altered.size() / 2] = char(altered[altered.size() / 2] ^ 1);
  const QByteArray header = QByteArray::fromHex("0000000300000002080600000000");
  ASSERT_EQ(header.size(), 13 + 1);
  const QByteArray ihdr = header.left(13);
  const struct {
    const char *name;
    QByteArray bytes;
    bool whole;
  } cases[] = {
      {"built", pngOf({{"IHDR", ihdr}, {"IDAT", "x"}, {"IEND", {}}}), true},
      {"empty", {}, false},
      {"signature only", QByteArray("\x89PNG\r\n\x1a\n", 8), false},
      {"cut short", encoded.left(encoded.size() - 1), false},
      {"one bit changed", altered, false},
      {"bytes after the end", encoded + QByteArray(1, '\0'), false},
      {"no image data", pngOf({{"IHDR", ihdr}, {"IEND", {}}}), false},
      {"no header first", pngOf({{"IDAT", "x"}, {"IHDR", ihdr}, {"IEND", {}}}), false},
      {"zero width", pngOf({{"IHDR", QByteArray(4, '\0') + ihdr.mid(4)}, {"IDAT", "x"}, {"IEND", {}}}), false},
      {"no end", pngOf({{"IHDR", ihdr}, {"IDAT", "x"}}), false},
      {"a length past the file", pngOf({{"IHDR", ihdr}, {"IDAT", "x"}, {"IEND", {}}}).replace(33, 4, "\x7f\0\0\0"),
       false},
  };
  for (const auto &c : cases) EXPECT_EQ(isWholePng(c.bytes), c.whole) << c.name;
}


// The jobs of one call run once each, on ids below the worker count; a
// failure reaches the caller and skips what had not started; calls from
// several threads at once and calls from inside a job all finish.
TEST(RunParallel, EachJobOnceAndFailuresReachTheCaller) {
  for (const int threads : {1, 3, 8, 20}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    std::vector<std::atomic<int>> runs(500);
    std::atomic<bool> badWorker{false};
    const int workers = png::parallelWorkers(500, threads);
    png::runParallelOnWorkers(500, threads, [&](int i, int worker) {
      runs[std::size_t(i)]++;
      if (worker < 0 || worker >= workers) badWorker = true;
    });
    for (const auto &n : runs) ASSERT_EQ(n.load(), 1);
    EXPECT_FALSE(badWorker);
  }

  // Later jobs wait for the failure (a while at most), and take a moment
  // each after it: the run learns of the failure only once the exception has
  // unwound, which can take long on a slow machine, and the other threads
  // must not run through every job meanwhile.
  std::atomic<int> started{0};
  std::atomic<bool> failed{false};
  EXPECT_THROW(png::runParallel(10000, 4,
                                [&](int i) {
                                  started++;
                                  if (i == 3) {
                                    failed = true;
                                    throw std::runtime_error("job 3");
                                  }
                                  if (i < 3) return;
                                  for (int n = 0; !failed && n < 5000; ++n)
                                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                }),
               std::runtime_error);
  EXPECT_LT(started.load(), 10000);

  std::atomic<int> total{0};
  std::vector<std::thread> callers;
  for (int c = 0; c < 4; ++c) {
    callers.emplace_back([&] {
      png::runParallel(20, 8, [&](int) { png::runParallel(50, 8, [&](int) { total++; }); });
    });
  }
  for (auto &caller : callers) caller.join();
  EXPECT_EQ(total.load(), 4 * 20 * 50);
}

// A short call made while a long one keeps every kept thread busy gets
// helpers between the long call's jobs, not only once all of them are
// taken: a paint's row copies must not wait for a whole encode.
TEST(RunParallel, ALaterShortCallIsHelpedWhileALongOneRuns) {
  std::atomic<bool> stop{false};
  std::atomic<int> longStarted{0};
  std::thread longCall([&] {
    png::runParallel(1'000'000, 8, [&](int) {
      longStarted++;
      if (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  });
  while (longStarted < 100) std::this_thread::yield();

  // Each job waits, within a generous limit, until jobs have run on two
  // threads at once; alone on its caller the short call would wait out
  // the limit.
  std::mutex mutex;
  std::condition_variable changed;
  std::set<std::thread::id> threads;
  bool timedOut = false;
  png::runParallel(4, 4, [&](int) {
    std::unique_lock lock(mutex);
    threads.insert(std::this_thread::get_id());
    changed.notify_all();
    if (!timedOut && !changed.wait_for(lock, std::chrono::seconds(10), [&] { return threads.size() >= 2; }))
      timedOut = true;
  });
  const int startedByThen = longStarted;
  stop = true;
  longCall.join();
  EXPECT_GE(threads.size(), 2u);
  EXPECT_LT(startedByThen, 1'000'000);
}

// Jobs started without waiting run on the kept threads while the starter
// goes on; wait() returns with every job run once, running the ones left
// itself, and a moved or empty run waits for nothing twice.
TEST(RunParallel, AStartedRunFinishesOnceWaitedFor) {
  std::vector<std::atomic<int>> runs(300);
  std::atomic<bool> release{false};
  std::set<std::thread::id> threads;
  std::mutex mutex;
  png::ParallelRun run(300, 3, [&](int i) {
    {
      const std::lock_guard lock(mutex);
      threads.insert(std::this_thread::get_id());
    }
    while (i == 0 && !release) std::this_thread::yield();
    runs[std::size_t(i)]++;
  });
  // Job 0 holds a kept thread until the starter, still running, says so.
  while (threads.empty()) std::this_thread::yield();
  {
    const std::lock_guard lock(mutex);
    EXPECT_FALSE(threads.count(std::this_thread::get_id()));
  }
  release = true;
  png::ParallelRun moved = std::move(run);
  moved.wait();
  for (const auto &n : runs) ASSERT_EQ(n.load(), 1);
  moved.wait();
  run.wait();

  std::atomic<int> total{0};
  {
    png::ParallelRun dropped(50, 2, [&](int) { total++; });
  }
  EXPECT_EQ(total.load(), 50);
}

// The memory kept between files goes when asked; encodes before and after
// give the same file, and two at once on other threads do not mix theirs.
TEST(EncodePng, KeptMemoryGoesAndComesBackUnchanged) {
  const QImage big = noise(700, 500, false, 31), small = noise(90, 40, true, 32);
  const QByteArray first = encodePng(big);
  releasePngBuffers();
  EXPECT_EQ(encodePng(big), first);
  QByteArray a, b;
  std::thread other([&] { a = encodePng(small); });
  b = encodePng(big);
  other.join();
  EXPECT_TRUE(samePixels(small, decode(a)));
  EXPECT_EQ(b, first);
  releasePngBuffers();
}
