// The block library's loops, shared by its SSE2 file and its SSE4.1 file.
// Everything here has internal linkage: floatblock_sse41.cpp includes this
// under its SSE4.1 target, floatblock.cpp without, and neither may end up
// with the other's instructions.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "aeplugin/floatblock.h"

namespace {

// The end of the last group of 8 that holds an element below count.
inline int GroupEnd(int count) { return (count + 7) & ~7; }

inline int MinCount(const FloatBlock& a, const FloatBlock& b) {
  return a.Count() < b.Count() ? a.Count() : b.Count();
}

inline __m128 Load(const FloatBlock& a, int j) { return _mm_load_ps(a.ElementAt(j)); }
inline void Store(FloatBlock& d, int j, __m128 v) { _mm_store_ps(d.ElementAt(j), v); }

// d = op(a), 4 lanes at a time; count from a.
template <class Op>
inline void Map1(FloatBlock& d, const FloatBlock& a, Op op) {
  const int n = a.Count();
  d.SetCount(n, 0);
  for (int j = 0; j < GroupEnd(n); j += 4) Store(d, j, op(Load(a, j)));
}

// The loops that round, over a rounding policy R with Floor, Ceil, Round and
// Trunc on 4 lanes and Offsets, which forms four 64-bit pixel offsets.
template <class R>
struct RoundingLoops {
  static void Floor(FloatBlock& d, const FloatBlock& a) { Map1(d, a, R::Floor); }
  static void Ceil(FloatBlock& d, const FloatBlock& a) { Map1(d, a, R::Ceil); }
  static void Round(FloatBlock& d, const FloatBlock& a) { Map1(d, a, R::Round); }
  static void Trunc(FloatBlock& d, const FloatBlock& a) { Map1(d, a, R::Trunc); }

  static void SplitFloor(FloatBlock& d, const FloatBlock& a, FloatBlock& i) {
    const int n = a.Count();
    d.SetCount(n, 0);
    i.SetCount(n, 0);
    for (int j = 0; j < GroupEnd(n); j += 4) {
      const __m128 v = Load(a, j);
      const __m128 f = R::Floor(v);
      Store(i, j, f);
      Store(d, j, _mm_sub_ps(v, f));
    }
  }

  static void SplitPhase(FloatBlock& d, const FloatBlock& a, float phases, float s,
                         FloatBlock& base) {
    const int n = a.Count();
    d.SetCount(n, 0);
    base.SetCount(n, 0);
    const __m128 vn = _mm_set1_ps(phases);
    const __m128 vs = _mm_set1_ps(s);
    const __m128 last = _mm_set1_ps(phases - 1.0f);
    const __m128 zero = _mm_setzero_ps();
    for (int j = 0; j < GroupEnd(n); j += 4) {
      const __m128 v = Load(a, j);
      const __m128 f = R::Floor(v);
      const __m128 phase = R::Floor(_mm_mul_ps(_mm_sub_ps(v, f), vn));
      Store(base, j, _mm_add_ps(f, vs));
      // max first with the phase as first operand: a NaN phase becomes 0.
      Store(d, j, _mm_min_ps(_mm_max_ps(phase, zero), last));
    }
  }

  static void MulRound(FloatBlock& d, const FloatBlock& a, const FloatBlock& b) {
    const int n = MinCount(a, b);
    d.SetCount(n, 0);
    for (int j = 0; j < GroupEnd(n); j += 4) {
      Store(d, j, R::Round(_mm_mul_ps(Load(a, j), Load(b, j))));
    }
  }

  static void MulRoundClamp(FloatBlock& d, float lo, const FloatBlock& a, const FloatBlock& b,
                            float hi) {
    const int n = MinCount(a, b);
    d.SetCount(n, 0);
    const __m128 vlo = _mm_set1_ps(lo);
    const __m128 vhi = _mm_set1_ps(hi);
    for (int j = 0; j < GroupEnd(n); j += 4) {
      const __m128 r = R::Round(_mm_mul_ps(Load(a, j), Load(b, j)));
      Store(d, j, _mm_min_ps(_mm_max_ps(r, vlo), vhi));
    }
  }

  template <class ToInt>
  static void OffsetsBy(int64_t* offsets, const FloatBlock& x, const FloatBlock& y,
                        int32_t rowBytes, int32_t pixelBytes, ToInt toInt) {
    const int n = x.Count();
    for (int j = 0; j < GroupEnd(n); j += 4) {
      R::Offsets(offsets + j, toInt(Load(x, j)), toInt(Load(y, j)), rowBytes, pixelBytes);
    }
  }
  static void PixelOffsets(int64_t* offsets, const FloatBlock& x, const FloatBlock& y,
                           int32_t rowBytes, int32_t pixelBytes) {
    OffsetsBy(offsets, x, y, rowBytes, pixelBytes, [](__m128 v) { return _mm_cvttps_epi32(v); });
  }
  static void PixelOffsetsRounded(int64_t* offsets, const FloatBlock& x, const FloatBlock& y,
                                  int32_t rowBytes, int32_t pixelBytes) {
    OffsetsBy(offsets, x, y, rowBytes, pixelBytes, [](__m128 v) { return R::ToIntNearest(v); });
  }
};

}  // namespace

// The SSE4.1 forms (floatblock_sse41.cpp); called only where CpuFeatures has
// CPU_FEATURE_SSE41. Their file is compiled
// for SSE4.1 by a target pragma: a target attribute on a declaration would
// make them versions of one function, not functions of their own.
void SetFloorSse41(FloatBlock& d, const FloatBlock& a);
void SetCeilSse41(FloatBlock& d, const FloatBlock& a);
void SetRoundSse41(FloatBlock& d, const FloatBlock& a);
void SetTruncSse41(FloatBlock& d, const FloatBlock& a);
void SetSplitFloorSse41(FloatBlock& d, const FloatBlock& a, FloatBlock& i);
void SetSplitPhaseSse41(FloatBlock& d, const FloatBlock& a, float n, float s, FloatBlock& base);
void SetMulRoundSse41(FloatBlock& d, const FloatBlock& a, const FloatBlock& b);
void SetMulRoundClampSse41(FloatBlock& d, float lo, const FloatBlock& a, const FloatBlock& b,
                           float hi);
void PixelOffsetsSse41(int64_t* offsets, const FloatBlock& x, const FloatBlock& y, int32_t rowBytes,
                       int32_t pixelBytes);
void PixelOffsetsRoundedSse41(int64_t* offsets, const FloatBlock& x, const FloatBlock& y,
                              int32_t rowBytes, int32_t pixelBytes);
