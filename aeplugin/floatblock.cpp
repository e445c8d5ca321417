/*
 * Computes on blocks of floats, four lanes at a time. Most operations hand a small lane function
 * to a shared loop; Map2 and Map3 set the destination's count to the smallest input count and work
 * in whole groups of four, so lanes between the count and the end of its group are computed too
 * and hold nothing meaningful. They load a group before storing it, so a destination may also be
 * an input, as in AddEq and its relatives. Rounding operations choose their SSE4.1 or SSE2 form at
 * each call through HasSse41.
 */
#include "aeplugin/floatblock.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "aeplugin/cpufeatures.h"
#include "aeplugin/floatblock_pvt.h"

namespace {

// The SSE2 forms: through conversions to 32-bit integers, exact below 2^31.
struct Sse2Rounding {
  static __m128 Trunc(__m128 v) { return _mm_cvtepi32_ps(_mm_cvttps_epi32(v)); }
  // trunc - 1 where v < 0 and trunc != v.
  static __m128 Floor(__m128 v) {
    const __m128 t = Trunc(v);
    // A comparison yields all ones or all zeros per lane, so the ANDs with 1.0f leave exactly 1 or
    // 0: -1.25 truncates to -1 and becomes -2, while -2.0 stays.
    const __m128 fix = _mm_and_ps(
        _mm_and_ps(_mm_cmplt_ps(v, _mm_setzero_ps()), _mm_cmpneq_ps(t, v)), _mm_set1_ps(1.0f));
    return _mm_sub_ps(t, fix);
  }
  // trunc + 1 where v > 0 and trunc != v.
  static __m128 Ceil(__m128 v) {
    const __m128 t = Trunc(v);
    // Negative values need no step, since truncation already rounds them up: -1.25 gives -1, while
    // 1.25 gives 1 + 1 = 2.
    const __m128 fix = _mm_and_ps(
        _mm_and_ps(_mm_cmpgt_ps(v, _mm_setzero_ps()), _mm_cmpneq_ps(t, v)), _mm_set1_ps(1.0f));
    return _mm_add_ps(t, fix);
  }
  // The conversion rounds to nearest even (the default rounding mode).
  static __m128 Round(__m128 v) { return _mm_cvtepi32_ps(_mm_cvtps_epi32(v)); }
  static __m128i ToIntNearest(__m128 v) { return _mm_cvtps_epi32(v); }
  static void Offsets(int64_t* out, __m128i x, __m128i y, int32_t rowBytes, int32_t pixelBytes) {
    // _mm_store_si128 faults on an address that is not a multiple of 16.
    alignas(16) int32_t xi[4], yi[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(xi), x);
    _mm_store_si128(reinterpret_cast<__m128i*>(yi), y);
    for (int k = 0; k < 4; ++k) {
      // Widened before multiplying, as row 40000 at 60000 bytes a row is already past 2^31. With
      // 1024-byte rows and 16-byte pixels, x = 3 and y = 2 give 2048 + 48 = 2096.
      out[k] = int64_t(yi[k]) * rowBytes + int64_t(xi[k]) * pixelBytes;
    }
  }
};

using Sse2Loops = RoundingLoops<Sse2Rounding>;

inline int MinCount3(const FloatBlock& a, const FloatBlock& b, const FloatBlock& c) {
  const int n = MinCount(a, b);
  return n < c.Count() ? n : c.Count();
}

template <class Op>
inline void Map2(FloatBlock& d, const FloatBlock& a, const FloatBlock& b, Op op) {
  // Read before SetCount, because d may be a or b.
  const int n = MinCount(a, b);
  d.SetCount(n, 0);
  for (int j = 0; j < GroupEnd(n); j += 4) Store(d, j, op(Load(a, j), Load(b, j)));
}

template <class Op>
inline void Map3(FloatBlock& d, const FloatBlock& a, const FloatBlock& b, const FloatBlock& c,
                 Op op) {
  const int n = MinCount3(a, b, c);
  d.SetCount(n, 0);
  for (int j = 0; j < GroupEnd(n); j += 4) {
    Store(d, j, op(Load(a, j), Load(b, j), Load(c, j)));
  }
}

// The upper bound is applied last, so it wins if lo exceeds hi.
inline __m128 Clamp(__m128 v, __m128 lo, __m128 hi) {
  // v first: where v is NaN, max answers its second operand, lo.
  return _mm_min_ps(_mm_max_ps(v, lo), hi);
}

inline __m128 InRange(__m128 v, __m128 lo, __m128 hi) {
  return _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(v, lo), _mm_cmple_ps(v, hi)), _mm_set1_ps(1.0f));
}

// 1 where v is zero (either sign), else 0.
inline __m128 ZeroAsOne(__m128 v) {
  // Added to a divisor, this turns 0 into 1 and leaves other values unchanged.
  return _mm_and_ps(_mm_cmpeq_ps(v, _mm_setzero_ps()), _mm_set1_ps(1.0f));
}

}  // namespace

// ---- Construction and access --------------------------------------------------

void FloatBlock::Init() {
  // A new block counts as full until SetCount or an operation narrows it.
  count_ = kCapacity;
  const uintptr_t first = reinterpret_cast<uintptr_t>(storage_);
  // The number of floats to skip to reach a 32-byte boundary: an address 20 bytes past one needs
  // 12 more, so 3 floats. The outer mask turns 32 into 0 for an address already aligned. The skip
  // can reach 7 floats, which storage_ has to hold beyond kCapacity.
  alignOffset_ = int32_t(((32 - (first & 31)) & 31) / sizeof(float));
  std::memset(storage_, 0, sizeof storage_);
}

void FloatBlock::CopyFrom(const FloatBlock& a) {
  // alignOffset_ depends on the block's own address and cannot be copied, so Init works it out
  // before Assign copies the elements.
  Init();
  Assign(a);
}

void FloatBlock::Assign(const FloatBlock& a) {
  // memcpy must not be given overlapping ranges.
  if (&a == this) return;
  count_ = a.count_;
  // Goes through ElementAt on both sides, since the two blocks may skip different numbers of
  // floats. Elements past the count are copied too.
  std::memcpy(ElementAt(0), a.ElementAt(0), kCapacity * sizeof(float));
}

void FloatBlock::SetCount(int total, int start) {
  // total is the length of a whole run and start the index where this block begins: with a
  // capacity of 64, a run of 100 gives 64 at start 0, 36 at start 64 and 0 at start 128.
  const int n = total - start;
  count_ = n < 0 ? 0 : (n > kCapacity ? kCapacity : n);
}

// Writes the full capacity whatever the count, and leaves the count as it is.
void FloatBlock::Fill(float s) {
  const __m128 v = _mm_set1_ps(s);
  for (int j = 0; j < kCapacity; j += 4) Store(*this, j, v);
}

void FloatBlock::Ramp(float a, float b) {
  // Each element is worked out from its index, so rounding errors do not add up along the block: a
  // = 10 and b = 0.5 give 10, 10.5, 11.
  for (int i = 0; i < GroupEnd(count_); ++i) *ElementAt(i) = a + float(i) * b;
}

void FloatBlock::AddEq(const FloatBlock& b) { SetAdd(*this, *this, b); }
void FloatBlock::AddSEq(float s) { SetAddS(*this, *this, s); }
void FloatBlock::SubEq(const FloatBlock& b) { SetSub(*this, *this, b); }
void FloatBlock::SubSEq(float s) { SetSubS(*this, *this, s); }
void FloatBlock::MulEq(const FloatBlock& b) { SetMul(*this, *this, b); }
void FloatBlock::MulSEq(float s) { SetMulS(*this, *this, s); }
void FloatBlock::DivEq(const FloatBlock& b) { SetDiv(*this, *this, b); }
// Multiplies by the reciprocal, which can differ from a true division in the last bit. For s = 0
// the factor is infinite, and zero elements become NaN.
void FloatBlock::DivSEq(float s) { SetMulS(*this, *this, 1.0f / s); }

// ---- New blocks --------------------------------------------------------------

FloatBlock Add(const FloatBlock& a, const FloatBlock& b) {
  FloatBlock d;
  SetAdd(d, a, b);
  return d;
}
FloatBlock AddS(const FloatBlock& a, float s) {
  FloatBlock d;
  SetAddS(d, a, s);
  return d;
}
FloatBlock Sub(const FloatBlock& a, const FloatBlock& b) {
  FloatBlock d;
  SetSub(d, a, b);
  return d;
}
FloatBlock SubS(const FloatBlock& a, float s) {
  FloatBlock d;
  SetSubS(d, a, s);
  return d;
}
FloatBlock Mul(const FloatBlock& a, const FloatBlock& b) {
  FloatBlock d;
  SetMul(d, a, b);
  return d;
}
FloatBlock MulS(const FloatBlock& a, float s) {
  FloatBlock d;
  SetMulS(d, a, s);
  return d;
}
FloatBlock Div(const FloatBlock& a, const FloatBlock& b) {
  FloatBlock d;
  SetDiv(d, a, b);
  return d;
}
FloatBlock DivS(const FloatBlock& a, float s) {
  FloatBlock d;
  SetMulS(d, a, 1.0f / s);
  return d;
}

// ---- Arithmetic into a destination ---------------------------------------------

void SetAdd(FloatBlock& d, const FloatBlock& a, const FloatBlock& b) {
  Map2(d, a, b, [](__m128 x, __m128 y) { return _mm_add_ps(x, y); });
}
void SetAddS(FloatBlock& d, const FloatBlock& a, float s) {
  const __m128 vs = _mm_set1_ps(s);
  Map1(d, a, [vs](__m128 v) { return _mm_add_ps(v, vs); });
}
void SetSub(FloatBlock& d, const FloatBlock& a, const FloatBlock& b) {
  Map2(d, a, b, [](__m128 x, __m128 y) { return _mm_sub_ps(x, y); });
}
void SetSubS(FloatBlock& d, const FloatBlock& a, float s) {
  const __m128 vs = _mm_set1_ps(s);
  Map1(d, a, [vs](__m128 v) { return _mm_sub_ps(v, vs); });
}
void SetMul(FloatBlock& d, const FloatBlock& a, const FloatBlock& b) {
  Map2(d, a, b, [](__m128 x, __m128 y) { return _mm_mul_ps(x, y); });
}
void SetMulS(FloatBlock& d, const FloatBlock& a, float s) {
  const __m128 vs = _mm_set1_ps(s);
  Map1(d, a, [vs](__m128 v) { return _mm_mul_ps(v, vs); });
}
void SetDiv(FloatBlock& d, const FloatBlock& a, const FloatBlock& b) {
  Map2(d, a, b, [](__m128 x, __m128 y) { return _mm_div_ps(x, y); });
}
// Unlike DivS and DivSEq, this divides each element, so the result is correctly rounded.
void SetDivS(FloatBlock& d, const FloatBlock& a, float s) {
  const __m128 vs = _mm_set1_ps(s);
  Map1(d, a, [vs](__m128 v) { return _mm_div_ps(v, vs); });
}
// A zero divisor counts as 1, so 7 / 0 gives 7.
void SetSafeDiv(FloatBlock& d, const FloatBlock& a, const FloatBlock& b) {
  Map2(d, a, b, [](__m128 x, __m128 y) { return _mm_div_ps(x, _mm_add_ps(y, ZeroAsOne(y))); });
}
// When either operand is NaN the SSE minimum answers the second, so a NaN in a yields b, but a NaN
// in b stays.
void SetMin(FloatBlock& d, const FloatBlock& a, const FloatBlock& b) {
  Map2(d, a, b, [](__m128 x, __m128 y) { return _mm_min_ps(x, y); });
}
void SetMinS(FloatBlock& d, const FloatBlock& a, float s) {
  const __m128 vs = _mm_set1_ps(s);
  Map1(d, a, [vs](__m128 v) { return _mm_min_ps(v, vs); });
}
void SetMax(FloatBlock& d, const FloatBlock& a, const FloatBlock& b) {
  Map2(d, a, b, [](__m128 x, __m128 y) { return _mm_max_ps(x, y); });
}
void SetMaxS(FloatBlock& d, const FloatBlock& a, float s) {
  const __m128 vs = _mm_set1_ps(s);
  Map1(d, a, [vs](__m128 v) { return _mm_max_ps(v, vs); });
}
void SetReciprocal(FloatBlock& d, const FloatBlock& a) {
  Map1(d, a, [](__m128 v) { return _mm_div_ps(_mm_set1_ps(1.0f), v); });
}
// The processor's estimate, good to about 12 bits; its exact bits can differ between processor
// models.
void SetApproxReciprocal(FloatBlock& d, const FloatBlock& a) {
  Map1(d, a, [](__m128 v) { return _mm_rcp_ps(v); });
}
// 0 gives 1 instead of infinity, which SampleKernel needs for an element whose weights sum to 0.
void SetSafeReciprocal(FloatBlock& d, const FloatBlock& a) {
  Map1(d, a, [](__m128 v) { return _mm_div_ps(_mm_set1_ps(1.0f), _mm_add_ps(v, ZeroAsOne(v))); });
}
void SetSqrt(FloatBlock& d, const FloatBlock& a) {
  Map1(d, a, [](__m128 v) { return _mm_sqrt_ps(v); });
}
void SetApproxRsqrt(FloatBlock& d, const FloatBlock& a) {
  Map1(d, a, [](__m128 v) { return _mm_rsqrt_ps(v); });
}
void SetHypot(FloatBlock& d, const FloatBlock& a, const FloatBlock& b) {
  Map2(d, a, b, [](__m128 x, __m128 y) {
    return _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)));
  });
}
void SetSumSquares(FloatBlock& d, const FloatBlock& a, const FloatBlock& b) {
  Map2(d, a, b, [](__m128 x, __m128 y) { return _mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)); });
}

// ---- Rounding: SSE4.1 where the processor has it -------------------------------

void SetFloor(FloatBlock& d, const FloatBlock& a) {
  if (HasSse41()) return SetFloorSse41(d, a);
  Sse2Loops::Floor(d, a);
}
void SetCeil(FloatBlock& d, const FloatBlock& a) {
  if (HasSse41()) return SetCeilSse41(d, a);
  Sse2Loops::Ceil(d, a);
}
void SetRound(FloatBlock& d, const FloatBlock& a) {
  if (HasSse41()) return SetRoundSse41(d, a);
  Sse2Loops::Round(d, a);
}
void SetTrunc(FloatBlock& d, const FloatBlock& a) {
  if (HasSse41()) return SetTruncSse41(d, a);
  Sse2Loops::Trunc(d, a);
}
void SetSplitFloor(FloatBlock& d, const FloatBlock& a, FloatBlock& i) {
  if (HasSse41()) return SetSplitFloorSse41(d, a, i);
  Sse2Loops::SplitFloor(d, a, i);
}
void SetSplitPhase(FloatBlock& d, const FloatBlock& a, float n, float s, FloatBlock& base) {
  if (HasSse41()) return SetSplitPhaseSse41(d, a, n, s, base);
  Sse2Loops::SplitPhase(d, a, n, s, base);
}
void SetMulRound(FloatBlock& d, const FloatBlock& a, const FloatBlock& b) {
  if (HasSse41()) return SetMulRoundSse41(d, a, b);
  Sse2Loops::MulRound(d, a, b);
}
void SetMulRoundClamp(FloatBlock& d, float lo, const FloatBlock& a, const FloatBlock& b, float hi) {
  if (HasSse41()) return SetMulRoundClampSse41(d, lo, a, b, hi);
  Sse2Loops::MulRoundClamp(d, lo, a, b, hi);
}
void PixelOffsets(int64_t* offsets, const FloatBlock& x, const FloatBlock& y, int32_t rowBytes,
                  int32_t pixelBytes) {
  if (HasSse41()) return PixelOffsetsSse41(offsets, x, y, rowBytes, pixelBytes);
  Sse2Loops::PixelOffsets(offsets, x, y, rowBytes, pixelBytes);
}
void PixelOffsetsRounded(int64_t* offsets, const FloatBlock& x, const FloatBlock& y,
                         int32_t rowBytes, int32_t pixelBytes) {
  if (HasSse41()) return PixelOffsetsRoundedSse41(offsets, x, y, rowBytes, pixelBytes);
  Sse2Loops::PixelOffsetsRounded(offsets, x, y, rowBytes, pixelBytes);
}

// ---- Ranges, clamps and combinations ---------------------------------------------

void SetClamp(FloatBlock& d, float lo, const FloatBlock& a, float hi) {
  const __m128 vlo = _mm_set1_ps(lo), vhi = _mm_set1_ps(hi);
  Map1(d, a, [=](__m128 v) { return Clamp(v, vlo, vhi); });
}
// Clamps after the addition: 99 + 1 with hi = 99 gives 99, which lets SampleBilinear reuse the
// last column.
void SetAddClamp(FloatBlock& d, float lo, const FloatBlock& a, float s, float hi) {
  const __m128 vlo = _mm_set1_ps(lo), vhi = _mm_set1_ps(hi), vs = _mm_set1_ps(s);
  Map1(d, a, [=](__m128 v) { return Clamp(_mm_add_ps(v, vs), vlo, vhi); });
}
void SetAddClampMask(FloatBlock& d, float lo, const FloatBlock& a, float s, float hi,
                     FloatBlock& m) {
  const int n = a.Count();
  d.SetCount(n, 0);
  m.SetCount(n, 0);
  const __m128 vlo = _mm_set1_ps(lo), vhi = _mm_set1_ps(hi), vs = _mm_set1_ps(s);
  for (int j = 0; j < GroupEnd(n); j += 4) {
    // The mask has to come from the sum before the clamp: 98 + 3 with hi = 99 stores 99 and mask
    // 0. Holding the sum in t also lets d or m be the same block as a.
    const __m128 t = _mm_add_ps(Load(a, j), vs);
    Store(d, j, Clamp(t, vlo, vhi));
    Store(m, j, InRange(t, vlo, vhi));
  }
}
void SetScaleClamp(FloatBlock& d, const FloatBlock& a, float s, float hi) {
  const __m128 vs = _mm_set1_ps(s), vhi = _mm_set1_ps(hi);
  Map1(d, a, [=](__m128 v) { return Clamp(_mm_mul_ps(v, vs), _mm_setzero_ps(), vhi); });
}
void SetInRange(FloatBlock& d, float lo, const FloatBlock& a, float hi) {
  const __m128 vlo = _mm_set1_ps(lo), vhi = _mm_set1_ps(hi);
  Map1(d, a, [=](__m128 v) { return InRange(v, vlo, vhi); });
}
// hi itself is outside, so ranges that share a bound never both claim a value.
void SetInRangeHalfOpen(FloatBlock& d, float lo, const FloatBlock& a, float hi) {
  const __m128 vlo = _mm_set1_ps(lo), vhi = _mm_set1_ps(hi);
  Map1(d, a, [=](__m128 v) {
    return _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(v, vlo), _mm_cmplt_ps(v, vhi)), _mm_set1_ps(1.0f));
  });
}
// For finite inputs t = 0 returns a exactly, while t = 1 can miss b by a rounding error, because b
// - a is rounded first. 10 and 20 at 0.25 give 12.5.
void SetLerp(FloatBlock& d, const FloatBlock& a, const FloatBlock& b, const FloatBlock& t) {
  Map3(d, a, b, t,
       [](__m128 x, __m128 y, __m128 w) { return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(y, x), w), x); });
}
// d may be c, which is how SampleKernel accumulates: c is loaded before d is stored.
void SetMulAdd(FloatBlock& d, const FloatBlock& a, const FloatBlock& b, const FloatBlock& c) {
  Map3(d, a, b, c, [](__m128 x, __m128 y, __m128 z) { return _mm_add_ps(_mm_mul_ps(x, y), z); });
}
void SetMulAddS(FloatBlock& d, const FloatBlock& a, const FloatBlock& b, float s) {
  const __m128 vs = _mm_set1_ps(s);
  Map2(d, a, b, [vs](__m128 x, __m128 y) { return _mm_add_ps(_mm_mul_ps(x, y), vs); });
}
void SetSMulAdd(FloatBlock& d, float s, const FloatBlock& a, const FloatBlock& b) {
  const __m128 vs = _mm_set1_ps(s);
  Map2(d, a, b, [vs](__m128 x, __m128 y) { return _mm_add_ps(_mm_mul_ps(vs, x), y); });
}
void SetSMulAdd(FloatBlock& d, const FloatBlock& a, float s, const FloatBlock& b) {
  SetSMulAdd(d, s, a, b);
}
void SetScaleOffset(FloatBlock& d, const FloatBlock& a, float s, float t) {
  const __m128 vs = _mm_set1_ps(s), vt = _mm_set1_ps(t);
  Map1(d, a, [=](__m128 v) { return _mm_add_ps(_mm_mul_ps(v, vs), vt); });
}
void SetScaleOffset(FloatBlock& d, float s, const FloatBlock& a, float t) {
  SetScaleOffset(d, a, s, t);
}
void SetWeightedSum(FloatBlock& d, float s, const FloatBlock& a, float t, const FloatBlock& b) {
  const __m128 vs = _mm_set1_ps(s), vt = _mm_set1_ps(t);
  Map2(d, a, b,
       [=](__m128 x, __m128 y) { return _mm_add_ps(_mm_mul_ps(vs, x), _mm_mul_ps(vt, y)); });
}
void SetMulSub(FloatBlock& d, const FloatBlock& a, const FloatBlock& b, const FloatBlock& c) {
  Map3(d, a, b, c, [](__m128 x, __m128 y, __m128 z) { return _mm_sub_ps(_mm_mul_ps(x, y), z); });
}
void SetSMulSub(FloatBlock& d, float s, const FloatBlock& a, const FloatBlock& b) {
  const __m128 vs = _mm_set1_ps(s);
  Map2(d, a, b, [vs](__m128 x, __m128 y) { return _mm_sub_ps(_mm_mul_ps(vs, x), y); });
}
void SetSMulSub(FloatBlock& d, const FloatBlock& a, float s, const FloatBlock& b) {
  SetSMulSub(d, s, a, b);
}
void SetMul3(FloatBlock& d, const FloatBlock& a, const FloatBlock& b, const FloatBlock& c) {
  Map3(d, a, b, c, [](__m128 x, __m128 y, __m128 z) { return _mm_mul_ps(_mm_mul_ps(x, y), z); });
}
void SetSMul2(FloatBlock& d, float s, const FloatBlock& a, const FloatBlock& b) {
  const __m128 vs = _mm_set1_ps(s);
  Map2(d, a, b, [vs](__m128 x, __m128 y) { return _mm_mul_ps(_mm_mul_ps(vs, x), y); });
}
// The clamp sees the product, so a NaN product, such as 0 times infinity, gives lo.
void SetMulClamp(FloatBlock& d, float lo, const FloatBlock& a, const FloatBlock& b, float hi) {
  const __m128 vlo = _mm_set1_ps(lo), vhi = _mm_set1_ps(hi);
  Map2(d, a, b, [=](__m128 x, __m128 y) { return Clamp(_mm_mul_ps(x, y), vlo, vhi); });
}

// The caller has to keep every index inside the table; a fraction is cut off, so 5.9 reads entry
// 5. Each index is read before its slot is written, so d may be a.
void SetLookup(FloatBlock& d, const float* table, const FloatBlock& a) {
  const int n = a.Count();
  d.SetCount(n, 0);
  // Exactly count elements: the lanes past it hold no index of the table.
  for (int i = 0; i < n; ++i) *d.ElementAt(i) = table[int32_t(*a.ElementAt(i))];
}
