#include "toolkit/png/encode_png.h"

#include "toolkit/png/parallel_jobs.h"
#include "toolkit/png/png_rows.h"

#include <QImage>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
#include <zlib.h>

namespace frambo {

namespace {

using Bytes = std::vector<std::uint8_t>;

// ISA-L's deflate at level 2 is over ten times faster than zlib's level 6,
// most of all on photographic content (grainy wallpapers, photos in pages).
// Its files are about 2% larger than Qt's writer makes on photographic
// desktops and up to about 9% on flat UI with text, within the 1.1x budget;
// its level 3 is both slower and larger here. zlib only combines checksums.
constexpr int kDeflateLevel = 2;
constexpr std::uint32_t kLevelBufferBytes = ISAL_DEF_LVL2_DEFAULT;
constexpr std::size_t kWindow = IGZIP_HIST_SIZE;
// Below this much sample data per strip, a thread costs more than it saves.
constexpr std::size_t kMinStripBytes = 256 * 1024;
// Keeps every IDAT chunk far below PNG's 2^31 - 1 length limit.
constexpr std::size_t kMaxStripBytes = 16 * 1024 * 1024;
// Rows are filtered into a buffer of about this size, then deflated.
constexpr std::size_t kBatchBytes = 64 * 1024;
// zlib header: deflate, 32 KiB window, fast level; (0x78 << 8 | 0x5e) % 31 == 0.
constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x5e};

void putBE32(std::uint8_t *out, std::uint32_t v) {
  out[0] = std::uint8_t(v >> 24);
  out[1] = std::uint8_t(v >> 16);
  out[2] = std::uint8_t(v >> 8);
  out[3] = std::uint8_t(v);
}

void appendBE32(Bytes &out, std::uint32_t v) {
  const std::size_t at = out.size();
  out.resize(at + 4);
  putBE32(out.data() + at, v);
}

enum class Flush { None, Sync, Finish };

// A raw deflate stream (no zlib wrapper: the file's one header and checksum
// are written around all strips). One serves every strip a thread encodes.
class Deflater {
 public:
  Deflater() : stream_(std::make_unique<isal_zstream>()), levelBuffer_(kLevelBufferBytes) {
    isal_deflate_init(stream_.get());
    stream_->level = kDeflateLevel;
    stream_->level_buf = levelBuffer_.data();
    stream_->level_buf_size = std::uint32_t(levelBuffer_.size());
    stream_->gzip_flag = IGZIP_DEFLATE;
  }
  Deflater(const Deflater &) = delete;
  Deflater &operator=(const Deflater &) = delete;

  // Starts a new stream; the level, wrapper and buffer stay.
  void restart() {
    if (used_) isal_deflate_reset(stream_.get());
    used_ = true;
  }

  void setDictionary(std::uint8_t *data, std::size_t size) {
    if (isal_deflate_set_dict(stream_.get(), data, std::uint32_t(size)) != COMP_OK)
      throw std::runtime_error("encodePng: the deflater rejected the preset dictionary");
  }

  // Compresses data onto the end of out. A sync flush ends on a byte
  // boundary with the stream still open, so another stream can follow.
  void write(std::uint8_t *data, std::size_t size, Flush flush, Bytes &out) {
    isal_zstream &z = *stream_;
    z.next_in = data;
    z.avail_in = std::uint32_t(size);
    z.flush = flush == Flush::Sync ? SYNC_FLUSH : NO_FLUSH;
    z.end_of_stream = flush == Flush::Finish ? 1 : 0;
    std::size_t used = out.size();
    for (;;) {
      const std::size_t room = std::max<std::size_t>(kBatchBytes, size / 2);
      if (out.size() - used < room) out.resize(used + room);
      z.next_out = out.data() + used;
      z.avail_out = std::uint32_t(out.size() - used);
      if (isal_deflate(&z) != COMP_OK) throw std::runtime_error("encodePng: deflate failed");
      used = out.size() - z.avail_out;
      const bool done = flush == Flush::Finish ? z.internal_state.state == ZSTATE_END
                                               : (z.avail_in == 0 && z.avail_out != 0);
      if (done) break;
    }
    out.resize(used);
  }

 private:
  std::unique_ptr<isal_zstream> stream_;  // about 100 KiB: kept off the stack
  Bytes levelBuffer_;
  bool used_ = false;
};

// One band of rows, compressed on its own thread into one IDAT chunk.
struct Strip {
  int first = 0;  // rows [first, last)
  int last = 0;
  Bytes chunk;            // length placeholder, "IDAT", data; CRC not yet appended
  uLong adler = 1;        // Adler-32 of this strip's filtered bytes alone
  std::size_t length = 0; // filtered bytes in this strip
  uLong crc = 0;          // CRC-32 of the chunk type and data so far
};

// What one thread reuses from strip to strip: its deflater (with the
// level's hash buffer) and its row buffers. Made fresh for each strip, they
// were a third of a megabyte of new memory per strip to fault in.
struct StripWorker {
  StripWorker(std::size_t rowBytes, int channels, std::size_t batchBytes)
      : prev(rowBytes), cur(rowBytes), batch(batchBytes), filter(rowBytes, channels) {}
  Deflater deflater;
  Bytes prev, cur, batch, dictionary;
  png::RowFilter filter;
};

class StripEncoder {
 public:
  explicit StripEncoder(const png::RowSource &rows)
      : rows_(rows), batchRows_(std::max<std::size_t>(1, kBatchBytes / (rows.rowBytes() + 1))) {}

  std::unique_ptr<StripWorker> makeWorker() const {
    return std::make_unique<StripWorker>(rows_.rowBytes(), rows_.channels(), batchRows_ * (rows_.rowBytes() + 1));
  }

  void encode(Strip &strip, bool isFirst, bool isLast, StripWorker &worker) const {
    const std::size_t n = rows_.rowBytes();
    const std::size_t filteredRow = n + 1;
    Bytes &prev = worker.prev, &cur = worker.cur;
    std::fill(prev.begin(), prev.end(), std::uint8_t(0));
    png::RowFilter &filter = worker.filter;
    Deflater &deflater = worker.deflater;
    deflater.restart();

    if (strip.first > 0) {
      // The deflater of the previous strip ends with these bytes in its
      // window; refiltering them here (filtering depends only on pixels)
      // lets this strip refer back to them without waiting for its neighbour.
      const int back = int((kWindow + filteredRow - 1) / filteredRow);
      const int start = std::max(0, strip.first - back);
      if (start > 0) rows_.read(start - 1, prev.data());
      Bytes &dictionary = worker.dictionary;
      dictionary.resize(std::size_t(strip.first - start) * filteredRow);
      for (int y = start; y < strip.first; ++y) {
        rows_.read(y, cur.data());
        filter.filter(prev.data(), cur.data(), dictionary.data() + std::size_t(y - start) * filteredRow);
        prev.swap(cur);
      }
      const std::size_t size = std::min(kWindow, dictionary.size());
      deflater.setDictionary(dictionary.data() + dictionary.size() - size, size);
    }

    Bytes &out = strip.chunk;
    // Photographic content deflates to about a quarter; half leaves room
    // without copying the chunk as it grows.
    out.reserve(std::size_t(strip.last - strip.first) * filteredRow / 2 + kBatchBytes);
    out.resize(8);
    std::memcpy(out.data() + 4, "IDAT", 4);
    if (isFirst) out.insert(out.end(), std::begin(kZlibHeader), std::end(kZlibHeader));

    Bytes &batch = worker.batch;
    std::size_t filled = 0;
    for (int y = strip.first; y < strip.last; ++y) {
      rows_.read(y, cur.data());
      filter.filter(prev.data(), cur.data(), batch.data() + filled);
      filled += filteredRow;
      prev.swap(cur);
      const bool lastRow = y + 1 == strip.last;
      if (filled == batchRows_ * filteredRow || lastRow) {
        strip.adler = isal_adler32(std::uint32_t(strip.adler), batch.data(), filled);
        strip.length += filled;
        // The next strip's deflate data simply follows a sync flush.
        const Flush flush = !lastRow ? Flush::None : (isLast ? Flush::Finish : Flush::Sync);
        deflater.write(batch.data(), filled, flush, out);
        filled = 0;
      }
    }
    strip.crc = crc32_gzip_refl(0, out.data() + 4, out.size() - 4);
  }

 private:
  const png::RowSource &rows_;
  std::size_t batchRows_;
};

int threadCount(const PngEncodeOptions &options) {
  if (options.threads > 0) return options.threads;
  return int(std::max(1u, std::thread::hardware_concurrency()));
}

std::vector<Strip> planStrips(int height, std::size_t rowBytes, int threads) {
  const std::size_t total = rowBytes * std::size_t(height);
  std::size_t count = std::min<std::size_t>(std::size_t(threads) * 4, total / kMinStripBytes);
  count = std::max<std::size_t>(count, (total + kMaxStripBytes - 1) / kMaxStripBytes);
  count = std::clamp<std::size_t>(count, 1, std::size_t(height));
  std::vector<Strip> strips(count);
  for (std::size_t i = 0; i < count; ++i) {
    strips[i].first = int(std::size_t(height) * i / count);
    strips[i].last = int(std::size_t(height) * (i + 1) / count);
  }
  return strips;
}

// The 32-bit layouts the row reader understands; others are converted, to
// straight alpha when they have it, so no precision is lost.
QImage asThirtyTwoBit(const QImage &image) {
  switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
      return image;
    default:
      break;
  }
  if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_RGB32);
  const bool premultiplied = image.pixelFormat().premultiplied() == QPixelFormat::Premultiplied;
  return image.convertToFormat(premultiplied ? QImage::Format_ARGB32_Premultiplied
                                             : QImage::Format_ARGB32);
}

bool isOpaque(const QImage &image, const std::vector<Strip> &strips, int threads) {
  if (image.format() == QImage::Format_RGB32) return true;
  std::atomic<bool> opaque{true};
  png::runParallel(int(strips.size()), threads, [&](int i) {
    if (opaque.load(std::memory_order_relaxed) &&
        !png::rowsAreOpaque(image, strips[std::size_t(i)].first, strips[std::size_t(i)].last))
      opaque = false;
  });
  return opaque;
}

void appendChunk(QByteArray &file, const char *type, const std::uint8_t *data, std::size_t size) {
  std::uint8_t head[8];
  putBE32(head, std::uint32_t(size));
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(0, head + 4, 4);
  if (size > 0) crc = crc32_z(crc, data, size);
  std::uint8_t tail[4];
  putBE32(tail, std::uint32_t(crc));
  file.append(reinterpret_cast<const char *>(head), 8);
  file.append(reinterpret_cast<const char *>(data), qsizetype(size));
  file.append(reinterpret_cast<const char *>(tail), 4);
}

}  // namespace

QByteArray encodePng(const QImage &image) { return encodePng(image, PngEncodeOptions{}); }

QByteArray encodePng(const QImage &input, const PngEncodeOptions &options) {
  if (input.isNull() || input.width() <= 0 || input.height() <= 0)
    throw std::invalid_argument("encodePng: the image is empty");

  const QImage image = asThirtyTwoBit(input);
  if (image.isNull()) throw std::runtime_error("encodePng: the image could not be converted");
  const int width = image.width();
  const int height = image.height();
  const int threads = threadCount(options);

  std::vector<Strip> strips = planStrips(height, std::size_t(width) * 4, threads);
  const bool withAlpha = !isOpaque(image, strips, threads);
  const png::RowSource rows(image, withAlpha);
  if (!withAlpha) strips = planStrips(height, rows.rowBytes(), threads);

  const StripEncoder encoder(rows);
  std::vector<std::unique_ptr<StripWorker>> workers(std::size_t(png::parallelWorkers(int(strips.size()), threads)));
  png::runParallelOnWorkers(int(strips.size()), threads, [&](int i, int w) {
    std::unique_ptr<StripWorker> &worker = workers[std::size_t(w)];
    if (!worker) worker = encoder.makeWorker();
    encoder.encode(strips[std::size_t(i)], i == 0, std::size_t(i) + 1 == strips.size(), *worker);
  });
  workers.clear();

  uLong adler = adler32(0, nullptr, 0);
  for (const Strip &s : strips) adler = adler32_combine(adler, s.adler, z_off_t(s.length));
  Strip &tail = strips.back();
  appendBE32(tail.chunk, std::uint32_t(adler));
  tail.crc = crc32(tail.crc, tail.chunk.data() + tail.chunk.size() - 4, 4);

  for (Strip &s : strips) {
    putBE32(s.chunk.data(), std::uint32_t(s.chunk.size() - 8));
    appendBE32(s.chunk, std::uint32_t(s.crc));
  }

  std::uint8_t header[13];
  putBE32(header, std::uint32_t(width));
  putBE32(header + 4, std::uint32_t(height));
  header[8] = 8;                    // bits per sample
  header[9] = withAlpha ? 6 : 2;    // RGBA or RGB
  header[10] = header[11] = header[12] = 0;  // deflate, adaptive filters, no interlace
  QByteArray file;
  file.append("\x89PNG\r\n\x1a\n", 8);
  appendChunk(file, "IHDR", header, sizeof header);

  // The chunks are copied into place in parallel: at 5K the file is over
  // 10 MB, a copy worth a few milliseconds on one thread.
  std::vector<qsizetype> offsets(strips.size());
  qsizetype total = file.size();
  for (std::size_t i = 0; i < strips.size(); ++i) {
    offsets[i] = total;
    total += qsizetype(strips[i].chunk.size());
  }
  file.reserve(total + 12);  // IEND follows
  file.resize(total);
  char *data = file.data();
  png::runParallel(int(strips.size()), threads, [&](int i) {
    const Bytes &chunk = strips[std::size_t(i)].chunk;
    std::memcpy(data + offsets[std::size_t(i)], chunk.data(), chunk.size());
  });
  appendChunk(file, "IEND", nullptr, 0);
  return file;
}

}  // namespace frambo
