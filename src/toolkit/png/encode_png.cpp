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
#include <mutex>
#include <new>
#include <optional>
#include <cstdlib>
#include <utility>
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
// Strips per thread. Text, flat panels and photos deflate at very different
// speeds, and the UI thread and the X server take cores meanwhile: with 8
// strips a thread instead of 4 the threads end together, and a 5K desktop
// encodes in 38 ms instead of 45 on 8 threads, at the same size.
constexpr std::size_t kStripsPerThread = 8;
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

enum class Flush { None, Sync, Finish };

struct Strip;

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

  // Compresses data onto the end of the strip's chunk. A sync flush ends on
  // a byte boundary with the stream still open, so another stream can
  // follow.
  void write(std::uint8_t *data, std::size_t size, Flush flush, Strip &out);

 private:
  std::unique_ptr<isal_zstream> stream_;  // about 100 KiB: kept off the stack
  Bytes levelBuffer_;
  bool used_ = false;
};

// One band of rows, compressed on its own thread into one IDAT chunk. The
// chunk is written straight into its region of the file, which has room
// for the worst case; only a strip that outgrows it (data that deflate
// cannot shrink) goes on in memory of its own.
struct Strip {
  int first = 0;  // rows [first, last)
  int last = 0;
  std::uint8_t *region = nullptr;
  std::size_t capacity = 0;
  Bytes spill;
  bool spilled = false;
  std::size_t used = 0;   // length, "IDAT", data so far
  uLong adler = 1;        // Adler-32 of this strip's filtered bytes alone
  std::size_t length = 0; // filtered bytes in this strip
  uLong crc = 0;          // CRC-32 of the chunk type and data so far

  std::uint8_t *data() { return spilled ? spill.data() : region; }

  // Free space after the bytes written: what is left of the region, or at
  // least `want` bytes once that is too little.
  std::pair<std::uint8_t *, std::size_t> room(std::size_t want) {
    if (!spilled) {
      if (capacity - used >= want) return {region + used, capacity - used};
      spill.assign(region, region + used);
      spilled = true;
    }
    if (spill.size() - used < want) spill.resize(used + std::max(want, used / 2));
    return {spill.data() + used, spill.size() - used};
  }

  void append(const void *bytes, std::size_t size) {
    std::memcpy(room(size).first, bytes, size);
    used += size;
  }
};

void Deflater::write(std::uint8_t *data, std::size_t size, Flush flush, Strip &out) {
  isal_zstream &z = *stream_;
  z.next_in = data;
  z.avail_in = std::uint32_t(size);
  z.flush = flush == Flush::Sync ? SYNC_FLUSH : NO_FLUSH;
  z.end_of_stream = flush == Flush::Finish ? 1 : 0;
  bool full = false;
  for (;;) {
    const auto [at, room] = out.room(full ? kBatchBytes : 1);
    const std::uint32_t given = std::uint32_t(std::min<std::size_t>(room, UINT32_MAX));
    z.next_out = at;
    z.avail_out = given;
    if (isal_deflate(&z) != COMP_OK) throw std::runtime_error("encodePng: deflate failed");
    out.used += given - z.avail_out;
    const bool done = flush == Flush::Finish ? z.internal_state.state == ZSTATE_END
                                             : (z.avail_in == 0 && z.avail_out != 0);
    if (done) break;
    full = z.avail_out == 0;
  }
}

// The most a strip's chunk can take: deflate's stored blocks add 5 bytes
// per 64 KiB; the rest is generous slack for block headers and flushes.
std::size_t chunkBound(std::size_t filtered) { return 8 + 2 + filtered + filtered / 8 + 4096 + 8; }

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
  // With `notOpaque`, rows read as RGB are checked: the first that is not
  // opaque sets it, and every strip then stops early.
  StripEncoder(const png::RowSource &rows, std::atomic<bool> *notOpaque)
      : rows_(rows), notOpaque_(notOpaque), batchRows_(std::max<std::size_t>(1, kBatchBytes / (rows.rowBytes() + 1))) {}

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
      // Rows of the previous strip: that strip checks their opacity.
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

    const std::uint8_t head[8] = {0, 0, 0, 0, 'I', 'D', 'A', 'T'};
    strip.used = 0;
    strip.append(head, sizeof head);
    if (isFirst) strip.append(kZlibHeader, sizeof kZlibHeader);

    Bytes &batch = worker.batch;
    std::size_t filled = 0;
    for (int y = strip.first; y < strip.last; ++y) {
      if (!rows_.read(y, cur.data()) && notOpaque_) *notOpaque_ = true;
      if (notOpaque_ && notOpaque_->load(std::memory_order_relaxed)) return;
      filter.filter(prev.data(), cur.data(), batch.data() + filled);
      filled += filteredRow;
      prev.swap(cur);
      const bool lastRow = y + 1 == strip.last;
      if (filled == batchRows_ * filteredRow || lastRow) {
        strip.adler = isal_adler32(std::uint32_t(strip.adler), batch.data(), filled);
        strip.length += filled;
        // The next strip's deflate data simply follows a sync flush.
        const Flush flush = !lastRow ? Flush::None : (isLast ? Flush::Finish : Flush::Sync);
        deflater.write(batch.data(), filled, flush, strip);
        filled = 0;
      }
    }
    strip.crc = crc32_gzip_refl(0, strip.data() + 4, strip.used - 4);
  }

 private:
  const png::RowSource &rows_;
  std::atomic<bool> *notOpaque_;
  std::size_t batchRows_;
};

int threadCount(const PngEncodeOptions &options) {
  if (options.threads > 0) return options.threads;
  return int(std::max(1u, std::thread::hardware_concurrency()));
}

std::vector<Strip> planStrips(int height, std::size_t rowBytes, int threads) {
  const std::size_t total = rowBytes * std::size_t(height);
  std::size_t count = std::min<std::size_t>(std::size_t(threads) * kStripsPerThread, total / kMinStripBytes);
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

// Whether every 16th row and the last are opaque. Transparent images
// mostly show it there; the rest of the rows are checked as they are read.
bool sampledRowsOpaque(const QImage &image) {
  const int last = image.height() - 1;
  for (int y = 0; y < last; y += 16)
    if (!png::rowsAreOpaque(image, y, y + 1)) return false;
  return png::rowsAreOpaque(image, last, last + 1);
}

// The memory the strips deflate into. It is kept from one encode to the
// next, since faulting in fresh memory takes as long as deflating into it,
// and goes when releasePngBuffers() says the work is over. An encode that
// runs while another holds it gets memory of its own.
class Regions {
 public:
  static Regions take(std::size_t size) {
    Regions r;
    {
      const std::lock_guard lock(mutex_);
      if (kept_ && keptSize_ >= size) {
        r.data_ = std::exchange(kept_, nullptr);
        r.size_ = std::exchange(keptSize_, 0);
      }
    }
    if (!r.data_) {
      // Untouched pages cost address space only: the worst case is room,
      // not memory.
      r.data_ = static_cast<std::uint8_t *>(std::malloc(size));
      if (!r.data_) throw std::bad_alloc();
      r.size_ = size;
    }
    return r;
  }
  Regions(Regions &&other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  Regions &operator=(Regions &&) = delete;
  ~Regions() { std::free(data_); }  // an encode that failed keeps nothing

  std::uint8_t *data() const { return data_; }

  // Keeps the memory for the next encode, the larger one when two ran.
  void giveBack() {
    const std::lock_guard lock(mutex_);
    if (keptSize_ >= size_) return;
    std::free(kept_);
    kept_ = std::exchange(data_, nullptr);
    keptSize_ = std::exchange(size_, 0);
  }

  static void release() {
    const std::lock_guard lock(mutex_);
    std::free(std::exchange(kept_, nullptr));
    keptSize_ = 0;
  }

 private:
  Regions() = default;
  std::uint8_t *data_ = nullptr;
  std::size_t size_ = 0;
  static inline std::mutex mutex_;
  static inline std::uint8_t *kept_ = nullptr;
  static inline std::size_t keptSize_ = 0;
};

// Writes a whole chunk (length, type, data, CRC) at `out`.
void writeChunk(std::uint8_t *out, const char *type, const std::uint8_t *data, std::size_t size) {
  putBE32(out, std::uint32_t(size));
  std::memcpy(out + 4, type, 4);
  if (size > 0) std::memcpy(out + 8, data, size);
  putBE32(out + 8 + size, std::uint32_t(crc32_z(0, out + 4, size + 4)));
}

}  // namespace

QByteArray encodePng(const QImage &image) { return encodePng(image, PngEncodeOptions{}); }

void releasePngBuffers() { Regions::release(); }

namespace {

// The file as RGB or RGBA; as RGB with `checkOpaque`, nothing once a row
// turns out not to be opaque.
std::optional<QByteArray> encodeAs(const QImage &image, bool withAlpha, bool checkOpaque, int threads) {
  const int width = image.width();
  const int height = image.height();
  const png::RowSource rows(image, withAlpha);
  std::vector<Strip> strips = planStrips(height, rows.rowBytes(), threads);

  // Every strip's region, each with room for its worst case.
  std::size_t bound = 0;
  for (Strip &strip : strips) {
    strip.capacity = chunkBound(std::size_t(strip.last - strip.first) * (rows.rowBytes() + 1));
    bound += strip.capacity;
  }
  Regions regions = Regions::take(bound);
  std::size_t at = 0;
  for (Strip &strip : strips) {
    strip.region = regions.data() + at;
    at += strip.capacity;
  }

  std::atomic<bool> notOpaque{false};
  const StripEncoder encoder(rows, checkOpaque ? &notOpaque : nullptr);
  std::vector<std::unique_ptr<StripWorker>> workers(std::size_t(png::parallelWorkers(int(strips.size()), threads)));
  png::runParallelOnWorkers(int(strips.size()), threads, [&](int i, int w) {
    if (notOpaque.load(std::memory_order_relaxed)) return;
    std::unique_ptr<StripWorker> &worker = workers[std::size_t(w)];
    if (!worker) worker = encoder.makeWorker();
    encoder.encode(strips[std::size_t(i)], i == 0, std::size_t(i) + 1 == strips.size(), *worker);
  });
  workers.clear();
  if (notOpaque) {
    regions.giveBack();
    return std::nullopt;
  }

  uLong adler = adler32(0, nullptr, 0);
  for (const Strip &s : strips) adler = adler32_combine(adler, s.adler, z_off_t(s.length));
  Strip &tail = strips.back();
  std::uint8_t word[4];
  putBE32(word, std::uint32_t(adler));
  tail.append(word, 4);
  tail.crc = crc32(tail.crc, word, 4);

  for (Strip &s : strips) {
    putBE32(s.data(), std::uint32_t(s.used - 8));
    putBE32(word, std::uint32_t(s.crc));
    s.append(word, 4);
  }

  std::uint8_t header[13];
  putBE32(header, std::uint32_t(width));
  putBE32(header + 4, std::uint32_t(height));
  header[8] = 8;                    // bits per sample
  header[9] = withAlpha ? 6 : 2;    // RGBA or RGB
  header[10] = header[11] = header[12] = 0;  // deflate, adaptive filters, no interlace

  // The file is made at its exact size and the chunks are copied into it in
  // parallel: fresh memory costs about a millisecond a megabyte to fault in
  // here, and one thread faulting in a 5K file alone would be most of that.
  constexpr std::size_t kHead = 8 + 25, kEnd = 12;
  std::vector<std::size_t> offsets(strips.size());
  std::size_t total = kHead;
  for (std::size_t i = 0; i < strips.size(); ++i) {
    offsets[i] = total;
    total += strips[i].used;
  }
  QByteArray file(qsizetype(total + kEnd), Qt::Uninitialized);
  auto *bytes = reinterpret_cast<std::uint8_t *>(file.data());
  std::memcpy(bytes, "\x89PNG\r\n\x1a\n", 8);
  writeChunk(bytes + 8, "IHDR", header, sizeof header);
  png::runParallel(int(strips.size()), threads, [&](int i) {
    Strip &s = strips[std::size_t(i)];
    std::memcpy(bytes + offsets[std::size_t(i)], s.data(), s.used);
  });
  writeChunk(bytes + total, "IEND", nullptr, 0);
  regions.giveBack();
  return file;
}

}  // namespace

QByteArray encodePng(const QImage &input, const PngEncodeOptions &options) {
  if (input.isNull() || input.width() <= 0 || input.height() <= 0)
    throw std::invalid_argument("encodePng: the image is empty");

  const QImage image = asThirtyTwoBit(input);
  if (image.isNull()) throw std::runtime_error("encodePng: the image could not be converted");
  const int threads = threadCount(options);
  // Screens are opaque: they are encoded as RGB at once, and the rows are
  // checked as they are read instead of in a pass of its own over the
  // whole image first (2-3 ms of memory reads at 5K). An image found not
  // to be opaque after all is encoded again, with alpha.
  if (image.format() == QImage::Format_RGB32) return *encodeAs(image, false, false, threads);
  if (sampledRowsOpaque(image)) {
    if (std::optional<QByteArray> file = encodeAs(image, false, true, threads)) return std::move(*file);
  }
  return *encodeAs(image, true, false, threads);
}

}  // namespace frambo
