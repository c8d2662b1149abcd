/*
 * Computes PNG's row filters side by side and picks the one whose output has the smallest sum of
 * magnitudes. RowFilter::filter deals with a row equal to the one above first; otherwise scalar
 * code takes the first pixel, vector code the middle and scalar code the tail. These stages add to
 * the same sums and fill the same candidate rows at the same indices, so a change to the
 * arithmetic of one has to be made in the others too.
 */
#include "toolkit/png/png_rows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define FRAMBO_PNG_X86 1
// Functions built for AVX2 are only called after a run-time CPU check.
#define FRAMBO_AVX2 __attribute__((target("avx2")))
#endif

namespace frambo::png {

namespace {

// The values are PNG's filter type bytes, written as they are in front of the row. They also index
// sums and the chosen array in RowFilter::filter.
enum Filter : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

// Where the filtered candidates go; None is the row itself.
struct Candidates {
  std::uint8_t *sub, *up, *average, *paeth;
};

// Reads the low byte as signed, so a small step down costs as little as a small step up: 255
// counts as 1, 128 as 128.
inline unsigned magnitude(int filtered) { return unsigned(std::abs(int(std::int8_t(filtered)))); }

// With the estimate p = a + b - c, the distances |p - a|, |p - b| and |p - c| reduce to the three
// below. For a = 10, b = 20, c = 12 they are 8, 2 and 6, so b is returned. Ties must go to a, then
// b, because a decoder repeats the same choice.
inline int paethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

// Bytes [from, to); the first bpp bytes of a row have no left neighbours.
void filterScalar(const std::uint8_t *prev, const std::uint8_t *cur, std::size_t from, std::size_t to,
                  std::size_t bpp, const Candidates &out, std::uint64_t sums[5]) {
  for (std::size_t i = from; i < to; ++i) {
    const int x = cur[i], b = prev[i];
    const int a = i >= bpp ? cur[i - bpp] : 0, c = i >= bpp ? prev[i - bpp] : 0;
    // The cast keeps the low eight bits, as PNG filters modulo 256: 3 - 5 is stored as 254, which
    // magnitude counts as 2.
    out.sub[i] = std::uint8_t(x - a);
    out.up[i] = std::uint8_t(x - b);
    out.average[i] = std::uint8_t(x - ((a + b) >> 1));
    out.paeth[i] = std::uint8_t(x - paethPredictor(a, b, c));
    sums[None] += magnitude(x);
    sums[Sub] += magnitude(out.sub[i]);
    sums[Up] += magnitude(out.up[i]);
    sums[Average] += magnitude(out.average[i]);
    sums[Paeth] += magnitude(out.paeth[i]);
  }
}

#if defined(FRAMBO_PNG_X86)
// The heuristic looks at every byte five times; 16 or 32 bytes a step keeps
// it below the cost of deflating the row.

inline __m128i magnitudes(__m128i v) {
  // As signed bytes, |v| equals min(v, -v) taken unsigned (also for -128).
  return _mm_min_epu8(v, _mm_sub_epi8(_mm_setzero_si128(), v));
}

// PNG rounds the average down, but the instruction rounds up. The two differ when a + b is odd,
// which is when the lowest bits differ, so that bit is taken off again: 3 and 4 give 4, less 1 is
// 3.
inline __m128i averageFloor(__m128i a, __m128i b) {
  const __m128i roundedUp = _mm_avg_epu8(a, b);
  return _mm_sub_epi8(roundedUp, _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

inline __m128i abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

// Works on 16-bit lanes because the differences span -255 to 255 and their sum -510 to 510. That
// sum, (b - c) + (a - c), is the a + b - 2c of paethPredictor. Each pick mask excludes the ones
// before it, so exactly one value survives per lane and ties fall as in the scalar code.
inline __m128i paethHalf(__m128i a, __m128i b, __m128i c) {
  const __m128i bc = _mm_sub_epi16(b, c);
  const __m128i ac = _mm_sub_epi16(a, c);
  const __m128i pa = abs16(bc);
  const __m128i pb = abs16(ac);
  const __m128i pc = abs16(_mm_add_epi16(bc, ac));
  const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
  const __m128i pickA = _mm_cmpeq_epi16(pa, smallest);
  const __m128i pickB = _mm_andnot_si128(pickA, _mm_cmpeq_epi16(pb, smallest));
  const __m128i pickC = _mm_andnot_si128(_mm_or_si128(pickA, pickB), _mm_set1_epi16(-1));
  return _mm_or_si128(_mm_or_si128(_mm_and_si128(pickA, a), _mm_and_si128(pickB, b)),
                      _mm_and_si128(pickC, c));
}

// Widens the bytes to 16 bits for paethHalf and narrows the result. The predictions are input
// bytes, 0 to 255, so the saturating pack leaves them unchanged.
inline __m128i paethPredict(__m128i a, __m128i b, __m128i c) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = paethHalf(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                _mm_unpacklo_epi8(c, zero));
  const __m128i high = paethHalf(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                                 _mm_unpackhi_epi8(c, zero));
  return _mm_packus_epi16(low, high);
}

inline __m128i load(const std::uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline void store(std::uint8_t *p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v); }

// _mm_sad_epu8 leaves one sum in each 64-bit half; this adds the two.
inline std::uint64_t total(__m128i sad) {
  return std::uint64_t(_mm_cvtsi128_si64(sad)) + std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sad, sad)));
}

// All bytes summed must have a left neighbour (from >= bpp). Returns the
// first index not done.
std::size_t filterSse2(const std::uint8_t *prev, const std::uint8_t *cur, std::size_t from, std::size_t to,
                       std::size_t bpp, const Candidates &out, std::uint64_t sums[5]) {
  const __m128i zero = _mm_setzero_si128();
  __m128i none = zero, sub = zero, up = zero, avg = zero, paeth = zero;
  std::size_t i = from;
  for (; i + 16 <= to; i += 16) {
    const __m128i x = load(cur + i), a = load(cur + i - bpp);
    const __m128i b = load(prev + i), c = load(prev + i - bpp);
    const __m128i s = _mm_sub_epi8(x, a), u = _mm_sub_epi8(x, b);
    const __m128i v = _mm_sub_epi8(x, averageFloor(a, b)), p = _mm_sub_epi8(x, paethPredict(a, b, c));
    store(out.sub + i, s);
    store(out.up + i, u);
    store(out.average + i, v);
    store(out.paeth + i, p);
    // Against zero, the sum of absolute differences simply adds up bytes, eight into each 64-bit
    // half. The running sums therefore have 64 bits each and do not overflow on long rows.
    none = _mm_add_epi64(none, _mm_sad_epu8(magnitudes(x), zero));
    sub = _mm_add_epi64(sub, _mm_sad_epu8(magnitudes(s), zero));
    up = _mm_add_epi64(up, _mm_sad_epu8(magnitudes(u), zero));
    avg = _mm_add_epi64(avg, _mm_sad_epu8(magnitudes(v), zero));
    paeth = _mm_add_epi64(paeth, _mm_sad_epu8(magnitudes(p), zero));
  }
  sums[None] += total(none);
  sums[Sub] += total(sub);
  sums[Up] += total(up);
  sums[Average] += total(avg);
  sums[Paeth] += total(paeth);
  return i;
}

FRAMBO_AVX2 inline __m256i magnitudes(__m256i v) {
  return _mm256_min_epu8(v, _mm256_sub_epi8(_mm256_setzero_si256(), v));
}

FRAMBO_AVX2 inline __m256i averageFloor(__m256i a, __m256i b) {
  const __m256i roundedUp = _mm256_avg_epu8(a, b);
  return _mm256_sub_epi8(roundedUp, _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
}

FRAMBO_AVX2 inline __m256i paethHalf(__m256i a, __m256i b, __m256i c) {
  const __m256i bc = _mm256_sub_epi16(b, c);
  const __m256i ac = _mm256_sub_epi16(a, c);
  const __m256i pa = _mm256_abs_epi16(bc);
  const __m256i pb = _mm256_abs_epi16(ac);
  const __m256i pc = _mm256_abs_epi16(_mm256_add_epi16(bc, ac));
  const __m256i smallest = _mm256_min_epi16(pc, _mm256_min_epi16(pa, pb));
  // a wins ties over b, b over c.
  const __m256i bOrC = _mm256_blendv_epi8(c, b, _mm256_cmpeq_epi16(pb, smallest));
  // This blend comes last so that a overrides b wherever both distances equal the smallest.
  return _mm256_blendv_epi8(bOrC, a, _mm256_cmpeq_epi16(pa, smallest));
}

// Unpacking and packing both work within 128-bit lanes, so the bytes come
// back in their order.
FRAMBO_AVX2 inline __m256i paethPredict(__m256i a, __m256i b, __m256i c) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i low = paethHalf(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero),
                                _mm256_unpacklo_epi8(c, zero));
  const __m256i high = paethHalf(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero),
                                 _mm256_unpackhi_epi8(c, zero));
  return _mm256_packus_epi16(low, high);
}

FRAMBO_AVX2 inline __m256i load256(const std::uint8_t *p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}
FRAMBO_AVX2 inline void store(std::uint8_t *p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), v);
}

FRAMBO_AVX2 inline std::uint64_t total(__m256i sad) {
  const __m128i sum = _mm_add_epi64(_mm256_castsi256_si128(sad), _mm256_extracti128_si256(sad, 1));
  return std::uint64_t(_mm_cvtsi128_si64(sum)) + std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sum, sum)));
}

// The 32-byte form of filterSse2, under the same rule that from is at least bpp, since the loads
// reach back to i - bpp. It also returns the first index not done, leaving up to 31 bytes.
FRAMBO_AVX2 std::size_t filterAvx2(const std::uint8_t *prev, const std::uint8_t *cur, std::size_t from,
                                   std::size_t to, std::size_t bpp, const Candidates &out,
                                   std::uint64_t sums[5]) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i none = zero, sub = zero, up = zero, avg = zero, paeth = zero;
  std::size_t i = from;
  for (; i + 32 <= to; i += 32) {
    const __m256i x = load256(cur + i), a = load256(cur + i - bpp);
    const __m256i b = load256(prev + i), c = load256(prev + i - bpp);
    const __m256i s = _mm256_sub_epi8(x, a), u = _mm256_sub_epi8(x, b);
    const __m256i v = _mm256_sub_epi8(x, averageFloor(a, b)), p = _mm256_sub_epi8(x, paethPredict(a, b, c));
    store(out.sub + i, s);
    store(out.up + i, u);
    store(out.average + i, v);
    store(out.paeth + i, p);
    none = _mm256_add_epi64(none, _mm256_sad_epu8(magnitudes(x), zero));
    sub = _mm256_add_epi64(sub, _mm256_sad_epu8(magnitudes(s), zero));
    up = _mm256_add_epi64(up, _mm256_sad_epu8(magnitudes(u), zero));
    avg = _mm256_add_epi64(avg, _mm256_sad_epu8(magnitudes(v), zero));
    paeth = _mm256_add_epi64(paeth, _mm256_sad_epu8(magnitudes(p), zero));
  }
  sums[None] += total(none);
  sums[Sub] += total(sub);
  sums[Up] += total(up);
  sums[Average] += total(avg);
  sums[Paeth] += total(paeth);
  return i;
}

// Each stage starts where the last one stopped. From 4 to 120, AVX2 reaches 100, SSE2 reaches 116,
// and the caller's scalar pass does the last 4 bytes. Without AVX2, SSE2 starts at from itself.
std::size_t filterVector(const std::uint8_t *prev, const std::uint8_t *cur, std::size_t from, std::size_t to,
                         std::size_t bpp, const Candidates &out, std::uint64_t sums[5]) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) from = filterAvx2(prev, cur, from, to, bpp, out, sums);
  return filterSse2(prev, cur, from, to, bpp, out, sums);
}
#else
// Without vector code nothing is done here; returning from leaves the whole rest to the caller's
// second scalar pass.
std::size_t filterVector(const std::uint8_t *, const std::uint8_t *, std::size_t from, std::size_t,
                         std::size_t, const Candidates &, std::uint64_t *) {
  return from;
}
#endif

}  // namespace

// Room for four rows, as the None candidate is the input row itself. bytesPerPixel is the distance
// back to a byte's left neighbour.
RowFilter::RowFilter(std::size_t rowBytes, int bytesPerPixel)
    : rowBytes_(rowBytes), bpp_(std::size_t(bytesPerPixel)), candidates_(4 * rowBytes) {}

void RowFilter::filter(const std::uint8_t *prev, const std::uint8_t *cur, std::uint8_t *out) {
  const std::size_t n = rowBytes_;
  // Screenshots repeat rows a lot (flat areas): Up is then all zeros, which
  // no filter can beat.
  if (std::memcmp(prev, cur, n) == 0) {
    out[0] = Up;
    std::memset(out + 1, 0, n);
    return;
  }

  std::uint8_t *scratch = candidates_.data();
  const Candidates rows{scratch, scratch + n, scratch + 2 * n, scratch + 3 * n};
  std::uint64_t sums[5] = {0, 0, 0, 0, 0};
  // The vector code reads bpp bytes to the left, so it may not start before bpp. The minimum keeps
  // the scalar pass inside a row shorter than one pixel.
  const std::size_t lead = std::min(bpp_, n);
  filterScalar(prev, cur, 0, lead, bpp_, rows, sums);
  const std::size_t rest = filterVector(prev, cur, lead, n, bpp_, rows, sums);
  filterScalar(prev, cur, rest, n, bpp_, rows, sums);

  int best = None;
  // The strict comparison keeps the lower filter number on a tie, so None stays unless another
  // filter is really smaller.
  for (int f = Sub; f <= Paeth; ++f)
    if (sums[f] < sums[best]) best = f;

  out[0] = std::uint8_t(best);
  // The order must follow the Filter values, since best is used as the index.
  const std::uint8_t *chosen[] = {cur, rows.sub, rows.up, rows.average, rows.paeth};
  std::memcpy(out + 1, chosen[best], n);
}

}  // namespace frambo::png
