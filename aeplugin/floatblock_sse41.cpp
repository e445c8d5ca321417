// The block operations that round, with SSE4.1's rounding instruction and
// its signed 32 × 32 → 64-bit multiply. This whole file is compiled for
// SSE4.1; floatblock.cpp calls in only where the processor has it.
#include <emmintrin.h>

#include "aeplugin/floatblock.h"

#pragma GCC push_options
#pragma GCC target("sse4.1")

#include <smmintrin.h>

#include "aeplugin/floatblock_pvt.h"

namespace {

// The rounding policy that RoundingLoops takes as R. Each function handles 4 lanes.
struct Sse41Rounding {
  static __m128 Floor(__m128 v) { return _mm_floor_ps(v); }
  static __m128 Ceil(__m128 v) { return _mm_ceil_ps(v); }
  // Ties go to even: 2.5 gives 2 and 3.5 gives 4. The mode is in the instruction, so the thread's
  // rounding mode has no effect.
  static __m128 Round(__m128 v) {
    return _mm_round_ps(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  }
  static __m128 Trunc(__m128 v) { return _mm_round_ps(v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC); }
  // Unlike Round, this follows the thread's current rounding mode; the two agree while that is the
  // default, nearest even.
  static __m128i ToIntNearest(__m128 v) { return _mm_cvtps_epi32(v); }
  // Four offsets y × rowBytes + x × pixelBytes: lanes 0 and 2 through one
  // 64-bit multiply, lanes 1 and 3 through another.
  static void Offsets(int64_t* out, __m128i x, __m128i y, int32_t rowBytes, int32_t pixelBytes) {
    const __m128i rb = _mm_set1_epi32(rowBytes);
    const __m128i pb = _mm_set1_epi32(pixelBytes);
    const __m128i even = _mm_add_epi64(_mm_mul_epi32(y, rb), _mm_mul_epi32(x, pb));
    // The multiply reads only the low signed 32 bits of each 64-bit half, so the shift brings
    // lanes 1 and 3 down; the zeros it leaves above are ignored, and negative coordinates keep
    // their sign.
    const __m128i odd = _mm_add_epi64(_mm_mul_epi32(_mm_srli_epi64(y, 32), rb),
                                      _mm_mul_epi32(_mm_srli_epi64(x, 32), pb));
    // Interleaving restores pixel order: offsets 0 and 1 here, 2 and 3 below.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi64(even, odd));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2), _mm_unpackhi_epi64(even, odd));
  }
};

using Loops = RoundingLoops<Sse41Rounding>;

}  // namespace

void SetFloorSse41(FloatBlock& d, const FloatBlock& a) { Loops::Floor(d, a); }
void SetCeilSse41(FloatBlock& d, const FloatBlock& a) { Loops::Ceil(d, a); }
void SetRoundSse41(FloatBlock& d, const FloatBlock& a) { Loops::Round(d, a); }
void SetTruncSse41(FloatBlock& d, const FloatBlock& a) { Loops::Trunc(d, a); }
// For -1.25, i gets -2 and d gets 0.75. d and i must be different blocks, since d is stored last.
void SetSplitFloorSse41(FloatBlock& d, const FloatBlock& a, FloatBlock& i) {
  Loops::SplitFloor(d, a, i);
}
// With a = 2.6, n = 4 and s = -1, base is 1 and d is floor(2.4) = 2.
void SetSplitPhaseSse41(FloatBlock& d, const FloatBlock& a, float n, float s, FloatBlock& base) {
  Loops::SplitPhase(d, a, n, s, base);
}
void SetMulRoundSse41(FloatBlock& d, const FloatBlock& a, const FloatBlock& b) {
  Loops::MulRound(d, a, b);
}
// Clamping follows rounding, so a fractional bound comes through as it is: 4.5 rounds to 4, and hi
// = 3.5 then gives 3.5.
void SetMulRoundClampSse41(FloatBlock& d, float lo, const FloatBlock& a, const FloatBlock& b,
                           float hi) {
  Loops::MulRoundClamp(d, lo, a, b, hi);
}
// Whole groups of 8 are written: a count of 5 in x fills 8 entries.
void PixelOffsetsSse41(int64_t* offsets, const FloatBlock& x, const FloatBlock& y, int32_t rowBytes,
                       int32_t pixelBytes) {
  Loops::PixelOffsets(offsets, x, y, rowBytes, pixelBytes);
}
void PixelOffsetsRoundedSse41(int64_t* offsets, const FloatBlock& x, const FloatBlock& y,
                              int32_t rowBytes, int32_t pixelBytes) {
  Loops::PixelOffsetsRounded(offsets, x, y, rowBytes, pixelBytes);
}

#pragma GCC pop_options
