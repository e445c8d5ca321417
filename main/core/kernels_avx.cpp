// The AVX kernels. Only these functions carry the AVX target, so the rest of
// the program stays plain x86-64. Remainders that do not fill a vector step
// run the same per-element operations as the plain twins in kernels.cpp.
#include "core/kernels.h"
#include "core/kernels_pvt.h"

#include <immintrin.h>

#include <cmath>
#include <cstring>

// The target adds avx without fma, so a product and its sum cannot be merged into one instruction
// with a single rounding. Adding fma here would allow that merge and could break the bit-for-bit
// match with the plain twins.
#define QM_AVX __attribute__((target("avx")))
// The 16-bit kernels need only 128-bit integer steps (AVX has no 256-bit
// integer arithmetic); the SSE4.1 packs and clamps come with the AVX target.

namespace {

// Needs n of at least 1: with n = 0 an index of 0 or more would come back as −1. Both callers
// return early when n <= 0.
QM_AVX inline int ClampIndex(int j, int n) { return j < 0 ? 0 : (j >= n ? n - 1 : j); }

// (p0 + p1) + (p2 + p3), the order the plain twin uses.
QM_AVX inline __m128 Dot4(__m128 a, __m128 b) {
  __m128 p = _mm_mul_ps(a, b);
  // The first horizontal add gives (p0+p1, p2+p3) twice and the second puts the total in all four
  // lanes: products 1, 2, 3, 4 become 3, 7, 3, 7 and then 10 throughout. Normalise4 relies on that
  // copy in every lane to scale a whole vector.
  p = _mm_hadd_ps(p, p);
  return _mm_hadd_ps(p, p);
}

QM_AVX inline __m128 Normalise4(__m128 v) {
  __m128 len2 = Dot4(v, v);
  // The reciprocal square root of 0 is infinity, and 0 times infinity is NaN, so a zero vector has
  // to leave before the multiply.
  if (_mm_cvtss_f32(len2) == 0.0f) return v;
  return _mm_mul_ps(v, _mm_rsqrt_ps(len2));
}

}  // namespace

QM_AVX void VecAddD(double* dst, const double* src, int n) {
  int i = 0;
  // The bound is tested as i + 4 <= n, so a count of 0 or less skips both loops. With n = 10, two
  // steps handle 8 values and the scalar loop the last 2.
  for (; i + 4 <= n; i += 4)
    _mm256_storeu_pd(dst + i, _mm256_add_pd(_mm256_loadu_pd(dst + i), _mm256_loadu_pd(src + i)));
  for (; i < n; i++) dst[i] += src[i];
}

QM_AVX void VecRotatePairs(double* x, double* y, int n, double c, double s) {
  const __m256d vc = _mm256_set1_pd(c), vs = _mm256_set1_pd(s);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    // Both old vectors are loaded before either store, because the new y needs the old x. For x =
    // 1, y = 0, c = 0, s = 1 the pair becomes (0, −1); using the new x would give y = 0.
    __m256d x0 = _mm256_loadu_pd(x + i), y0 = _mm256_loadu_pd(y + i);
    _mm256_storeu_pd(x + i, _mm256_add_pd(_mm256_mul_pd(vc, x0), _mm256_mul_pd(vs, y0)));
    _mm256_storeu_pd(y + i, _mm256_sub_pd(_mm256_mul_pd(vc, y0), _mm256_mul_pd(vs, x0)));
  }
  for (; i < n; i++) {
    double x0 = x[i], y0 = y[i];
    x[i] = c * x0 + s * y0;
    y[i] = c * y0 - s * x0;
  }
}

QM_AVX void VecAddScaled(float* dst, const float* src, int n, float s) {
  const __m256 vs = _mm256_set1_ps(s);
  int i = 0;
  for (; i + 8 <= n; i += 8)
    _mm256_storeu_ps(dst + i, _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(src + i), vs),
                                            _mm256_loadu_ps(dst + i)));
  for (; i < n; i++) dst[i] = src[i] * s + dst[i];
}

QM_AVX void VecAddScaledSum(float* dst, const float* a, const float* b, int n, float s) {
  const __m256 vs = _mm256_set1_ps(s);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256 sum = _mm256_add_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i));
    // The aligned load and store fault when dst is off a 32-byte boundary, while a and b may start
    // anywhere. The loop begins at dst itself and has no lead-in steps to reach alignment.
    _mm256_store_ps(dst + i, _mm256_add_ps(_mm256_mul_ps(sum, vs), _mm256_load_ps(dst + i)));
  }
  for (; i < n; i++) dst[i] = (a[i] + b[i]) * s + dst[i];
}

QM_AVX void VecSetScaledSum(float* dst, const float* a, const float* b, int n, float s) {
  const __m256 vs = _mm256_set1_ps(s);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256 sum = _mm256_add_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i));
    _mm256_store_ps(dst + i, _mm256_mul_ps(sum, vs));
  }
  for (; i < n; i++) dst[i] = (a[i] + b[i]) * s;
}

QM_AVX void FloatRowDiff(float* dst, const float* src, int n) {
  const __m256 half = _mm256_set1_ps(0.5f);
  int i = 0;
  // The difference is rounded before the half is added, in the vector step as in the scalar tail.
  // Regrouping it as dst + (0.5 − src) could change the last bit.
  for (; i + 8 <= n; i += 8)
    _mm256_storeu_ps(dst + i,
                     _mm256_add_ps(_mm256_sub_ps(_mm256_loadu_ps(dst + i), _mm256_loadu_ps(src + i)), half));
  for (; i < n; i++) dst[i] = (dst[i] - src[i]) + 0.5f;
}

QM_AVX void FloatRowBlend(float* dst, const float* src, int n, int shift, float w) {
  if (n <= 0) return;
  // Pixels [lo, hi) read src[i − shift] unclamped: one contiguous stretch.
  long lo = shift > 0 ? shift : 0;
  // With n = 5 and shift = 2, lo is 2 and hi is 5: pixels 0 and 1 read src[0], and pixels 2 to 4
  // read src[0] to src[2]. With shift = −2, lo is 0 and hi is 3, and pixels 3 and 4 both read
  // src[4].
  long hi = shift < 0 ? long(n) + shift : n;
  // A shift as large as the row leaves no unclamped stretch. For n = 5, shift = 7 cuts lo to 5 and
  // the first edge loop does the whole row; shift = −7 makes hi −2, which is raised to 0, and the
  // last edge loop does it.
  if (lo > n) lo = n;
  if (hi < lo) hi = lo;
  const __m256 vw = _mm256_set1_ps(w);
  for (long i = 0; i < lo; i++)
    for (int c = 0; c < 3; c++) dst[3 * i + c] += w * src[3 * ClampIndex(int(i - shift), n) + c];
  float* d = dst + 3 * lo;
  const float* s = src + 3 * (lo - shift);
  // From here the unit is floats, not pixels. An 8-float step cuts through the middle of a pixel,
  // which is harmless because all channels get the same operation.
  long count = 3 * (hi - lo), k = 0;
  for (; k + 8 <= count; k += 8)
    _mm256_storeu_ps(d + k, _mm256_add_ps(_mm256_loadu_ps(d + k), _mm256_mul_ps(vw, _mm256_loadu_ps(s + k))));
  for (; k < count; k++) d[k] += w * s[k];
  for (long i = hi; i < n; i++)
    for (int c = 0; c < 3; c++) dst[3 * i + c] += w * src[3 * ClampIndex(int(i - shift), n) + c];
}

namespace {

// R, G, B and a spare lane of double sums, one tap a step; each tap read as
// (R, G, B, 0) without reading past it.
template <bool kFloatProducts>
QM_AVX inline void TapSum(const float* taps, int stride, const float* w, int n, double out[3]) {
  __m256d sum = _mm256_setzero_pd();
  for (int j = 0; j < n; j++) {
    // stride counts floats from one tap row to the next. It is widened before the multiply so that
    // the offset is not computed in int.
    const float* p = taps + size_t(stride) * j;
    for (int i = 0; i < n; i++, p += 3) {
      const __m128 rg = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p)));
      const __m128 rgb = _mm_movelh_ps(rg, _mm_load_ss(p + 2));
      const float f = w[n * j + i];
      // The float variant rounds each product to float and then widens it. The other widens both
      // factors first, and a product of two floats fits a double exactly, so there only the
      // additions round.
      const __m256d term = kFloatProducts ? _mm256_cvtps_pd(_mm_mul_ps(_mm_set1_ps(f), rgb))
                                          : _mm256_mul_pd(_mm256_set1_pd(f), _mm256_cvtps_pd(rgb));
      // Taps are added one at a time in row order. Splitting them over several running sums would
      // be faster but would round differently from the plain twin.
      sum = _mm256_add_pd(sum, term);
    }
  }
  alignas(32) double lanes[4];
  _mm256_store_pd(lanes, sum);
  out[0] = lanes[0], out[1] = lanes[1], out[2] = lanes[2];
}

}  // namespace

QM_AVX void TapSumRGB(const float* taps, int stride, const float* w, int n, double out[3]) {
  TapSum<false>(taps, stride, w, n, out);
}

QM_AVX void TapSumRGBFloatProducts(const float* taps, int stride, const float* w, int n, double out[3]) {
  TapSum<true>(taps, stride, w, n, out);
}

QM_AVX void ScaleRow16(uint16_t* dst, uint16_t w, const uint16_t* src, int n) {
  const __m128i vw = _mm_set1_epi16(static_cast<short>(w));
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    // This keeps the upper 16 bits of each unsigned 32-bit product, so w acts as a fraction of
    // 65536: w = 32768 turns a sample of 1000 into 500.
    __m128i p = _mm_mulhi_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), vw);
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_add_epi16(d, p));
  }
  // w is widened to unsigned 32 bits first, because two 16-bit values would otherwise be promoted
  // to int, and 65535 · 65535 overflows it.
  for (; i < n; i++) dst[i] = static_cast<uint16_t>(dst[i] + ((uint32_t(w) * src[i]) >> 16));
}

QM_AVX void ScaleRow16s(int16_t* dst, int16_t w, const int16_t* src, int n) {
  const __m128i vw = _mm_set1_epi16(w);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i p = _mm_mulhi_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), vw);
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_add_epi16(d, p));
  }
  for (; i < n; i++) {
    // The shift rounds towards minus infinity, as the vector high multiply does: w = 1 and src =
    // −1 give the product −1, whose high half is −1, not 0.
    int32_t hi = (int32_t(w) * src[i]) >> 16;
    dst[i] = static_cast<int16_t>(uint16_t(dst[i]) + uint16_t(hi));
  }
}

QM_AVX void ScaleAdd16(uint16_t* dst, uint16_t w, const uint16_t* src, int n, int shift) {
  if (n <= 0) return;
  // The row is split as in FloatRowBlend: clamped pixels before lo, one contiguous stretch up to
  // hi, then clamped pixels again. The edge lambda handles one clamped pixel of four channels.
  long lo = shift > 0 ? shift : 0;
  long hi = shift < 0 ? long(n) + shift : n;
  if (lo > n) lo = n;
  if (hi < lo) hi = lo;
  auto edge = [&](long i) {
    const uint16_t* p = src + 4 * ClampIndex(int(i - shift), n);
    for (int c = 0; c < 4; c++)
      dst[4 * i + c] = static_cast<uint16_t>(dst[4 * i + c] + ((uint32_t(w) * p[c]) >> 16));
  };
  for (long i = 0; i < lo; i++) edge(i);
  uint16_t* d = dst + 4 * lo;
  const uint16_t* s = src + 4 * (lo - shift);
  // Counted in 16-bit samples, so a vector step covers two whole pixels and the scalar tail has
  // either nothing or exactly one pixel left.
  long count = 4 * (hi - lo), k = 0;
  const __m128i vw = _mm_set1_epi16(static_cast<short>(w));
  for (; k + 8 <= count; k += 8) {
    __m128i p = _mm_mulhi_epu16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k)), vw);
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + k));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + k), _mm_add_epi16(v, p));
  }
  for (; k < count; k++) d[k] = static_cast<uint16_t>(d[k] + ((uint32_t(w) * s[k]) >> 16));
  for (long i = hi; i < n; i++) edge(i);
}

QM_AVX void LumaRow16(const uint16_t* pixels, uint16_t* out, int n) {
  const __m128i low16 = _mm_set1_epi32(0xFFFF);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    // Two pixels per load; in 32-bit lanes the low halves are c0, c2 and the
    // high halves c1, c3 of each pixel.
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4 * i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 4 * i + 8));
    // Masking leaves c0 and c2 in neighbouring lanes, so the horizontal add yields c0 + c2 for the
    // four pixels in order.
    __m128i outer = _mm_hadd_epi32(_mm_and_si128(a, low16), _mm_and_si128(b, low16));
    // After the shift the lanes hold c1, c3, c1, c3; picking lanes 0 and 2 keeps the two c1 values
    // and drops channel 3.
    __m128i ma = _mm_shuffle_epi32(_mm_srli_epi32(a, 16), _MM_SHUFFLE(2, 0, 2, 0));
    __m128i mb = _mm_shuffle_epi32(_mm_srli_epi32(b, 16), _MM_SHUFFLE(2, 0, 2, 0));
    __m128i middle = _mm_unpacklo_epi64(ma, mb);
    // The largest sum is 4 · 65535, which fits a 32-bit lane, and after the shift it is at most
    // 65535, so the pack that follows never clamps. Channels 100, 200, 300 give 800 >> 2 = 200.
    __m128i sum = _mm_srli_epi32(_mm_add_epi32(outer, _mm_add_epi32(middle, middle)), 2);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi32(sum, sum));
  }
  for (; i < n; i++) {
    const uint16_t* p = pixels + 4 * i;
    out[i] = static_cast<uint16_t>((uint32_t(p[0]) + 2 * uint32_t(p[1]) + p[2]) >> 2);
  }
}

QM_AVX double RelaxRow(const float* up, const float* cur, const float* down, int n, const float* target,
                       float* out, double a, double b) {
  // k is worked out in double and rounded to float once. With a = 1 and b = 1 it is 0.2; a value
  // of 2 whose four neighbours sum to 4 and whose target is 1 then gives h = 0.2 · (4 + 1) = 1 and
  // moves to 1.
  const float k = static_cast<float>(b / (4 * a + 1));
  const __m256 vk = _mm256_set1_ps(k), va = _mm256_set1_ps(static_cast<float>(a));
  const __m256 four = _mm256_set1_ps(4.0f);
  const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
  const int padded = (n + 7) & ~7;
  __m256 largest = _mm256_setzero_ps();
  float partialLargest = 0.0f;
  // Each block's result is stored only after the next block has loaded its
  // inputs, so a pass in place (out = cur or out = up) reads old values only.
  __m256 pending = _mm256_setzero_ps();
  for (int i = 0; i < padded; i += 8) {
    __m256 c = _mm256_load_ps(cur + i);
    __m256 left = _mm256_loadu_ps(cur + i - 3);
    __m256 right = _mm256_loadu_ps(cur + i + 3);
    __m256 vu = _mm256_load_ps(up + i);
    __m256 vd = _mm256_loadu_ps(down + i);
    __m256 vt = _mm256_loadu_ps(target + i);
    // The load from cur + i − 3 reaches three floats into the previous block. Storing that block
    // any earlier would, with out equal to cur, feed its new values into this one.
    if (i > 0) _mm256_store_ps(out + i - 8, pending);
    __m256 sides = _mm256_add_ps(_mm256_add_ps(vu, vd), _mm256_add_ps(left, right));
    __m256 inner = _mm256_mul_ps(va, _mm256_sub_ps(_mm256_mul_ps(four, c), sides));
    __m256 h = _mm256_mul_ps(vk, _mm256_add_ps(inner, _mm256_sub_ps(c, vt)));
    pending = _mm256_sub_ps(c, h);
    __m256 absH = _mm256_and_ps(h, absMask);
    // Lanes at or past n come from padding and must not affect the returned maximum. For n = 13
    // the second block counts only its first 5 lanes.
    if (i + 8 <= n) {
      largest = _mm256_max_ps(absH, largest);  // a NaN lane keeps the running value
    } else {
      float lanes[8];
      _mm256_storeu_ps(lanes, absH);
      for (int j = 0; i + j < n; j++)
        if (lanes[j] > partialLargest) partialLargest = lanes[j];
    }
  }
  if (padded > 0) _mm256_store_ps(out + padded - 8, pending);
  float lanes[8];
  _mm256_storeu_ps(lanes, largest);
  float best = partialLargest;
  for (float v : lanes)
    if (v > best) best = v;
  // This has to follow the final store: it copies finished values, and it replaces what the last
  // block's padding lanes may have written just past n.
  for (int c = 0; c < 3; c++) {
    out[c - 3] = out[c];
    out[n + c] = out[n - 3 + c];
  }
  return best;
}

QM_AVX void ShadeFace(int face, const float* colour, const float* lights, int nLights, const int* kinds,
                      uint32_t alpha, const float* centre, const float* normal, float* floatOut,
                      uint32_t* packedOut) {
  __m128 nrm = Normalise4(_mm_loadu_ps(normal));
  __m128 ctr = _mm_loadu_ps(centre);
  float intensity = 0.0f;
  if (nLights > 0) {
    float sum = 0.0f;
    for (int i = 0; i < nLights; i++) {
      __m128 l = _mm_load_ps(lights + 4 * i);
      // A point light becomes the unit vector from the face centre to the light. A direction is
      // used as given, so its length scales the brightness.
      if (kinds[i] == 0) l = Normalise4(_mm_sub_ps(l, ctr));
      float d = _mm_cvtss_f32(Dot4(nrm, l));
      // A light behind the face adds nothing, so it cannot cancel the light arriving from the
      // others.
      if (d > 0.0f) sum += d;
    }
    intensity = nLights == 1 ? sum : sum * (1.0f / static_cast<float>(nLights));
  } else if (nLights == 0) {
    // The centre is taken as a direction from an eye at the origin, hence the minus sign: normal
    // (0, 0, −1) and centre (0, 0, 5) give about 1. A face turned away gets a negative intensity,
    // which stays in floatOut and becomes 0 in packedOut.
    intensity = -_mm_cvtss_f32(Dot4(nrm, Normalise4(ctr)));
  }
  __m128 col = _mm_mul_ps(_mm_set1_ps(intensity), _mm_loadu_ps(colour));
  if (floatOut) _mm_store_ps(floatOut + 4 * face, col);
  if (packedOut) {
    __m128i v = _mm_cvtps_epi32(_mm_mul_ps(col, _mm_set1_ps(255.0f)));
    // The clamp keeps each channel within its own byte; without it a value such as 300 would spill
    // into the next channel when the bytes are combined. The colour's fourth lane is not packed,
    // since alpha comes from the argument.
    v = _mm_min_epi32(_mm_max_epi32(v, _mm_setzero_si128()), _mm_set1_epi32(255));
    alignas(16) uint32_t bytes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), v);
    packedOut[face] = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | alpha;
  }
}

// The lane forms of BoundMin and BoundMax: min and max return the running
// value on a tie, and tied lanes then merge the sign bits (or gives the
// minimum's -0, and gives the maximum's +0; tied non-zero values have equal bits).
QM_AVX inline __m256 BoundMinPS(__m256 v, __m256 lo) {
  // Operand order matters: the instruction returns its second operand when either is NaN, so a NaN
  // coordinate leaves the running bound alone. The ordered compare is false for NaN too, so the
  // blend keeps that result.
  __m256 m = _mm256_min_ps(v, lo);
  return _mm256_blendv_ps(m, _mm256_or_ps(m, v), _mm256_cmp_ps(v, lo, _CMP_EQ_OQ));
}
QM_AVX inline __m256 BoundMaxPS(__m256 v, __m256 hi) {
  __m256 m = _mm256_max_ps(v, hi);
  return _mm256_blendv_ps(m, _mm256_and_ps(m, v), _mm256_cmp_ps(v, hi, _CMP_EQ_OQ));
}
QM_AVX inline __m256d BoundMinPD(__m256d v, __m256d lo) {
  __m256d m = _mm256_min_pd(v, lo);
  return _mm256_blendv_pd(m, _mm256_or_pd(m, v), _mm256_cmp_pd(v, lo, _CMP_EQ_OQ));
}
QM_AVX inline __m256d BoundMaxPD(__m256d v, __m256d hi) {
  __m256d m = _mm256_max_pd(v, hi);
  return _mm256_blendv_pd(m, _mm256_and_pd(m, v), _mm256_cmp_pd(v, hi, _CMP_EQ_OQ));
}

QM_AVX void PointBoundsF(const float* points, int n, double* bounds) {
  // Eight points are three vectors; lane l of vector k always holds
  // coordinate (8k + l) mod 3, so per-lane minima fold by coordinate at the end.
  __m256 lo[3], hi[3];
  for (int k = 0; k < 3; k++) {
    lo[k] = _mm256_set1_ps(1e20f);
    hi[k] = _mm256_set1_ps(-1e20f);
  }
  int i = 0;
  for (; i + 8 <= n; i += 8)
    for (int k = 0; k < 3; k++) {
      // i advances by 8, so 3i + 8k is a multiple of 8 floats and the load stays on a 32-byte
      // boundary.
      __m256 v = _mm256_load_ps(points + 3 * i + 8 * k);
      lo[k] = BoundMinPS(v, lo[k]);
      hi[k] = BoundMaxPS(v, hi[k]);
    }
  float mn[3] = {1e20f, 1e20f, 1e20f}, mx[3] = {-1e20f, -1e20f, -1e20f};
  for (int k = 0; k < 3; k++) {
    float l[8], h[8];
    _mm256_storeu_ps(l, lo[k]);
    _mm256_storeu_ps(h, hi[k]);
    for (int j = 0; j < 8; j++) {
      // For example, lane 0 of vector 1 is float 8 of the group, and 8 mod 3 = 2 makes it the z of
      // point 2.
      int c = (8 * k + j) % 3;
      mn[c] = BoundMin(l[j], mn[c]);
      mx[c] = BoundMax(h[j], mx[c]);
    }
  }
  for (; i < n; i++)
    for (int c = 0; c < 3; c++) {
      float v = points[3 * i + c];
      mn[c] = BoundMin(v, mn[c]);
      mx[c] = BoundMax(v, mx[c]);
    }
  for (int c = 0; c < 3; c++) {
    // The float bounds are widened only here. With n = 0 each minimum is therefore the float
    // nearest 1e20, above its maximum, which marks an empty set.
    bounds[c] = mn[c];
    bounds[3 + c] = mx[c];
  }
}

QM_AVX void PointBoundsD(const double* points, int n, double* bounds) {
  // Four points are three vectors; lane l of vector k holds coordinate (4k + l) mod 3.
  __m256d lo[3], hi[3];
  for (int k = 0; k < 3; k++) {
    lo[k] = _mm256_set1_pd(1e20);
    hi[k] = _mm256_set1_pd(-1e20);
  }
  int i = 0;
  for (; i + 4 <= n; i += 4)
    for (int k = 0; k < 3; k++) {
      // Steps of 4 points keep 3i + 4k a multiple of 4 doubles, which the aligned load requires.
      __m256d v = _mm256_load_pd(points + 3 * i + 4 * k);
      lo[k] = BoundMinPD(v, lo[k]);
      hi[k] = BoundMaxPD(v, hi[k]);
    }
  double mn[3] = {1e20, 1e20, 1e20}, mx[3] = {-1e20, -1e20, -1e20};
  for (int k = 0; k < 3; k++) {
    double l[4], h[4];
    _mm256_storeu_pd(l, lo[k]);
    _mm256_storeu_pd(h, hi[k]);
    for (int j = 0; j < 4; j++) {
      int c = (4 * k + j) % 3;
      mn[c] = BoundMin(l[j], mn[c]);
      mx[c] = BoundMax(h[j], mx[c]);
    }
  }
  for (; i < n; i++)
    for (int c = 0; c < 3; c++) {
      double v = points[3 * i + c];
      mn[c] = BoundMin(v, mn[c]);
      mx[c] = BoundMax(v, mx[c]);
    }
  for (int c = 0; c < 3; c++) {
    bounds[c] = mn[c];
    bounds[3 + c] = mx[c];
  }
}

QM_AVX int MemEqual16(const void* a, const void* b, int n) {
  const uint8_t* pa = static_cast<const uint8_t*>(a);
  const uint8_t* pb = static_cast<const uint8_t*>(b);
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i eq = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + i)),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + i)));
    // The mask has one bit per byte, so 0xFFFF means all 16 match. A count of 0 reaches the end
    // and reports equality.
    if (_mm_movemask_epi8(eq) != 0xFFFF) return 0;
  }
  for (; i < n; i++)
    if (pa[i] != pb[i]) return 0;
  return 1;
}

QM_AVX void ArgbToBgr(const uint8_t* argb, uint8_t* bgr, int n) {
  // Four pixels a step: 16 bytes in, 12 out (each 16-byte store runs 4
  // bytes into the next step's place, so the steps stop 6 pixels short).
  const __m128i order = _mm_setr_epi8(3, 2, 1, 7, 6, 5, 11, 10, 9, 15, 14, 13, -1, -1, -1, -1);
  int i = 0;
  // A store covers 16 bytes from 3i. Six remaining pixels own 18 bytes, so it fits; five would own
  // only 15 and the store would run past the output.
  for (; i + 6 <= n; i += 4) {
    const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(argb + 4 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bgr + 3 * i), _mm_shuffle_epi8(px, order));
  }
  // At least two pixels remain after a vector step, so the tail or the next step overwrites the 4
  // zero bytes that the store left beyond its 12.
  plain::ArgbToBgr(argb + 4 * i, bgr + 3 * i, n - i);
}

QM_AVX uint64_t Blend16x4Paired(const uint16_t* pixels, const int16_t* weights, int n) {
  // Each 32-bit lane of a weight group holds the two taps one multiply-add
  // takes: pixels (p0 p1) and (p2 p3) interleave into (p0, p2) and (p1, p3)
  // pairs per channel.
  const __m128i sign = _mm_set1_epi16(static_cast<short>(0x8000));
  __m128i acc = _mm_setzero_si128();
  for (int t = 0; t + 8 <= n; t += 8) {
    __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + t));
    // The 32-bit lanes of w hold the weight pairs (0, 2), (4, 6), (1, 3) and (5, 7) in that order,
    // which is why the second shuffle serves taps 4 and 6 rather than 1 and 3.
    __m128i w02 = _mm_shuffle_epi32(w, 0x00), w46 = _mm_shuffle_epi32(w, 0x55);
    __m128i w13 = _mm_shuffle_epi32(w, 0xAA), w57 = _mm_shuffle_epi32(w, 0xFF);
    const __m128i* p = reinterpret_cast<const __m128i*>(pixels + 4 * t);
    // Flipping the top bit turns an unsigned sample into sample − 32768 as a signed value, which
    // the signed multiply-add needs.
    __m128i a = _mm_xor_si128(_mm_loadu_si128(p + 0), sign);  // p0 p1
    __m128i b = _mm_xor_si128(_mm_loadu_si128(p + 1), sign);  // p2 p3
    __m128i c = _mm_xor_si128(_mm_loadu_si128(p + 2), sign);  // p4 p5
    __m128i d = _mm_xor_si128(_mm_loadu_si128(p + 3), sign);  // p6 p7
    // Interleaving sets p0 and p2 side by side for each channel, so each multiply-add result is
    // one channel's sum of two taps and lane c of acc belongs to channel c.
    acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), w02));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpackhi_epi16(a, b), w13));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi16(c, d), w46));
    acc = _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpackhi_epi16(c, d), w57));
  }
  // Dropping the 14 fraction bits undoes the weight scale. If the weights total 16384 and all
  // pixels are 40000, acc holds 7232 · 16384, the shift gives 7232, and the final flip restores
  // 40000.
  __m128i sum = _mm_srai_epi32(acc, 14);
  __m128i packed = _mm_xor_si128(_mm_packs_epi32(sum, sum), sign);  // clamp, then + 32768
  return static_cast<uint64_t>(_mm_cvtsi128_si64(packed));
}
