// The 64-byte forms of the fine search's packed sums: 32 samples a step,
// the row's last ones read through a mask (nothing past a row is read).
// Integer sums, equal to the plain loops'.
#include <immintrin.h>

#include <algorithm>
#include <cstddef>

#include "tracker/patsearch.h"

#define QM_AVX512 __attribute__((target("avx512f,avx512bw")))

namespace patsearch_pvt {

namespace {

// A step takes 32 x 32768 off its lanes, the masked samples included (they
// read as zero on both sides), which the caller puts back.
constexpr uint64_t kOffsetPerWideStep = 32 * 32768;

// Half of a register (the zeroing forms: the plain ones' undefined
// pass-through draws a false uninitialised-use warning).
#define Half(v, which) _mm512_maskz_extracti64x4_epi64(0xff, (v), (which))

struct WideRowForm {
  int whole, steps;
  __mmask32 tail;  // the last step's samples
};

QM_AVX512 inline WideRowForm WideRows(int samples) {
  WideRowForm f;
  f.whole = samples & ~31;
  f.steps = (samples + 31) / 32;
  f.tail = static_cast<__mmask32>((uint64_t(1) << (samples & 31)) - 1);
  return f;
}

// One packed row into the 64-bit lanes of acc64, less its steps' offset:
// each |a - b| offset by -32768 reads as a signed sample, and pairs of
// them are added by one multiply-add into 32-bit lanes, which move at most
// 65536 a step.
QM_AVX512 inline __m512i AddWideRow(__m512i acc64, const uint16_t* a, const uint16_t* b,
                                    const WideRowForm& f) {
  const __m512i sign = _mm512_set1_epi16(static_cast<short>(0x8000));
  const __m512i ones = _mm512_set1_epi16(1);
  __m512i acc = _mm512_setzero_si512();
  auto step = [&](__m512i x, __m512i z) QM_AVX512 {
    const __m512i d = _mm512_or_si512(_mm512_subs_epu16(x, z), _mm512_subs_epu16(z, x));
    acc = _mm512_add_epi32(acc, _mm512_madd_epi16(_mm512_xor_si512(d, sign), ones));
  };
  for (int i = 0; i < f.whole; i += 32) step(_mm512_loadu_si512(a + i), _mm512_loadu_si512(b + i));
  if (f.tail)
    step(_mm512_maskz_loadu_epi16(f.tail, a + f.whole),
         _mm512_maskz_loadu_epi16(f.tail, b + f.whole));
  acc64 = _mm512_add_epi64(acc64, _mm512_maskz_cvtepi32_epi64(0xff, Half(acc, 0)));
  return _mm512_add_epi64(acc64, _mm512_maskz_cvtepi32_epi64(0xff, Half(acc, 1)));
}

QM_AVX512 inline uint64_t SumLanes64(__m512i acc) {
  const __m256i s = _mm256_add_epi64(Half(acc, 0), Half(acc, 1));
  const __m128i t = _mm_add_epi64(_mm256_castsi256_si128(s), _mm256_extracti128_si256(s, 1));
  return static_cast<uint64_t>(_mm_cvtsi128_si64(t)) +
         static_cast<uint64_t>(_mm_extract_epi64(t, 1));
}

}  // namespace

// As ScanPacked16Avx2, a row of the bound's sixteen blocks one register.
QM_AVX512 void ScanPacked16Avx512(const RingCandidate* order, int count, const uint16_t* a,
                                  int aStride, const uint16_t* b, int bStride, int samples,
                                  int rows, uint64_t* best, int* bestIndex, uint64_t* full,
                                  const BlockBound16* bound) {
  const WideRowForm f = WideRows(samples);
  const uint64_t offsetPerRow = kOffsetPerWideStep * static_cast<uint64_t>(f.steps);
  const __mmask16 blocks = bound ? static_cast<__mmask16>((1u << bound->blocks) - 1) : 0;
  uint64_t limit = *best;
  int at = *bestIndex;
  for (int k = 0; k < count; ++k) {
    const RingCandidate& c = order[k];
    if (bound) {
      // A block difference is at most 15 x 65535, so eight rows of them
      // stay inside a 32-bit lane. Blocks are five pixels (FormBlockBound16).
      const int32_t* pp = bound->pattern.data();
      const int32_t* ps = bound->search.data() +
                          (static_cast<size_t>(c.y) * 5 + c.x % 5) * bound->residueStride + c.x / 5;
      const ptrdiff_t rowStride = 5 * static_cast<ptrdiff_t>(bound->residueStride);
      uint64_t lb = 0;
      bool dropped = false;
      for (int y = 0; y < rows && !dropped;) {
        __m512i acc = _mm512_setzero_si512();
        for (const int end = std::min(y + 8, rows); y < end; ++y, pp += 16, ps += rowStride)
          acc = _mm512_add_epi32(
              acc,
              _mm512_maskz_abs_epi32(0xffff, _mm512_sub_epi32(_mm512_maskz_loadu_epi32(blocks, ps),
                                                              _mm512_loadu_si512(pp))));
        lb += SumLanes64(_mm512_add_epi64(_mm512_maskz_cvtepu32_epi64(0xff, Half(acc, 0)),
                                          _mm512_maskz_cvtepu32_epi64(0xff, Half(acc, 1))));
        dropped = lb > limit;
      }
      if (dropped) continue;
    }
    const uint16_t* pa = a;
    const uint16_t* pb = b + static_cast<ptrdiff_t>(c.y) * bStride + 3 * c.x;
    __m512i acc64 = _mm512_setzero_si512();
    uint64_t s = 0;
    int y = 0;
    while (y < rows && s <= limit) {
      const int end = std::min(y + 4, rows);
      for (; y < end; ++y, pa += aStride, pb += bStride) acc64 = AddWideRow(acc64, pa, pb, f);
      s = SumLanes64(acc64) + offsetPerRow * static_cast<uint64_t>(y);
    }
    if (full && y == rows) full[c.index] = s;
    if (s < limit || (s == limit && c.index < at)) limit = s, at = c.index;
  }
  *best = limit;
  *bestIndex = at;
}

#undef Half

}  // namespace patsearch_pvt
