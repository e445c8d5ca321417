// The AVX twins of the perspective vertex kernels: eight lanes per step, the
// same operations in the same order as the plain kernels (true division, no
// reciprocal estimate), so both agree bit for bit.
#include <immintrin.h>

#include "camview/meshvtx_pvt.h"

// Enables AVX for the marked functions alone. Calling one on a processor without AVX raises an
// illegal instruction, so the caller has to check first.
#define QM_AVX __attribute__((target("avx")))

namespace {

// d == 0 ? 1 : d
QM_AVX inline __m256 SafeDivisor(__m256 d) {
  // Negative zero also compares equal and becomes 1, while NaN passes through unchanged.
  __m256 zero = _mm256_cmp_ps(d, _mm256_setzero_ps(), _CMP_EQ_OQ);
  return _mm256_blendv_ps(d, _mm256_set1_ps(1.0f), zero);
}

}  // namespace

// Works out one output axis at a time over all 64 lanes, so the outputs must not overlap the
// inputs: x is complete before px is read again for y. Aligned loads and stores fault on arrays
// not aligned to 32 bytes.
QM_AVX void MeshTransformBatchAVX(const float m[12], const float* px, const float* py,
                                  const float* pz, float* x, float* y, float* z) {
  float* out[3] = {x, y, z};
  for (int c = 0; c < 3; ++c) {
    __m256 ma = _mm256_set1_ps(m[c]), mb = _mm256_set1_ps(m[3 + c]);
    __m256 mc = _mm256_set1_ps(m[6 + c]), mt = _mm256_set1_ps(m[9 + c]);
    for (int i = 0; i < kMeshBatch; i += 8) {
      // Multiply and add stay separate; a fused step would round once and could change the last
      // bit.
      __m256 v = _mm256_add_ps(_mm256_mul_ps(_mm256_load_ps(px + i), ma),
                               _mm256_mul_ps(_mm256_load_ps(py + i), mb));
      v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_load_ps(pz + i), mc));
      _mm256_store_ps(out[c] + i, _mm256_add_ps(v, mt));
    }
  }
}

// Works in place: x and y come back as view pixels and z as scaled depth, also for hidden lanes.
// Bit i of the result is vertex i's visibility.
QM_AVX uint64_t CMeshProjectBatchAVX(const CMeshBatchParams& p, float* x, float* y, float* z) {
  const __m256 xfac = _mm256_set1_ps(p.xfac), yfac = _mm256_set1_ps(p.yfac);
  const __m256 zfac = _mm256_set1_ps(p.zfac), nearDist = _mm256_set1_ps(p.nearDist);
  const __m256 one = _mm256_set1_ps(1.0f), k = _mm256_set1_ps(p.k);
  const __m256 xoff = _mm256_set1_ps(p.xoffset), yoff = _mm256_set1_ps(p.yoffset);
  const __m256 xsc = _mm256_set1_ps(p.xscale), ysc = _mm256_set1_ps(p.yscale);
  const __m256 lim = _mm256_set1_ps(kMeshPixelLimit), nlim = _mm256_set1_ps(-kMeshPixelLimit);
  const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  uint64_t bits = 0;
  for (int i = 0; i < kMeshBatch; i += 8) {
    __m256 xs = _mm256_mul_ps(_mm256_load_ps(x + i), xfac);
    __m256 ys = _mm256_mul_ps(_mm256_load_ps(y + i), yfac);
    __m256 zs = _mm256_mul_ps(_mm256_load_ps(z + i), zfac);
    __m256 vis = _mm256_cmp_ps(zs, nearDist, _CMP_GT_OQ);
    __m256 inv = _mm256_div_ps(one, SafeDivisor(zs));
    __m256 xn = _mm256_mul_ps(xs, inv), yn;
    if (p.anamorphic == 0.0f) {
      yn = _mm256_mul_ps(ys, inv);
    } else {
      __m256 za = _mm256_add_ps(zs, _mm256_set1_ps(p.anamorphic));
      vis = _mm256_and_ps(vis, _mm256_cmp_ps(za, nearDist, _CMP_GT_OQ));
      yn = _mm256_div_ps(ys, SafeDivisor(za));
    }
    if (p.k != 0.0f) {
      // For (0.75, -0.375) and k = 0.1, r2 is 0.703125 and both coordinates are multiplied by
      // 1.0703125.
      __m256 r2 = _mm256_add_ps(_mm256_mul_ps(xn, xn), _mm256_mul_ps(yn, yn));
      __m256 f = _mm256_add_ps(one, _mm256_mul_ps(k, r2));
      xn = _mm256_mul_ps(xn, f);
      yn = _mm256_mul_ps(yn, f);
      // Only a negative k shrinks the factor with radius, until distant points would fold back
      // into the picture; those below the limit are hidden.
      if (p.k < 0.0f)
        vis = _mm256_and_ps(vis, _mm256_cmp_ps(f, _mm256_set1_ps(kMeshFoldLimit), _CMP_GE_OQ));
    }
    __m256 vx = _mm256_add_ps(xoff, _mm256_mul_ps(xsc, xn));
    __m256 vy = _mm256_add_ps(yoff, _mm256_mul_ps(ysc, yn));
    vis = _mm256_and_ps(vis, _mm256_cmp_ps(_mm256_and_ps(vx, absMask), lim, _CMP_LE_OQ));
    vis = _mm256_and_ps(vis, _mm256_cmp_ps(vy, nlim, _CMP_GE_OQ));
    vis = _mm256_and_ps(vis, _mm256_cmp_ps(vy, lim, _CMP_LE_OQ));
    _mm256_store_ps(x + i, vx);
    _mm256_store_ps(y + i, vy);
    _mm256_store_ps(z + i, zs);
    // Each step yields 8 bits, lane 0 lowest. The widening to 64 bits comes before the shift,
    // which reaches 56.
    bits |= static_cast<uint64_t>(static_cast<unsigned>(_mm256_movemask_ps(vis))) << i;
  }
  return bits;
}
