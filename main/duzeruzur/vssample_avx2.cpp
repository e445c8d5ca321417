// The bilinear row form with the AVX2 target, eight samples a block: the
// positions split in vector lanes with BilinearAxis's operations (float
// positions in float lanes, where each step is exact; double positions in
// double lanes), the colours blended two samples a register with
// BilinearBlend's taps and operations, so each result is the point form's
// bit for bit. Only this file carries the target.
#include <immintrin.h>

#include <cstring>

#include "duzeruzur/vssample_pvt.h"

#define QM_AVX2 __attribute__((target("avx2")))
// Inlined into the row loop, so a block stays in registers.
#define QM_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace {

constexpr int kBlock = 8;

// A block's lanes hold its samples in the order 0 2 4 6 | 1 3 5 7, so that
// one in-lane broadcast gives samples 2j and 2j + 1, the two halves of the
// register that blends them and of their 32-byte store.
QM_AVX2_INLINE __m256i PairOrder() { return _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7); }

// What BilinearAxis gives a lane: the pixel (anything outside), the weight
// and all ones inside.
struct Axis {
  __m256i i;
  __m256 t, inside;
};

// The source's sizes, set once a row.
struct Sizes {
  int size;
  __m256i lastLeft;  // size - 2, the last pair's left pixel
  __m256 last, end;  // size - 1 and size
  __m256d lastD, endD;
  QM_AVX2 explicit Sizes(int size)
      : size(size),
        lastLeft(_mm256_set1_epi32(size - 2)),
        last(_mm256_set1_ps(static_cast<float>(size - 1))),
        end(_mm256_set1_ps(static_cast<float>(size))),
        lastD(_mm256_set1_pd(size - 1)),
        endD(_mm256_set1_pd(size)) {}
};

// Eight float positions: the position and sizes are exact floats, the
// whole part exact as an int and back, and q - i the exact fraction, so
// each lane is BilinearAxis's double result, rounded to float as the
// blend rounds it.
QM_AVX2_INLINE Axis SplitAxis(__m256 p, const Sizes& z) {
  const __m256 in =
      _mm256_and_ps(_mm256_cmp_ps(p, _mm256_set1_ps(-1), _CMP_GE_OQ), _mm256_cmp_ps(p, z.end, _CMP_LT_OQ));
  const __m256 q = _mm256_min_ps(z.last, _mm256_max_ps(_mm256_setzero_ps(), p));
  const __m256i i = _mm256_min_epi32(_mm256_cvttps_epi32(q), z.lastLeft);
  return {i, _mm256_sub_ps(q, _mm256_cvtepi32_ps(i)), in};
}

// Four double positions, BilinearAxis lane for lane.
struct Axis4 {
  __m128i i;
  __m128 t, inside;
};
QM_AVX2_INLINE Axis4 SplitAxis(__m256d p, const Sizes& z) {
  const __m256d in =
      _mm256_and_pd(_mm256_cmp_pd(p, _mm256_set1_pd(-1), _CMP_GE_OQ), _mm256_cmp_pd(p, z.endD, _CMP_LT_OQ));
  const __m256d q = _mm256_min_pd(z.lastD, _mm256_max_pd(_mm256_setzero_pd(), p));
  const __m128i i = _mm_min_epi32(_mm256_cvttpd_epi32(q), _mm256_castsi256_si128(z.lastLeft));
  // The 64-bit masks narrowed to 32 bits.
  const __m256i in32 = _mm256_permutevar8x32_epi32(_mm256_castpd_si256(in), _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6));
  return {i, _mm256_cvtpd_ps(_mm256_sub_pd(q, _mm256_cvtepi32_pd(i))),
          _mm_castsi128_ps(_mm256_castsi256_si128(in32))};
}

QM_AVX2_INLINE Axis SplitAxes(const float* p, const Sizes& z) {
  return SplitAxis(_mm256_permutevar8x32_ps(_mm256_loadu_ps(p), PairOrder()), z);
}
QM_AVX2_INLINE Axis SplitAxes(const double* p, const Sizes& z) {
  // Samples 0 2 4 6 and 1 3 5 7 in two registers.
  const __m256d a = _mm256_loadu_pd(p), b = _mm256_loadu_pd(p + 4);
  const Axis4 even = SplitAxis(_mm256_permute4x64_pd(_mm256_unpacklo_pd(a, b), 0xd8), z);
  const Axis4 odd = SplitAxis(_mm256_permute4x64_pd(_mm256_unpackhi_pd(a, b), 0xd8), z);
  return {_mm256_set_m128i(odd.i, even.i), _mm256_set_m128(odd.t, even.t), _mm256_set_m128(odd.inside, even.inside)};
}

// A block split (its top-left taps' float offsets, 0 outside, go beside
// it): the weights, all ones inside, the finished alpha (0 outside), and
// whether every sample is inside a source without alpha.
struct Block {
  __m256 gx, tx, gy, ty, inside, alpha;
  bool plain;
};

class Kernel {
public:
  QM_AVX2 explicit Kernel(const BilinearSource& s)
      : rgb(s.rgb), alpha(s.alpha), w(s.w), w3(3 * static_cast<size_t>(s.w)), xs(s.w), ys(s.h) {}

  template <class Coord>
  QM_AVX2_INLINE void Row(float* colours, const Coord* px, const Coord* py, int n) const {
    int i = 0;
    for (; i + kBlock <= n; i += kBlock) Samples(px + i, py + i, colours + 4 * i);
    if (i == n) return;
    // The last few through a full block padded with positions outside.
    Coord x[kBlock], y[kBlock];
    for (int k = 0; k < kBlock; ++k) {
      x[k] = i + k < n ? px[i + k] : Coord(-2);
      y[k] = i + k < n ? py[i + k] : Coord(-2);
    }
    float c[4 * kBlock];
    Samples(x, y, c);
    std::memcpy(colours + 4 * i, c, 4 * (n - i) * sizeof(float));
  }

private:
  template <class Coord>
  QM_AVX2_INLINE void Samples(const Coord* px, const Coord* py, float out[4 * kBlock]) const {
    alignas(32) int32_t at[kBlock];
    const Block b = Split(px, py, at);
    // Eight samples span about two cache lines of a source row.
    PrefetchRowBelow(rgb + at[0] + w3, w);
    PrefetchRowBelow(rgb + at[kBlock - 1] + w3, w);
    if (b.plain) {
      Pair<0, true>(b, at, out), Pair<1, true>(b, at, out), Pair<2, true>(b, at, out), Pair<3, true>(b, at, out);
    } else {
      Pair<0, false>(b, at, out), Pair<1, false>(b, at, out), Pair<2, false>(b, at, out), Pair<3, false>(b, at, out);
    }
  }

  template <class Coord>
  QM_AVX2_INLINE Block Split(const Coord* px, const Coord* py, int32_t at[kBlock]) const {
    const Axis x = SplitAxes(px, xs), y = SplitAxes(py, ys);
    Block b;
    b.inside = _mm256_and_ps(x.inside, y.inside);
    const __m256 one = _mm256_set1_ps(1);
    b.tx = x.t, b.ty = y.t;
    b.gx = _mm256_sub_ps(one, x.t), b.gy = _mm256_sub_ps(one, y.t);
    const __m256i pixel =
        _mm256_and_si256(_mm256_add_epi32(_mm256_mullo_epi32(y.i, _mm256_set1_epi32(w)), x.i), _mm256_castps_si256(b.inside));
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), _mm256_add_epi32(pixel, _mm256_add_epi32(pixel, pixel)));
    b.plain = !alpha && _mm256_movemask_ps(b.inside) == 0xff;
    if (!alpha) {
      b.alpha = _mm256_and_ps(b.inside, _mm256_set1_ps(255));
      return b;
    }
    // The alpha taps in pairs: a pixel and its right neighbour a lane.
    alignas(32) int32_t pixels[kBlock], top[kBlock], bottom[kBlock];
    _mm256_store_si256(reinterpret_cast<__m256i*>(pixels), pixel);
    for (int k = 0; k < kBlock; ++k) {
      const uint8_t* a = alpha + pixels[k];
      top[k] = a[0] | a[1] << 16;
      bottom[k] = a[w] | a[w + 1] << 16;
    }
    const __m256i lo = _mm256_set1_epi32(0xffff);
    const __m256i t = _mm256_load_si256(reinterpret_cast<const __m256i*>(top));
    const __m256i u = _mm256_load_si256(reinterpret_cast<const __m256i*>(bottom));
    const __m256 a00 = _mm256_cvtepi32_ps(_mm256_and_si256(t, lo)), a01 = _mm256_cvtepi32_ps(_mm256_srli_epi32(t, 16));
    const __m256 a10 = _mm256_cvtepi32_ps(_mm256_and_si256(u, lo)), a11 = _mm256_cvtepi32_ps(_mm256_srli_epi32(u, 16));
    // BilinearLerp's lane order.
    const __m256 ta = _mm256_add_ps(_mm256_mul_ps(a00, b.gx), _mm256_mul_ps(a01, b.tx));
    const __m256 tb = _mm256_add_ps(_mm256_mul_ps(a10, b.gx), _mm256_mul_ps(a11, b.tx));
    const __m256 v = _mm256_add_ps(_mm256_mul_ps(ta, b.gy), _mm256_mul_ps(b.ty, tb));
    // lround of a blend of levels, which is never negative: halves go up.
    const __m256 whole = _mm256_floor_ps(v);
    const __m256 up = _mm256_cmp_ps(_mm256_sub_ps(v, whole), _mm256_set1_ps(0.5f), _CMP_GE_OQ);
    b.alpha = _mm256_and_ps(b.inside, _mm256_add_ps(whole, _mm256_and_ps(up, one)));
    return b;
  }

  // Two pixels' RGB and the next float, one pixel a 128-bit half.
  QM_AVX2_INLINE static __m256 Taps(const float* lo, const float* hi) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(lo)), _mm_loadu_ps(hi), 1);
  }
  // The same for the right neighbours, read from one float before them so
  // the loads stay inside the pixels, moved down a lane.
  QM_AVX2_INLINE static __m256 RightTaps(const float* lo, const float* hi) {
    return _mm256_castsi256_ps(_mm256_srli_si256(_mm256_castps_si256(Taps(lo + 2, hi + 2)), 4));
  }

  // Samples 2j and 2j + 1: BilinearLerp's operations on BilinearRGBA's
  // taps, lane 3 replaced by the alpha; outside samples are zeroed, as
  // their taps may hold anything.
  template <int j, bool plain>
  QM_AVX2_INLINE void Pair(const Block& b, const int32_t at[kBlock], float out[4 * kBlock]) const {
    constexpr int lanes = 0x55 * j;
    const float* p = rgb + at[j];
    const float* q = rgb + at[j + 4];
    const __m256 p00 = Taps(p, q), p10 = Taps(p + w3, q + w3);
    const __m256 p01 = RightTaps(p, q), p11 = RightTaps(p + w3, q + w3);
    const __m256 gx = _mm256_permute_ps(b.gx, lanes), tx = _mm256_permute_ps(b.tx, lanes);
    const __m256 gy = _mm256_permute_ps(b.gy, lanes), ty = _mm256_permute_ps(b.ty, lanes);
    const __m256 top = _mm256_add_ps(_mm256_mul_ps(p00, gx), _mm256_mul_ps(p01, tx));
    const __m256 bottom = _mm256_add_ps(_mm256_mul_ps(p10, gx), _mm256_mul_ps(p11, tx));
    __m256 v = _mm256_add_ps(_mm256_mul_ps(top, gy), _mm256_mul_ps(ty, bottom));
    if (plain) {
      v = _mm256_blend_ps(v, _mm256_set1_ps(255), 0x88);
    } else {
      v = _mm256_and_ps(v, _mm256_permute_ps(b.inside, lanes));
      v = _mm256_blend_ps(v, _mm256_permute_ps(b.alpha, lanes), 0x88);
    }
    _mm256_storeu_ps(out + 8 * j, v);
  }

  const float* rgb;
  const uint8_t* alpha;
  int w;
  size_t w3;
  Sizes xs, ys;
};

}  // namespace

QM_AVX2 void BilinearRowAVX2(const BilinearSource& s, float* colours, const double* px, const double* py, int n) {
  Kernel(s).Row(colours, px, py, n);
}
QM_AVX2 void BilinearRowAVX2(const BilinearSource& s, float* colours, const float* px, const float* py, int n) {
  Kernel(s).Row(colours, px, py, n);
}
