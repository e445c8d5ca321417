// The 32-byte forms of the row and block sums: four 16-bit pixels or 32
// bytes a step. Integer sums, equal to the plain loops'.
#include <immintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "tracker/patsearch.h"

#define QM_AVX2 __attribute__((target("avx2")))

namespace patsearch_pvt {

namespace {

// The 64-bit lanes of `acc` added up.
QM_AVX2 inline uint64_t SumLanes64(__m256i acc) {
  __m128i s = _mm_add_epi64(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
  return static_cast<uint64_t>(_mm_cvtsi128_si64(s)) +
         static_cast<uint64_t>(_mm_extract_epi64(s, 1));
}

// Every 16-bit |x - y| offset by -32768 (so that it reads as a signed
// sample) and the red, green and blue ones of each pixel added by one
// multiply-add into the eight 32-bit lanes of acc: each step takes
// 12 x 32768 off the sum, which the caller puts back (kOffsetPerStep).
constexpr uint64_t kOffsetPerStep = 12 * 32768;
QM_AVX2 inline __m256i AddDiff16(__m256i acc, __m256i x, __m256i y) {
  const __m256i sign = _mm256_set1_epi16(static_cast<short>(0x8000));
  const __m256i colours = _mm256_set_epi16(0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1);
  const __m256i d = _mm256_or_si256(_mm256_subs_epu16(x, y), _mm256_subs_epu16(y, x));
  return _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_xor_si256(d, sign), colours));
}

// One 16-bit row into 64-bit lanes, less kOffsetPerStep for each of its
// (pixels + 3) / 4 steps: a 32-bit lane moves at most 65536 a step, so it
// stays in range for rows up to 65536 pixels, then widens with its sign.
// The last one to three pixels are read through a mask (the pixels past the
// row read as zero on both sides).
QM_AVX2 inline __m256i AddRow16(__m256i acc64, const uint16_t* a, const uint16_t* b, int pixels) {
  __m256i acc = _mm256_setzero_si256();
  int i = 0;
  for (; i + 4 <= pixels; i += 4)
    acc = AddDiff16(acc, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 4 * i)),
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 4 * i)));
  if (i < pixels) {
    const int rest = pixels - i;  // 1 .. 3
    const __m256i m = _mm256_cmpgt_epi64(_mm256_set1_epi64x(rest), _mm256_set_epi64x(3, 2, 1, 0));
    acc = AddDiff16(acc, _mm256_maskload_epi64(reinterpret_cast<const long long*>(a + 4 * i), m),
                    _mm256_maskload_epi64(reinterpret_cast<const long long*>(b + 4 * i), m));
  }
  acc64 = _mm256_add_epi64(acc64, _mm256_cvtepi32_epi64(_mm256_castsi256_si128(acc)));
  return _mm256_add_epi64(acc64, _mm256_cvtepi32_epi64(_mm256_extracti128_si256(acc, 1)));
}

// What AddRow16 took off `rows` rows of `pixels`.
inline uint64_t Offset16(int pixels, int rows) {
  return kOffsetPerStep * static_cast<uint64_t>((pixels + 3) / 4) * static_cast<uint64_t>(rows);
}

// 32 zero bytes, then 32 of 255: the 32 bytes from kMask + k keep their
// last k.
alignas(64) const uint8_t kMask[64] = {
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};

// One row of n >= 32 bytes into the four 64-bit lanes: packed sums per 32
// bytes, the tail as the row's last 32 bytes with the bytes already counted
// masked to zero on both sides.
QM_AVX2 inline __m256i AddRow8(__m256i acc, const uint8_t* a, const uint8_t* b, int n) {
  int i = 0;
  for (; i + 32 <= n; i += 32)
    acc = _mm256_add_epi64(acc, _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
                                                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i))));
  if (i < n) {
    const int fresh = n - i;  // 1 .. 31 bytes not yet counted
    const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kMask + fresh));
    __m256i x = _mm256_and_si256(m, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + n - 32)));
    __m256i y = _mm256_and_si256(m, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + n - 32)));
    acc = _mm256_add_epi64(acc, _mm256_sad_epu8(x, y));
  }
  return acc;
}

// The tail mask of rows of 33 to 64 bytes: their last n - 32 bytes.
QM_AVX2 inline __m256i TailMask8(int n) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kMask + (n - 32)));
}

// Rows of 33 to 64 bytes, the pattern widths of a plain track (up to 21
// pixels): each row is one step and its tail, the mask built once.
QM_AVX2 inline __m256i AddShortRows8(__m256i acc, const uint8_t* a, int aStride, const uint8_t* b,
                                     int bStride, int n, int rows, __m256i m) {
  for (int y = 0; y < rows; ++y, a += aStride, b += bStride) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a));
    const __m256i z = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b));
    acc = _mm256_add_epi64(acc, _mm256_sad_epu8(x, z));
    const __m256i xt = _mm256_and_si256(m, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + n - 32)));
    const __m256i zt = _mm256_and_si256(m, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + n - 32)));
    acc = _mm256_add_epi64(acc, _mm256_sad_epu8(xt, zt));
  }
  return acc;
}

}  // namespace

QM_AVX2 uint64_t RowSAD16Avx2(const uint16_t* a, const uint16_t* b, int pixels) {
  return SumLanes64(AddRow16(_mm256_setzero_si256(), a, b, pixels)) + Offset16(pixels, 1);
}

QM_AVX2 uint64_t BlockSAD16Avx2(const uint16_t* a, int aStride, const uint16_t* b, int bStride,
                                int pixels, int rows) {
  __m256i acc = _mm256_setzero_si256();
  for (int y = 0; y < rows; ++y, a += 4 * static_cast<ptrdiff_t>(aStride),
           b += 4 * static_cast<ptrdiff_t>(bStride))
    acc = AddRow16(acc, a, b, pixels);
  return SumLanes64(acc) + Offset16(pixels, rows);
}

QM_AVX2 uint64_t MirrorSAD16Avx2(const uint16_t* a, int aStride, const uint16_t* b, int bStride,
                                 int pixels, int rows) {
  const int steps = pixels / 4;
  __m256i acc64 = _mm256_setzero_si256();
  uint64_t tail = 0;
  for (int y = 0; y < rows; ++y, a += 4 * static_cast<ptrdiff_t>(aStride),
           b += 4 * static_cast<ptrdiff_t>(bStride)) {
    __m256i acc = _mm256_setzero_si256();
    for (int s = 0; s < steps; ++s) {
      // Mirror pixels -4s-3 .. -4s, turned round to run -4s .. -4s-3.
      const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b - 16 * s - 12));
      acc = AddDiff16(acc, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 16 * s)),
                      _mm256_permute4x64_epi64(m, 0x1B));
    }
    acc64 = _mm256_add_epi64(acc64, _mm256_cvtepi32_epi64(_mm256_castsi256_si128(acc)));
    acc64 = _mm256_add_epi64(acc64, _mm256_cvtepi32_epi64(_mm256_extracti128_si256(acc, 1)));
    for (int i = 4 * steps; i < pixels; ++i)
      for (int c = 0; c < 3; ++c) tail += static_cast<uint64_t>(std::abs(a[4 * i + c] - b[-4 * i + c]));
  }
  return SumLanes64(acc64) + kOffsetPerStep * static_cast<uint64_t>(steps) * rows + tail;
}

QM_AVX2 uint64_t BlockSAD8Avx2(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int n,
                               int rows) {
  if (n < 32) return BlockSAD8Sse2(a, aStride, b, bStride, n, rows);
  __m256i acc = _mm256_setzero_si256();
  if (n <= 64) return SumLanes64(AddShortRows8(acc, a, aStride, b, bStride, n, rows, TailMask8(n)));
  for (int y = 0; y < rows; ++y, a += aStride, b += bStride) acc = AddRow8(acc, a, b, n);
  return SumLanes64(acc);
}

// The scan with its candidates' sums in this file, so no call is made per
// candidate: most are abandoned after their first two rows.
QM_AVX2 void ScanRing8Avx2(const RingCandidate* order, int count, const uint8_t* a, int aStride,
                           const uint8_t* b, int bStride, int n, int rows, uint64_t* best,
                           int* bestIndex) {
  const bool shortRows = n > 32 && n <= 64;
  const __m256i m = shortRows ? TailMask8(n) : _mm256_setzero_si256();
  uint64_t limit = *best;
  int at = *bestIndex;
  for (int k = 0; k < count; ++k) {
    const RingCandidate& c = order[k];
    const uint8_t* s0 = b + static_cast<ptrdiff_t>(c.y) * bStride + 3 * c.x;
    uint64_t s = 0;
    for (int y = 0, step = 2; y < rows && s <= limit; y += step, step = 4) {
      const int r = std::min(step, rows - y);
      const uint8_t* pa = a + static_cast<ptrdiff_t>(y) * aStride;
      const uint8_t* pb = s0 + static_cast<ptrdiff_t>(y) * bStride;
      s += shortRows ? SumLanes64(AddShortRows8(_mm256_setzero_si256(), pa, aStride, pb, bStride, n, r, m))
                     : BlockSAD8Avx2(pa, aStride, pb, bStride, n, r);
    }
    if (s < limit || (s == limit && c.index < at)) limit = s, at = c.index;
  }
  *best = limit;
  *bestIndex = at;
}

namespace {

// Byte i of component k of sixteen three-byte pixels lies at 3i + k of
// their 48 bytes: shuffle [k][r] picks those in the 16 bytes r and zeroes
// the rest.
struct GreyShuffles {
  alignas(16) int8_t pick[3][3][16];
};
constexpr GreyShuffles MakeGreyShuffles() {
  GreyShuffles g{};
  for (int k = 0; k < 3; ++k)
    for (int r = 0; r < 3; ++r)
      for (int i = 0; i < 16; ++i) {
        const int at = 3 * i + k;
        g.pick[k][r][i] = static_cast<int8_t>(at / 16 == r ? at % 16 : -128);
      }
  return g;
}
constexpr GreyShuffles kGreyShuffles = MakeGreyShuffles();

QM_AVX2 inline __m128i Component(const __m128i v[3], int k) {
  __m128i c = _mm_setzero_si128();
  for (int r = 0; r < 3; ++r)
    c = _mm_or_si128(c, _mm_shuffle_epi8(v[r], _mm_load_si128(reinterpret_cast<const __m128i*>(kGreyShuffles.pick[k][r]))));
  return c;
}

}  // namespace

QM_AVX2 bool GreyRow8Avx2(const uint8_t* rgb, int pixels, uint8_t* out) {
  int x = 0;
  for (; x + 16 <= pixels; x += 16, rgb += 48, out += 16) {
    const __m128i v[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 16)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgb + 32))};
    const __m128i first = Component(v, 0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), first);
    const __m128i same = _mm_and_si128(_mm_cmpeq_epi8(first, Component(v, 1)), _mm_cmpeq_epi8(first, Component(v, 2)));
    if (_mm_movemask_epi8(same) != 0xFFFF) return false;
  }
  return GreyRow8Plain(rgb, pixels - x, out);
}

namespace {
// 16 bytes from lo in the low lane, from hi in the high one.
QM_AVX2 inline __m256i Lanes(const uint8_t* lo, const uint8_t* hi) {
  return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(hi), reinterpret_cast<const __m128i*>(lo));
}
}  // namespace

// Two rows at once, one a 16-byte lane: each lane's multiple sums take a
// 4-byte block of its pattern row against eight places of its search row,
// and the last n % 4 bytes go byte by byte; a lane's sums stay within 16
// bits (64 x 255) and are widened into the table a pair of rows at a time.
// An odd last row is read into both lanes and counted from one.
QM_AVX2 void TableGrey8Avx2(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int n,
                            int rows, int cw, int ch, uint32_t* out) {
  if (n < 4 || n > 64) {
    TableGrey8Plain(a, aStride, b, bStride, n, rows, cw, ch, out);
    return;
  }
  const int blocks = n / 4, rest = n % 4, stride = (cw + 7) & ~7;
  const __m256i zero = _mm256_setzero_si256();
  std::fill(out, out + static_cast<size_t>(stride) * ch, 0u);
  __m256i block[16], tail[3];
  for (int r = 0; r < rows; r += 2) {
    const bool pair = r + 1 < rows;
    const uint8_t* pa = a + static_cast<ptrdiff_t>(r) * aStride;
    const uint8_t* qa = pair ? pa + aStride : pa;
    for (int j = 0; j < blocks; ++j) {
      uint32_t lo, hi;
      std::memcpy(&lo, pa + 4 * j, 4);
      std::memcpy(&hi, qa + 4 * j, 4);
      block[j] = _mm256_setr_epi32(static_cast<int>(lo), 0, 0, 0, static_cast<int>(hi), 0, 0, 0);
    }
    for (int k = 0; k < rest; ++k)
      tail[k] = _mm256_setr_m128i(_mm_set1_epi8(static_cast<char>(pa[4 * blocks + k])),
                                  _mm_set1_epi8(static_cast<char>(qa[4 * blocks + k])));
    for (int y = 0; y < ch; ++y) {
      const uint8_t* pb = b + static_cast<ptrdiff_t>(y + r) * bStride;
      const uint8_t* qb = pair ? pb + bStride : pb;
      uint32_t* to = out + static_cast<size_t>(y) * stride;
      for (int x = 0; x < cw; x += 8) {
        __m256i acc = zero;
        for (int j = 0; j < blocks; ++j)
          acc = _mm256_add_epi16(acc, _mm256_mpsadbw_epu8(Lanes(pb + x + 4 * j, qb + x + 4 * j), block[j], 0));
        for (int k = 0; k < rest; ++k) {
          const int at = x + 4 * blocks + k;
          const __m256i s = Lanes(pb + at, qb + at);
          const __m256i d = _mm256_or_si256(_mm256_subs_epu8(s, tail[k]), _mm256_subs_epu8(tail[k], s));
          acc = _mm256_add_epi16(acc, _mm256_unpacklo_epi8(d, zero));
        }
        const __m128i lo = _mm256_castsi256_si128(acc);
        const __m128i sum = pair ? _mm_add_epi16(lo, _mm256_extracti128_si256(acc, 1)) : lo;
        __m256i* cell = reinterpret_cast<__m256i*>(to + x);
        _mm256_storeu_si256(cell, _mm256_add_epi32(_mm256_loadu_si256(cell), _mm256_cvtepu16_epi32(sum)));
      }
    }
  }
}

QM_AVX2 void PackRGB16Avx2(const uint16_t* p, int pixels, uint16_t* out) {
  // Each 128-bit half holds two pixels; its six colour samples go to its
  // first twelve bytes, then the halves' first three 32-bit words are put
  // side by side: four pixels' twelve samples in the low 24 bytes.
  const __m256i pick = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1,
                                        0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, -1, -1, -1, -1);
  const __m256i words = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  int x = 0;
  for (; x + 4 <= pixels; x += 4, p += 16, out += 12) {
    const __m256i v = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), pick);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permutevar8x32_epi32(v, words));
  }
  PackRGB16Plain(p, pixels - x, out);
}

namespace {

// The packed rows' step: 16 samples, every one weighted one; as AddDiff16
// a step takes 16 x 32768 off its lanes, masked samples included (they
// read as zero on both sides).
constexpr uint64_t kOffsetPerPackedStep = 16 * 32768;

struct PackedRowForm {
  int whole, rest, steps;
  __m256i keep;
};

QM_AVX2 inline PackedRowForm PackedRows(int samples) {
  PackedRowForm f;
  f.whole = samples & ~15;
  f.rest = samples & 15;
  f.steps = (samples + 15) / 16;
  f.keep = _mm256_cmpgt_epi16(_mm256_set1_epi16(static_cast<short>(f.rest)),
                              _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
  return f;
}

// One packed row into the 64-bit lanes of acc64, less its steps' offset.
QM_AVX2 inline __m256i AddPackedRow(__m256i acc64, const uint16_t* a, const uint16_t* b,
                                    const PackedRowForm& f) {
  const __m256i sign = _mm256_set1_epi16(static_cast<short>(0x8000));
  const __m256i ones = _mm256_set1_epi16(1);
  __m256i acc = _mm256_setzero_si256();
  auto step = [&](__m256i x, __m256i z) QM_AVX2 {
    const __m256i d = _mm256_or_si256(_mm256_subs_epu16(x, z), _mm256_subs_epu16(z, x));
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(_mm256_xor_si256(d, sign), ones));
  };
  for (int i = 0; i < f.whole; i += 16)
    step(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i)),
         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i)));
  if (f.rest)
    step(_mm256_and_si256(f.keep, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + f.whole))),
         _mm256_and_si256(f.keep, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + f.whole))));
  acc64 = _mm256_add_epi64(acc64, _mm256_cvtepi32_epi64(_mm256_castsi256_si128(acc)));
  return _mm256_add_epi64(acc64, _mm256_cvtepi32_epi64(_mm256_extracti128_si256(acc, 1)));
}

}  // namespace

// The fine scan in this file: no call per candidate or per check, and the
// lanes are added up only at the checks.
QM_AVX2 void ScanPacked16Avx2(const RingCandidate* order, int count, const uint16_t* a, int aStride,
                              const uint16_t* b, int bStride, int samples, int rows, uint64_t* best,
                              int* bestIndex, uint64_t* full, const BlockBound16* bound) {
  const PackedRowForm f = PackedRows(samples);
  const uint64_t offsetPerRow = kOffsetPerPackedStep * static_cast<uint64_t>(f.steps);
  const int blocks = bound ? bound->blocks : 0;
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i keepLo = _mm256_cmpgt_epi32(_mm256_set1_epi32(blocks), lanes);
  const __m256i keepHi = _mm256_cmpgt_epi32(_mm256_set1_epi32(blocks - 8), lanes);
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
        __m256i acc = _mm256_setzero_si256();
        for (const int end = std::min(y + 8, rows); y < end; ++y, pp += 16, ps += rowStride) {
          const __m256i lo = _mm256_and_si256(keepLo, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ps)));
          const __m256i hi = _mm256_and_si256(keepHi, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ps + 8)));
          acc = _mm256_add_epi32(acc, _mm256_abs_epi32(_mm256_sub_epi32(
                                          lo, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pp)))));
          acc = _mm256_add_epi32(acc, _mm256_abs_epi32(_mm256_sub_epi32(
                                          hi, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pp + 8)))));
        }
        lb += SumLanes64(_mm256_add_epi64(_mm256_cvtepu32_epi64(_mm256_castsi256_si128(acc)),
                                          _mm256_cvtepu32_epi64(_mm256_extracti128_si256(acc, 1))));
        dropped = lb > limit;
      }
      if (dropped) continue;
    }
    const uint16_t* pa = a;
    const uint16_t* pb = b + static_cast<ptrdiff_t>(c.y) * bStride + 3 * c.x;
    __m256i acc64 = _mm256_setzero_si256();
    uint64_t s = 0;
    int y = 0;
    while (y < rows && s <= limit) {
      const int end = std::min(y + 4, rows);
      for (; y < end; ++y, pa += aStride, pb += bStride) acc64 = AddPackedRow(acc64, pa, pb, f);
      s = SumLanes64(acc64) + offsetPerRow * static_cast<uint64_t>(y);
    }
    if (full && y == rows) full[c.index] = s;
    if (s < limit || (s == limit && c.index < at)) limit = s, at = c.index;
  }
  *best = limit;
  *bestIndex = at;
}

}  // namespace patsearch_pvt
