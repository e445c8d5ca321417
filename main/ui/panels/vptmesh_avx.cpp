// The AVX twin of the viewport's double transform: four lanes per step, the
// same operations in the same order as the plain loop, so both agree bit
// for bit.
#include <immintrin.h>

#include "ui/panels/vptmesh.h"

#define QM_AVX __attribute__((target("avx")))

QM_AVX void VptTransformBatchDAVX(const double m[12], const double* px, const double* py,
                                  const double* pz, double* x, double* y, double* z) {
  double* out[3] = {x, y, z};
  for (int c = 0; c < 3; ++c) {
    const __m256d ma = _mm256_set1_pd(m[c]), mb = _mm256_set1_pd(m[3 + c]);
    const __m256d mc = _mm256_set1_pd(m[6 + c]), mt = _mm256_set1_pd(m[9 + c]);
    for (int i = 0; i < 64; i += 4) {
      __m256d v = _mm256_add_pd(_mm256_mul_pd(_mm256_load_pd(px + i), ma),
                                _mm256_mul_pd(_mm256_load_pd(py + i), mb));
      v = _mm256_add_pd(v, _mm256_mul_pd(_mm256_load_pd(pz + i), mc));
      _mm256_store_pd(out[c] + i, _mm256_add_pd(v, mt));
    }
  }
}
