#include "toolkit/png/png_rows.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace frambo::png {

namespace {

enum Filter : std::uint8_t { None = 0, Sub = 1, Up = 2, Average = 3, Paeth = 4 };

inline int magnitude(int filtered) { return std::abs(int(std::int8_t(filtered))); }

inline int paethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

// Filter sums of bytes [from, to), all of which have a left neighbour.
void addSumsScalar(const std::uint8_t *prev, const std::uint8_t *cur, std::size_t from,
                   std::size_t to, int bpp, unsigned sums[5]) {
  for (std::size_t i = from; i < to; ++i) {
    const int x = cur[i], a = cur[i - bpp], b = prev[i], c = prev[i - bpp];
    sums[None] += magnitude(x);
    sums[Sub] += magnitude(x - a);
    sums[Up] += magnitude(x - b);
    sums[Average] += magnitude(x - ((a + b) >> 1));
    sums[Paeth] += magnitude(x - paethPredictor(a, b, c));
  }
}

#if defined(__SSE2__)
// The heuristic looks at every byte five times; 16 bytes a step keeps it
// well below the cost of deflating the row.
inline __m128i magnitudes(__m128i v) {
  // As signed bytes, |v| equals min(v, -v) taken unsigned (also for -128).
  return _mm_min_epu8(v, _mm_sub_epi8(_mm_setzero_si128(), v));
}

inline __m128i averageFloor(__m128i a, __m128i b) {
  const __m128i roundedUp = _mm_avg_epu8(a, b);
  return _mm_sub_epi8(roundedUp, _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

inline __m128i abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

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

inline __m128i paethPredict(__m128i a, __m128i b, __m128i c) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = paethHalf(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                _mm_unpacklo_epi8(c, zero));
  const __m128i high = paethHalf(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                                 _mm_unpackhi_epi8(c, zero));
  return _mm_packus_epi16(low, high);
}

inline __m128i load(const std::uint8_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }

inline unsigned total(__m128i sad) {
  return unsigned(_mm_cvtsi128_si32(sad)) + unsigned(_mm_cvtsi128_si32(_mm_srli_si128(sad, 8)));
}

// Returns the first index not summed.
std::size_t addSumsVector(const std::uint8_t *prev, const std::uint8_t *cur, std::size_t from,
                          std::size_t to, int bpp, unsigned sums[5]) {
  const __m128i zero = _mm_setzero_si128();
  __m128i none = zero, sub = zero, up = zero, avg = zero, paeth = zero;
  std::size_t i = from;
  // Each 64-bit SAD lane grows by at most 8 * 128 per step: no overflow.
  for (; i + 16 <= to; i += 16) {
    const __m128i x = load(cur + i), a = load(cur + i - bpp);
    const __m128i b = load(prev + i), c = load(prev + i - bpp);
    none = _mm_add_epi64(none, _mm_sad_epu8(magnitudes(x), zero));
    sub = _mm_add_epi64(sub, _mm_sad_epu8(magnitudes(_mm_sub_epi8(x, a)), zero));
    up = _mm_add_epi64(up, _mm_sad_epu8(magnitudes(_mm_sub_epi8(x, b)), zero));
    avg = _mm_add_epi64(avg, _mm_sad_epu8(magnitudes(_mm_sub_epi8(x, averageFloor(a, b))), zero));
    paeth = _mm_add_epi64(paeth, _mm_sad_epu8(magnitudes(_mm_sub_epi8(x, paethPredict(a, b, c))), zero));
  }
  sums[None] += total(none);
  sums[Sub] += total(sub);
  sums[Up] += total(up);
  sums[Average] += total(avg);
  sums[Paeth] += total(paeth);
  return i;
}

std::size_t paethVector(const std::uint8_t *prev, const std::uint8_t *cur, std::size_t from,
                        std::size_t to, int bpp, std::uint8_t *o) {
  std::size_t i = from;
  for (; i + 16 <= to; i += 16) {
    const __m128i predicted = paethPredict(load(cur + i - bpp), load(prev + i), load(prev + i - bpp));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(o + i), _mm_sub_epi8(load(cur + i), predicted));
  }
  return i;
}
#else
std::size_t addSumsVector(const std::uint8_t *, const std::uint8_t *, std::size_t from, std::size_t,
                          int, unsigned *) {
  return from;
}
std::size_t paethVector(const std::uint8_t *, const std::uint8_t *, std::size_t from, std::size_t,
                        int, std::uint8_t *) {
  return from;
}
#endif

}  // namespace

void filterRow(const std::uint8_t *prev, const std::uint8_t *cur, std::size_t n, int bpp,
               std::uint8_t *out) {
  // Screenshots repeat rows a lot (flat areas): Up is then all zeros, which
  // no filter can beat.
  if (std::memcmp(prev, cur, n) == 0) {
    out[0] = Up;
    std::memset(out + 1, 0, n);
    return;
  }

  const std::size_t lead = std::min<std::size_t>(bpp, n);
  unsigned sums[5] = {0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < lead; ++i) {
    const int x = cur[i], b = prev[i];
    sums[None] += magnitude(x);
    sums[Sub] += magnitude(x);
    sums[Up] += magnitude(x - b);
    sums[Average] += magnitude(x - (b >> 1));
    sums[Paeth] += magnitude(x - b);
  }
  const std::size_t rest = addSumsVector(prev, cur, lead, n, bpp, sums);
  addSumsScalar(prev, cur, rest, n, bpp, sums);

  int best = None;
  for (int f = Sub; f <= Paeth; ++f)
    if (sums[f] < sums[best]) best = f;

  out[0] = std::uint8_t(best);
  std::uint8_t *o = out + 1;
  switch (best) {
    case None:
      std::memcpy(o, cur, n);
      break;
    case Sub:
      for (std::size_t i = 0; i < lead; ++i) o[i] = cur[i];
      for (std::size_t i = lead; i < n; ++i) o[i] = std::uint8_t(cur[i] - cur[i - bpp]);
      break;
    case Up:
      for (std::size_t i = 0; i < n; ++i) o[i] = std::uint8_t(cur[i] - prev[i]);
      break;
    case Average:
      for (std::size_t i = 0; i < lead; ++i) o[i] = std::uint8_t(cur[i] - (prev[i] >> 1));
      for (std::size_t i = lead; i < n; ++i)
        o[i] = std::uint8_t(cur[i] - ((cur[i - bpp] + prev[i]) >> 1));
      break;
    default: {
      for (std::size_t i = 0; i < lead; ++i) o[i] = std::uint8_t(cur[i] - prev[i]);
      std::size_t i = paethVector(prev, cur, lead, n, bpp, o);
      for (; i < n; ++i)
        o[i] = std::uint8_t(cur[i] - paethPredictor(cur[i - bpp], prev[i], prev[i - bpp]));
      break;
    }
  }
}

}  // namespace frambo::png
