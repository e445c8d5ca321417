// The eight-wide sample positions of a rectified row; the plain twin in
// zwarp.cpp does the same operations in the same order.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "planar/zsampler_pvt.h"
#include "planar/zwarp_pvt.h"

#define QM_AVX __attribute__((target("avx")))

namespace zwarp_pvt {

namespace {

// (dT + dST s) t + (tl + dS s), as the plain Blend.
QM_AVX __m256 Blend(float tl, float dS, float dT, float dST, __m256 s, __m256 t) {
  const __m256 top = _mm256_add_ps(_mm256_set1_ps(tl), _mm256_mul_ps(_mm256_set1_ps(dS), s));
  return _mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_set1_ps(dT), _mm256_mul_ps(_mm256_set1_ps(dST), s)), t),
                       top);
}

// The frame position of the columns at s on the row at t.
QM_AVX inline void PositionGroup(const Positions& p, __m256 s, __m256 t, __m256* x, __m256* y) {
  const __m256 u = Blend(p.tl.u, p.dS.u, p.dT.u, p.dST.u, s, t);
  const __m256 v = Blend(p.tl.v, p.dS.v, p.dT.v, p.dST.v, s, t);
  const __m256 sx = _mm256_set1_ps(p.sx), sy = _mm256_set1_ps(p.sy);
  const __m256 ox = _mm256_set1_ps(p.ox), oy = _mm256_set1_ps(p.oy);
  if (p.is3D) {
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    const __m256 h = Blend(p.tl.w, p.dS.w, p.dT.w, p.dST.w, s, t);
    const __m256 q = _mm256_div_ps(one, _mm256_add_ps(h, _mm256_and_ps(_mm256_cmp_ps(h, zero, _CMP_EQ_OQ), one)));
    *x = _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(sx, u), q), ox);
    *y = _mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(sy, v), q), oy);
  } else {
    *x = _mm256_add_ps(_mm256_mul_ps(sx, u), ox);
    *y = _mm256_add_ps(_mm256_mul_ps(sy, v), oy);
  }
}

// Columns as the plain loop forms them: the first 8, then steps of 8 and 16.
QM_AVX inline void BlockColumns(float su, int c0, __m256 s[ZPointBlock::kMax / 8]) {
  const __m256 scale = _mm256_set1_ps(su);
  s[0] = _mm256_add_ps(_mm256_mul_ps(scale, _mm256_set1_ps((float)c0)),
                       _mm256_mul_ps(scale, _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7)));
  s[1] = _mm256_add_ps(s[0], _mm256_set1_ps(su * 8.0f));
  const __m256 step16 = _mm256_set1_ps(su * 16.0f);
  for (int g = 2; g < ZPointBlock::kMax / 8; ++g) s[g] = _mm256_add_ps(s[g - 2], step16);
}

}  // namespace

QM_AVX void PositionsAvx(const Positions& p, int c0, int n, float t, ZPointBlock* pts) {
  __m256 s[ZPointBlock::kMax / 8];
  BlockColumns(p.su, c0, s);
  const __m256 tv = _mm256_set1_ps(t);
  for (int g = 0; g < (n + 7) / 8; ++g) {
    __m256 x, y;
    PositionGroup(p, s[g], tv, &x, &y);
    _mm256_store_ps(pts->x + 8 * g, x);
    _mm256_store_ps(pts->y + 8 * g, y);
  }
}

}  // namespace zwarp_pvt

namespace zwarp_pvt {

namespace {

#define QM_AVX2 __attribute__((target("avx2")))

// Corners at `bytes` and the pixel after, of eight points: the first pixels
// into *first, the next ones into *second.
QM_AVX2 inline void LoadPairs(uintptr_t base, const int32_t* bytes, __m256* first, __m256* second) {
  auto pair = [&](__m128 into, int k, bool high) {
    const __m64* at = reinterpret_cast<const __m64*>(base + (uintptr_t)(intptr_t)bytes[k]);
    return high ? _mm_loadh_pi(into, at) : _mm_loadl_pi(into, at);
  };
  const __m128 z = _mm_setzero_ps();
  const __m128 p01 = pair(pair(z, 0, false), 1, true), p45 = pair(pair(z, 4, false), 5, true);
  const __m128 p23 = pair(pair(z, 2, false), 3, true), p67 = pair(pair(z, 6, false), 7, true);
  const __m256 v0 = _mm256_set_m128(p45, p01), v1 = _mm256_set_m128(p67, p23);
  *first = _mm256_shuffle_ps(v0, v1, 0x88);
  *second = _mm256_shuffle_ps(v0, v1, 0xDD);
}

QM_AVX2 inline __m256 LoadEach(uintptr_t base, const int32_t* bytes) {
  auto at = [&](int k) { return *reinterpret_cast<const float*>(base + (uintptr_t)(intptr_t)bytes[k]); };
  return _mm256_setr_ps(at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7));
}

// Byte offsets of the four corners of eight points; `pairs`: each right
// corner is the pixel after its left one.
struct Corners {
  const int32_t *top, *bottom, *right, *corner;
  bool pairs;
};

// The bilinear blend as the sampler's BlendAvx, times factor.
QM_AVX2 inline __m256 Bilinear(const Corners& at, uintptr_t from, __m256 fx, __m256 fy, __m256 factor) {
  __m256 a, b, c, d;
  if (at.pairs) {
    LoadPairs(from, at.top, &a, &b);
    LoadPairs(from, at.bottom, &c, &d);
  } else {
    a = LoadEach(from, at.top), b = LoadEach(from, at.right), c = LoadEach(from, at.bottom), d = LoadEach(from, at.corner);
  }
  const __m256 upper = _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), fx));
  const __m256 lower = _mm256_add_ps(c, _mm256_mul_ps(_mm256_sub_ps(d, c), fx));
  return _mm256_mul_ps(_mm256_add_ps(upper, _mm256_mul_ps(_mm256_sub_ps(lower, upper), fy)), factor);
}

}  // namespace

bool FusedRowFits(const ZSampler* s) {
  return s->pixstep == 4 && ((s->nchin == 1 && s->sample == ZBilinearSample1) ||
                             (s->nchin == 2 && s->sample == ZBilinearSample2));
}

QM_AVX2 void FusedRowAvx2(const Positions& p, const ZSampler* smp, int x0, int x1, float t, ZImage* dst,
                          int64_t offset) {
  constexpr int kN = ZPointBlock::kMax;
  const __m256 tv = _mm256_set1_ps(t);
  const __m256i pix = _mm256_set1_epi32(smp->pixstep), row = _mm256_set1_epi32(smp->rowstep);
  const bool ownWeight = smp->nchin == 2;
  const uintptr_t base = reinterpret_cast<uintptr_t>(smp->base);
  const uintptr_t second = base + (uintptr_t)smp->cstride * sizeof(float);
  float* const run0 = dst->data + offset;
  float* const run1 = run0 + dst->cstride;
  for (int c0 = x0; c0 <= x1; c0 += kN) {
    const int n = std::min(kN, x1 - c0 + 1);
    __m256 s[kN / 8];
    BlockColumns(p.su, c0, s);
    for (int g = 0; g * 8 < n; ++g) {
      __m256 x, y;
      PositionGroup(p, s[g], tv, &x, &y);
      // As the sampler's PrepareAvx and its offsets.
      const zsampler_pvt::Group8 q = zsampler_pvt::PrepareGroup(smp, x, y);
      const __m256i off = _mm256_add_epi32(_mm256_mullo_epi32(row, _mm256_cvttps_epi32(q.cy0)),
                                           _mm256_mullo_epi32(pix, _mm256_cvttps_epi32(q.cx0)));
      alignas(32) int32_t top[8], bottom[8], right[8], corner[8];
      const __m256i offB = _mm256_add_epi32(off, q.dy);
      _mm256_store_si256(reinterpret_cast<__m256i*>(top), off);
      _mm256_store_si256(reinterpret_cast<__m256i*>(bottom), offB);
      // Side by side unless a column is clamped at the right edge.
      const bool pairs = _mm256_movemask_ps(q.stepX) == 0xff;
      if (!pairs) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(right), _mm256_add_epi32(off, q.dx));
        _mm256_store_si256(reinterpret_cast<__m256i*>(corner), _mm256_add_epi32(offB, q.dx));
      }
      const Corners at{top, bottom, right, corner, pairs};
      const __m256 w = ownWeight ? Bilinear(at, base, q.fx, q.fy, q.inside) : q.inside;
      const __m256 val = Bilinear(at, ownWeight ? second : base, q.fx, q.fy, q.finite);
      const int col = c0 + 8 * g;
      const int left = n - 8 * g;
      if (left >= 8) {
        _mm256_storeu_ps(run0 + col, w);
        _mm256_storeu_ps(run1 + col, val);
      } else {
        const __m256i keep = _mm256_cmpgt_epi32(_mm256_set1_epi32(left), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        _mm256_maskstore_ps(run0 + col, keep, w);
        _mm256_maskstore_ps(run1 + col, keep, val);
      }
    }
  }
}

}  // namespace zwarp_pvt
