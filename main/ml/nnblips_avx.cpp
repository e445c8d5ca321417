// The neighbour test of the peak search, eight map samples at a time.
#include <immintrin.h>

#include "ml/nnblips_pvt.h"

// Gives the same columns in the same order as the plain form. The ordered comparisons are false
// for a NaN, as the scalar ones are.
__attribute__((target("avx"))) int NNRowCandidatesAvx(const float* up, const float* row, const float* down,
                                                       int lo, int hi, int32_t* out) {
  int n = 0, x = lo;
  // The loads reach x + 8, at most hi + 1. With lo = 1 and hi = 20, blocks start at 1 and 9, and
  // the plain form takes 17 to 20.
  for (; x + 7 <= hi; x += 8) {
    const __m256 c = _mm256_loadu_ps(row + x);
    __m256 ok = _mm256_and_ps(_mm256_cmp_ps(c, _mm256_loadu_ps(up + x - 1), _CMP_GT_OQ),
                              _mm256_cmp_ps(c, _mm256_loadu_ps(up + x), _CMP_GT_OQ));
    ok = _mm256_and_ps(ok, _mm256_cmp_ps(c, _mm256_loadu_ps(up + x + 1), _CMP_GT_OQ));
    ok = _mm256_and_ps(ok, _mm256_cmp_ps(c, _mm256_loadu_ps(row + x - 1), _CMP_GT_OQ));
    ok = _mm256_and_ps(ok, _mm256_cmp_ps(c, _mm256_loadu_ps(row + x + 1), _CMP_GE_OQ));
    ok = _mm256_and_ps(ok, _mm256_cmp_ps(c, _mm256_loadu_ps(down + x - 1), _CMP_GE_OQ));
    ok = _mm256_and_ps(ok, _mm256_cmp_ps(c, _mm256_loadu_ps(down + x), _CMP_GE_OQ));
    ok = _mm256_and_ps(ok, _mm256_cmp_ps(c, _mm256_loadu_ps(down + x + 1), _CMP_GE_OQ));
    // Bit i stands for column x + i; taking the lowest set bit first keeps the columns rising.
    for (int bits = _mm256_movemask_ps(ok); bits; bits &= bits - 1) out[n++] = x + __builtin_ctz(bits);
  }
  return n + NNRowCandidatesPlain(up, row, down, x, hi, out + n);
}
