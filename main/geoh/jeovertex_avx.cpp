// The eight-wide twin of VertexBlockPlain (jeorasterise.cpp).
#include <immintrin.h>

#include "geoh/jeovertex_pvt.h"

// The attribute enables AVX for the marked function alone, while the rest of the file keeps the
// build's baseline. Calling such a function on a CPU without AVX faults, so the choice between the
// two forms has to be made before the call.
#define QM_AVX __attribute__((target("avx")))

namespace jeovertex_pvt {

// Groups of eight run through AVX and the remaining n % 8 vertices through VertexBlockPlain: 21
// vertices make two groups and a tail of 5. The output arrays need no alignment, since they are
// written one float at a time.
QM_AVX void VertexBlockAvx(const Params& p, const float* x, const float* y, const float* z, int n, bool transformed,
                           float* cam, float* proj, uint64_t* visible) {
  const int groups = n / 8;
  __m256 m[12];
  for (int i = 0; i < 12; ++i) m[i] = _mm256_set1_ps(p.m[i]);
  const __m256 f0 = _mm256_set1_ps(p.proj[0]), f1 = _mm256_set1_ps(p.proj[1]), f2 = _mm256_set1_ps(p.proj[2]);
  const __m256 nearL = _mm256_set1_ps(p.nearLimit), ana = _mm256_set1_ps(p.anamorphic);
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
  const __m256 ps0 = _mm256_set1_ps(p.pixel[0]), ps1 = _mm256_set1_ps(p.pixel[1]);
  const __m256 ps2 = _mm256_set1_ps(p.pixel[2]), ps3 = _mm256_set1_ps(p.pixel[3]);
  const __m256 lim = _mm256_set1_ps(30000.0f), nlim = _mm256_set1_ps(-30000.0f);
  const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
  uint64_t bits = 0;
  for (int g = 0; g < groups; ++g) {
    const int i = 8 * g;
    __m256 cx = _mm256_loadu_ps(x + i), cy = _mm256_loadu_ps(y + i), cz = _mm256_loadu_ps(z + i);
    if (!transformed) {
      // m holds three rows of three and then the translation, m[9] to m[11]. The products are
      // summed left to right with separate multiplies and adds; regrouping or fusing them would
      // round differently and break bit equality with the plain form.
      const __m256 tx = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(cx, m[0]), _mm256_mul_ps(cy, m[3])), _mm256_mul_ps(cz, m[6])), m[9]);
      const __m256 ty = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(cx, m[1]), _mm256_mul_ps(cy, m[4])), _mm256_mul_ps(cz, m[7])), m[10]);
      const __m256 tz = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(cx, m[2]), _mm256_mul_ps(cy, m[5])), _mm256_mul_ps(cz, m[8])), m[11]);
      cx = tx, cy = ty, cz = tz;
    }
    // (x, y, z, 0) per vertex: transpose by lanes through memory.
    alignas(32) float lx[8], ly[8], lz[8];
    _mm256_store_ps(lx, cx);
    _mm256_store_ps(ly, cy);
    _mm256_store_ps(lz, cz);
    for (int k = 0; k < 8; ++k) {
      float* c = cam + 4 * (i + k);
      c[0] = lx[k], c[1] = ly[k], c[2] = lz[k], c[3] = 0;
    }
    __m256 X = _mm256_mul_ps(f0, cx), Y = _mm256_mul_ps(f1, cy);
    const __m256 d = _mm256_mul_ps(f2, cz);
    // The ordered compare is false for NaN, so a vertex with a NaN depth comes out invisible.
    __m256 vis = _mm256_cmp_ps(d, nearL, _CMP_GT_OQ);
    // A depth of exactly 0 is divided as 1, which keeps infinities and NaN from a zero divisor out
    // of proj. The visibility test above still uses the real depth.
    const __m256 dd = _mm256_blendv_ps(d, one, _mm256_cmp_ps(d, zero, _CMP_EQ_OQ));
    X = _mm256_div_ps(X, dd);
    if (p.anamorphic != 0) {
      // Here x is divided by d but y by d + anamorphic, so both divisors have to lie beyond the
      // near limit.
      const __m256 da = _mm256_add_ps(d, ana);
      vis = _mm256_and_ps(vis, _mm256_cmp_ps(da, nearL, _CMP_GT_OQ));
      Y = _mm256_div_ps(Y, _mm256_blendv_ps(da, one, _mm256_cmp_ps(da, zero, _CMP_EQ_OQ)));
    } else {
      Y = _mm256_div_ps(Y, dd);
    }
    const __m256 px = _mm256_add_ps(_mm256_mul_ps(X, ps0), ps2);
    const __m256 py = _mm256_add_ps(_mm256_mul_ps(Y, ps1), ps3);
    // Clearing the sign bit lets one compare test the whole range from -30000 to 30000.
    vis = _mm256_and_ps(vis, _mm256_cmp_ps(_mm256_and_ps(px, absMask), lim, _CMP_LE_OQ));
    vis = _mm256_and_ps(vis, _mm256_and_ps(_mm256_cmp_ps(py, nlim, _CMP_GE_OQ), _mm256_cmp_ps(py, lim, _CMP_LE_OQ)));
    alignas(32) float lpx[8], lpy[8], ld[8];
    _mm256_store_ps(lpx, px);
    _mm256_store_ps(lpy, py);
    _mm256_store_ps(ld, d);
    for (int k = 0; k < 8; ++k) {
      float* q = proj + 3 * (i + k);
      q[0] = lpx[k], q[1] = lpy[k], q[2] = ld[k];
    }
    // Lane k becomes bit i + k, so lane 3 of group 2 sets bit 19. The cast comes before the shift
    // because i reaches 56.
    bits |= (uint64_t)_mm256_movemask_ps(vis) << i;
  }
  *visible = bits;
  // The tail numbers its bits from 0, hence the shift by i. With n = 64 this branch is skipped, so
  // the shift stays below 64.
  if (groups * 8 < n) {
    uint64_t rest = 0;
    const int i = groups * 8;
    VertexBlockPlain(p, x + i, y + i, z + i, n - i, transformed, cam + 4 * i, proj + 3 * i, &rest);
    *visible |= rest << i;
  }
}

}  // namespace jeovertex_pvt
