// FloatBlock: up to 64 float elements on which all of the plug-in's
// per-pixel arithmetic runs, 8 elements a step as two 4-wide vectors.
//
// Every operation walks the elements in groups of 8 from element 0 while the
// group's start is below the result's count, so the elements from count up
// to the next multiple of 8 are computed too and hold no meaning. A result's
// count is the smallest count among its block operands; forms with a scalar
// operand, and unary forms, keep the block operand's count. Operands may be
// the destination itself. Masks are blocks of 1.0 and 0.0.
//
// Rounding (floor, ceil, round to nearest even, trunc) and the pixel-offset
// multiplies use SSE4.1 where CpuFeatures has CPU_FEATURE_SSE41, SSE2
// conversions otherwise; the two agree for magnitudes below 2^31 but for the
// sign of a zero result.
#pragma once

#include <cstdint>

class FloatBlock {
 public:
  static constexpr int kCapacity = 64;

  FloatBlock() { Init(); }
  FloatBlock(const FloatBlock& a) { CopyFrom(a); }
  FloatBlock& operator=(const FloatBlock& a) {
    Assign(a);
    return *this;
  }

  // count = 64, the alignment worked out for this address. The elements start
  // at 0, so the lanes past count that every operation computes are defined.
  void Init();
  // Makes this block a's copy: count and elements, with its own alignment.
  void CopyFrom(const FloatBlock& a);
  // Copies a's count and elements into this block.
  void Assign(const FloatBlock& a);

  int Count() const { return count_; }
  // Element i, 0 <= i < 64; element 0 is 32-byte aligned.
  float* ElementAt(int i) { return storage_ + alignOffset_ + i; }
  const float* ElementAt(int i) const { return storage_ + alignOffset_ + i; }
  // count = min(total - start, 64), and 0 when start is past total.
  void SetCount(int total, int start);
  // Every element = s (all 64); count unchanged.
  void Fill(float s);
  // Element i = a + i × b; count unchanged.
  void Ramp(float a, float b);

  // This block op= b or s, in place.
  void AddEq(const FloatBlock& b);
  void AddSEq(float s);
  void SubEq(const FloatBlock& b);
  void SubSEq(float s);
  void MulEq(const FloatBlock& b);
  void MulSEq(float s);
  void DivEq(const FloatBlock& b);
  // Multiplies by 1/s, the reciprocal formed once in float.
  void DivSEq(float s);

 private:
  int32_t count_;
  // Float slots between the end of the two header words and the first
  // 32-byte aligned slot.
  int32_t alignOffset_;
  float storage_[72];
};

// ---- New blocks ------------------------------------------------------------
FloatBlock Add(const FloatBlock& a, const FloatBlock& b);
FloatBlock AddS(const FloatBlock& a, float s);
FloatBlock Sub(const FloatBlock& a, const FloatBlock& b);
FloatBlock SubS(const FloatBlock& a, float s);
FloatBlock Mul(const FloatBlock& a, const FloatBlock& b);
FloatBlock MulS(const FloatBlock& a, float s);
FloatBlock Div(const FloatBlock& a, const FloatBlock& b);
// a × (1/s), the reciprocal formed once in float.
FloatBlock DivS(const FloatBlock& a, float s);

// ---- Into a destination d ------------------------------------------------------
void SetAdd(FloatBlock& d, const FloatBlock& a, const FloatBlock& b);
void SetAddS(FloatBlock& d, const FloatBlock& a, float s);
void SetSub(FloatBlock& d, const FloatBlock& a, const FloatBlock& b);
void SetSubS(FloatBlock& d, const FloatBlock& a, float s);
void SetMul(FloatBlock& d, const FloatBlock& a, const FloatBlock& b);
void SetMulS(FloatBlock& d, const FloatBlock& a, float s);
void SetDiv(FloatBlock& d, const FloatBlock& a, const FloatBlock& b);
// a / s, divided element by element (unlike DivS).
void SetDivS(FloatBlock& d, const FloatBlock& a, float s);
// a / b, where a zero divisor gives a.
void SetSafeDiv(FloatBlock& d, const FloatBlock& a, const FloatBlock& b);
void SetMin(FloatBlock& d, const FloatBlock& a, const FloatBlock& b);
void SetMinS(FloatBlock& d, const FloatBlock& a, float s);
void SetMax(FloatBlock& d, const FloatBlock& a, const FloatBlock& b);
void SetMaxS(FloatBlock& d, const FloatBlock& a, float s);
void SetReciprocal(FloatBlock& d, const FloatBlock& a);
// The processor's approximate reciprocal, about 12 bits.
void SetApproxReciprocal(FloatBlock& d, const FloatBlock& a);
// 1 / a, where a zero (either sign) gives 1.
void SetSafeReciprocal(FloatBlock& d, const FloatBlock& a);
void SetSqrt(FloatBlock& d, const FloatBlock& a);
// The processor's approximate reciprocal square root.
void SetApproxRsqrt(FloatBlock& d, const FloatBlock& a);
// sqrt(a × a + b × b)
void SetHypot(FloatBlock& d, const FloatBlock& a, const FloatBlock& b);
// a × a + b × b
void SetSumSquares(FloatBlock& d, const FloatBlock& a, const FloatBlock& b);
void SetFloor(FloatBlock& d, const FloatBlock& a);
void SetCeil(FloatBlock& d, const FloatBlock& a);
// Nearest integer, ties to even.
void SetRound(FloatBlock& d, const FloatBlock& a);
// Integer part, toward zero.
void SetTrunc(FloatBlock& d, const FloatBlock& a);
// i = floor(a), d = a - floor(a).
void SetSplitFloor(FloatBlock& d, const FloatBlock& a, FloatBlock& i);
// base = floor(a) + s; d = floor((a - floor(a)) × n), kept within 0 to n - 1
// (a fraction that rounds up to 1.0 gives n - 1).
void SetSplitPhase(FloatBlock& d, const FloatBlock& a, float n, float s, FloatBlock& base);
// min(hi, max(lo, a)); a NaN gives lo.
void SetClamp(FloatBlock& d, float lo, const FloatBlock& a, float hi);
// min(hi, max(lo, a + s))
void SetAddClamp(FloatBlock& d, float lo, const FloatBlock& a, float s, float hi);
// t = a + s: d = min(hi, max(lo, t)), m = 1 where lo <= t <= hi.
void SetAddClampMask(FloatBlock& d, float lo, const FloatBlock& a, float s, float hi,
                     FloatBlock& m);
// min(hi, max(0, a × s))
void SetScaleClamp(FloatBlock& d, const FloatBlock& a, float s, float hi);
// Mask: 1 where lo <= a <= hi (never for a NaN).
void SetInRange(FloatBlock& d, float lo, const FloatBlock& a, float hi);
// Mask: 1 where lo <= a < hi.
void SetInRangeHalfOpen(FloatBlock& d, float lo, const FloatBlock& a, float hi);
// (b - a) × t + a
void SetLerp(FloatBlock& d, const FloatBlock& a, const FloatBlock& b, const FloatBlock& t);
// a × b + c
void SetMulAdd(FloatBlock& d, const FloatBlock& a, const FloatBlock& b, const FloatBlock& c);
// a × b + s
void SetMulAddS(FloatBlock& d, const FloatBlock& a, const FloatBlock& b, float s);
// s × a + b, in either argument order.
void SetSMulAdd(FloatBlock& d, float s, const FloatBlock& a, const FloatBlock& b);
void SetSMulAdd(FloatBlock& d, const FloatBlock& a, float s, const FloatBlock& b);
// a × s + t, in either argument order.
void SetScaleOffset(FloatBlock& d, const FloatBlock& a, float s, float t);
void SetScaleOffset(FloatBlock& d, float s, const FloatBlock& a, float t);
// s × a + t × b
void SetWeightedSum(FloatBlock& d, float s, const FloatBlock& a, float t, const FloatBlock& b);
// a × b - c
void SetMulSub(FloatBlock& d, const FloatBlock& a, const FloatBlock& b, const FloatBlock& c);
// s × a - b, in either argument order.
void SetSMulSub(FloatBlock& d, float s, const FloatBlock& a, const FloatBlock& b);
void SetSMulSub(FloatBlock& d, const FloatBlock& a, float s, const FloatBlock& b);
// a × b × c
void SetMul3(FloatBlock& d, const FloatBlock& a, const FloatBlock& b, const FloatBlock& c);
// s × a × b
void SetSMul2(FloatBlock& d, float s, const FloatBlock& a, const FloatBlock& b);
// min(hi, max(lo, a × b))
void SetMulClamp(FloatBlock& d, float lo, const FloatBlock& a, const FloatBlock& b, float hi);
// round(a × b), ties to even.
void SetMulRound(FloatBlock& d, const FloatBlock& a, const FloatBlock& b);
// min(hi, max(lo, round(a × b)))
void SetMulRoundClamp(FloatBlock& d, float lo, const FloatBlock& a, const FloatBlock& b, float hi);
// table[trunc(a)] for the first count(a) elements only: the caller keeps
// every index of those inside the table.
void SetLookup(FloatBlock& d, const float* table, const FloatBlock& a);

// ---- Pixel addressing ------------------------------------------------------------
// offsets[i] = trunc(y) × rowBytes + trunc(x) × pixelBytes for the first
// count(x) elements, in 64-bit arithmetic; offsets holds 64 entries.
void PixelOffsets(int64_t* offsets, const FloatBlock& x, const FloatBlock& y, int32_t rowBytes,
                  int32_t pixelBytes);
// The same with round (ties to even) in place of trunc.
void PixelOffsetsRounded(int64_t* offsets, const FloatBlock& x, const FloatBlock& y,
                         int32_t rowBytes, int32_t pixelBytes);
