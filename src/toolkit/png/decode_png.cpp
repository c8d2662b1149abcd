/*
 * Decodes a rectangle of an 8-bit, non-interlaced RGB or RGBA PNG into opaque 32-bit pixels.
 * readHeader() decides whether the format qualifies; decodePngRect() then splits the work over two
 * threads that share a ring of row blocks. The inflater thread fills blocks from the IDAT chunks,
 * while the calling thread undoes the row filters in order and converts the wanted part. Two
 * counters under one mutex tell each side which blocks it may touch, and a stop flag ends the
 * exchange early. The thread is joined before the result is reported.
 */
#include "toolkit/png/decode_png.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <isa-l/igzip_lib.h>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace frambo {

namespace {

constexpr uchar kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

quint32 be32(const uchar *p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }

struct Header {
  PngInfo info;
  int channels = 0;
};

std::optional<Header> readHeader(QByteArrayView file) {
  const auto *p = reinterpret_cast<const uchar *>(file.data());
  // 33 bytes are the signature (8) and a whole IHDR chunk: length (4), type (4), data (13) and CRC
  // (4). IHDR has to come first.
  if (file.size() < 33 || std::memcmp(p, kSignature, 8) != 0 || be32(p + 8) != 13 || std::memcmp(p + 12, "IHDR", 4) != 0) {
    return std::nullopt;
  }
  Header h;
  const quint32 w = be32(p + 16), h32 = be32(p + 20);
  // The limit also keeps both sizes within int.
  if (w == 0 || h32 == 0 || w > (1u << 30) || h32 > (1u << 30)) return std::nullopt;
  h.info.width = int(w);
  h.info.height = int(h32);
  const uchar depth = p[24], colour = p[25], interlace = p[28];
  h.channels = colour == 2 ? 3 : colour == 6 ? 4 : 0;
  // Other valid formats still yield their size, with direct left false, so pngInfo() can describe
  // images that decodePngRect() refuses.
  h.info.direct = depth == 8 && h.channels != 0 && interlace == 0 && p[26] == 0 && p[27] == 0;
  return h;
}

// Picks the neighbour (left, above, above left) closest to a + b - c. For a = 10, b = 30, c = 20
// the estimate is 20, so c wins. Unused when the SSE2 version is built.
[[maybe_unused]] uchar paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return uchar(a);
  return pb <= pc ? uchar(b) : uchar(c);
}

#if defined(__SSE2__)
// Paeth, a pixel at a time with its channels side by side in 16-bit lanes:
// each pixel depends on the one before, so the channels are all there is
// to do at once. Branch-free: the predictor whose distance is smallest,
// a before b before c on a tie, as the filter defines it.
template <int N>
void unpaeth(uchar *row, const uchar *prior, qsizetype bytes) {
  const __m128i zero = _mm_setzero_si128();
  const auto load = [zero](const uchar *p) {
    quint32 v = 0;
    // Copies exactly N bytes, so a 3-byte pixel at the end of a row reads nothing past it.
    std::memcpy(&v, p, N);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(v)), zero);
  };
  const auto absolute = [zero](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
  // Left and upper-left count as zero for the first pixel, which makes its predictor the byte
  // above.
  __m128i a = zero, c = zero;
  for (qsizetype i = 0; i < bytes; i += N) {
    const __m128i b = load(prior + i);
    // The estimate itself is not needed: its distance to a is b - c, to b is a - c, and to c the
    // sum of the two. At most 510 in size, they fit 16-bit lanes.
    const __m128i pa0 = _mm_sub_epi16(b, c), pb0 = _mm_sub_epi16(a, c);
    const __m128i pa = absolute(pa0), pb = absolute(pb0), pc = absolute(_mm_add_epi16(pa0, pb0));
    const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
    const __m128i useA = _mm_cmpeq_epi16(pa, smallest);
    const __m128i useB = _mm_andnot_si128(useA, _mm_cmpeq_epi16(pb, smallest));
    const __m128i useC = _mm_andnot_si128(_mm_or_si128(useA, useB), _mm_set1_epi16(-1));
    const __m128i nearest = _mm_or_si128(_mm_or_si128(_mm_and_si128(useA, a), _mm_and_si128(useB, b)), _mm_and_si128(useC, c));
    // Masking wraps modulo 256 as the filter requires: 200 + 100 gives 44. Without it the pack
    // below would saturate to 255.
    const __m128i d = _mm_and_si128(_mm_add_epi16(load(row + i), nearest), _mm_set1_epi16(0xff));
    const quint32 out = quint32(_mm_cvtsi128_si32(_mm_packus_epi16(d, zero)));
    std::memcpy(row + i, &out, N);
    a = d;
    c = b;
  }
}
#else
template <int N>
void unpaeth(uchar *row, const uchar *prior, qsizetype bytes) {
  for (qsizetype i = 0; i < N; ++i) row[i] = uchar(row[i] + prior[i]);
  for (qsizetype i = N; i < bytes; i += N) {
    for (int c = 0; c < N; ++c) row[i + c] = uchar(row[i + c] + paeth(row[i + c - N], prior[i + c], prior[i + c - N]));
  }
}
#endif

// Undoes the row's filter in place; `prior` is the row above, unfiltered
// (zeros for the first). The filters' own definitions, per channel count,
// so the compiler unrolls the pixel.
template <int N>
bool unfilter(uchar kind, uchar *row, const uchar *prior, qsizetype bytes) {
  switch (kind) {
    case 0:
      return true;
    case 1:
      // Starts at the second pixel, since the first has nothing to its left and stays as stored.
      // Going forward matters: each byte adds one already restored.
      for (qsizetype i = N; i < bytes; ++i) row[i] = uchar(row[i] + row[i - N]);
      return true;
    case 2:
      for (qsizetype i = 0; i < bytes; ++i) row[i] = uchar(row[i] + prior[i]);
      return true;
    case 3:
      for (qsizetype i = 0; i < N; ++i) row[i] = uchar(row[i] + (prior[i] >> 1));
      // The sum is formed in int, so it keeps its ninth bit before halving: (200 + 100) >> 1 is
      // 150.
      for (qsizetype i = N; i < bytes; ++i) row[i] = uchar(row[i] + ((row[i - N] + prior[i]) >> 1));
      return true;
    case 4:
      unpaeth<N>(row, prior, bytes);
      return true;
    default:
      return false;
  }
}

template <int N>
void toBgra(const uchar *in, int count, quint32 *out) {
  // Alpha is set to 255 throughout; with four channels the fourth input byte is skipped.
  for (int x = 0; x < count; ++x, in += N) out[x] = 0xff000000u | quint32(in[0]) << 16 | quint32(in[1]) << 8 | in[2];
}

}  // namespace

std::optional<PngInfo> pngInfo(QByteArrayView file) {
  const std::optional<Header> h = readHeader(file);
  if (!h) return std::nullopt;
  return h->info;
}

// `out` needs room for source.height() rows, `stride` bytes apart, of 4 bytes per pixel. Rows are
// written as they are decoded, so a failure can leave some of them filled. `why` is written on
// failure only.
bool decodePngRect(QByteArrayView file, const QRect &source, uchar *out, qsizetype stride, QString *why) {
  const std::optional<Header> header = readHeader(file);
  if (!header || !header->info.direct) {
    *why = QStringLiteral("not an 8-bit RGB or RGBA PNG without interlace");
    return false;
  }
  const PngInfo &info = header->info;
  const int n = header->channels;
  if (!QRect(0, 0, info.width, info.height).contains(source) || source.isEmpty()) {
    *why = QStringLiteral("the part asked for is not inside the image");
    return false;
  }
  const qsizetype rowBytes = qsizetype(info.width) * n;
  const qsizetype line = rowBytes + 1;  // the filter byte first
  // Rows above the rectangle must be decoded because later ones build on them; rows below it are
  // not converted. With top 40 and height 10, lastRow is 50 and two blocks are inflated.
  const int lastRow = std::min(info.height, source.top() + source.height());
  // Inflating and unfiltering take about as long as each other, and each
  // row of either needs the one before: a thread inflates blocks of rows
  // into a ring while this one unfilters and converts the blocks before,
  // the rows being worked on staying in the cache.
  constexpr int kRowsPerBlock = 32, kBlocks = 4;
  const int blockCount = (lastRow + kRowsPerBlock - 1) / kRowsPerBlock;
  std::vector<uchar> ring(size_t(line) * kRowsPerBlock * kBlocks);
  std::vector<uchar> zeros(size_t(line), 0);
  std::vector<uchar> previous(size_t(line), 0);

  std::mutex lock;
  std::condition_variable moved;
  // These two counters, stop and inflateWhy are shared; while both threads run they are touched
  // only under `lock`.
  int inflated = 0, consumed = 0;
  bool stop = false;
  QString inflateWhy;

  std::thread inflater([&] {
    auto state = std::make_unique<inflate_state>();
    isal_inflate_init(state.get());
    // The IDAT chunks together form one zlib stream, so its wrapper has to be parsed as well.
    state->crc_flag = ISAL_ZLIB;
    const auto *p = reinterpret_cast<const uchar *>(file.data());
    qsizetype at = 8;
    const qsizetype end = file.size();
    bool finished = false;
    // The next IDAT chunk's data into state->next_in; false when none is left.
    const auto nextData = [&]() -> bool {
      while (at + 12 <= end) {
        const quint32 length = be32(p + at);
        const uchar *kind = p + at + 4;
        // The length comes from the file and is checked against what remains, leaving 12 bytes for
        // the length, type and CRC fields.
        if (qsizetype(length) > end - at - 12) return false;
        const uchar *data = p + at + 8;
        at += 12 + qsizetype(length);
        if (std::memcmp(kind, "IDAT", 4) == 0 && length > 0) {
          state->next_in = const_cast<uchar *>(data);
          state->avail_in = length;
          return true;
        }
        if (std::memcmp(kind, "IEND", 4) == 0) return false;
      }
      return false;
    };
    const auto fail = [&](QString why) {
      std::lock_guard hold(lock);
      inflateWhy = std::move(why);
      stop = true;
      moved.notify_all();
    };
    for (int block = 0; block < blockCount; ++block) {
      {
        std::unique_lock hold(lock);
        // Block 4 reuses the slot of block 0, so it waits until consumed reaches 1.
        moved.wait(hold, [&] { return stop || block - consumed < kBlocks; });
        if (stop) return;
      }
      const int rows = std::min(kRowsPerBlock, info.height - block * kRowsPerBlock);
      state->next_out = ring.data() + size_t(line) * kRowsPerBlock * (block % kBlocks);
      // Output is capped at this block; the state keeps unread input and history for the next one.
      state->avail_out = quint32(qsizetype(rows) * line);
      while (state->avail_out > 0) {
        const bool input = state->avail_in > 0 || (!finished && nextData());
        const quint32 before = state->avail_out;
        // Called without input too: the inflater may hold output back.
        const int result = isal_inflate(state.get());
        if (result != ISAL_DECOMP_OK) return fail(QStringLiteral("the image data is damaged (inflate %1)").arg(result));
        if (state->block_state == ISAL_BLOCK_FINISH) finished = true;
        // No output and nothing more to feed means no further progress is possible; without this
        // test the loop would spin forever.
        if (state->avail_out == before && (!input || finished)) return fail(QStringLiteral("the image data ends early"));
      }
      // Announced only after the block is fully written; the lock makes its bytes visible to the
      // other thread.
      std::lock_guard hold(lock);
      inflated = block + 1;
      moved.notify_all();
    }
  });

  QString unfilterWhy;
  int y = 0;
  for (int block = 0; block < blockCount && unfilterWhy.isEmpty(); ++block) {
    {
      std::unique_lock hold(lock);
      moved.wait(hold, [&] { return stop || inflated > block; });
      // Tests the count rather than stop, so blocks completed before an inflate failure are still
      // converted.
      if (inflated <= block) break;
    }
    uchar *rows0 = ring.data() + size_t(line) * kRowsPerBlock * (block % kBlocks);
    const int rows = std::min(kRowsPerBlock, info.height - y);
    for (int r = 0; r < rows && y < lastRow; ++r, ++y) {
      uchar *row = rows0 + qsizetype(r) * line;
      // The row above is zeros for the first row, the saved copy at the start of a block, and
      // otherwise the preceding ring row. The + 1 skips the filter byte.
      const uchar *prior = y == 0 ? zeros.data() + 1 : (r == 0 ? previous.data() + 1 : row - line + 1);
      const bool ok = n == 3 ? unfilter<3>(row[0], row + 1, prior, rowBytes) : unfilter<4>(row[0], row + 1, prior, rowBytes);
      if (!ok) {
        unfilterWhy = QStringLiteral("row %1 has an unknown filter %2").arg(y).arg(row[0]);
        break;
      }
      if (y >= source.top()) {
        auto *to = reinterpret_cast<quint32 *>(out + qsizetype(y - source.top()) * stride);
        const uchar *from = row + 1 + qsizetype(source.left()) * n;
        if (n == 3) toBgra<3>(from, source.width(), to); else toBgra<4>(from, source.width(), to);
      }
    }
    // The block's slot goes back to the inflater: its last row first.
    std::memcpy(previous.data(), rows0 + qsizetype(rows - 1) * line, size_t(line));
    // Must follow the copy above: once consumed moves on, the inflater may overwrite the slot.
    std::lock_guard hold(lock);
    consumed = block + 1;
    moved.notify_all();
  }
  {
    // Wakes an inflater still waiting for a slot after an early exit; otherwise join() would never
    // return.
    std::lock_guard hold(lock);
    stop = true;
    moved.notify_all();
  }
  inflater.join();
  // After the join inflateWhy can be read without the lock. A filter error takes precedence over
  // an inflate error.
  if (!unfilterWhy.isEmpty() || !inflateWhy.isEmpty()) {
    *why = unfilterWhy.isEmpty() ? inflateWhy : unfilterWhy;
    return false;
  }
  return true;
}

}  // namespace frambo
