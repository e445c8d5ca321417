// The 8-wide form of the lighting-invariant candidate sums: one 512-bit
// register holds a candidate's eight lanes of a sum, lane x mod 8 of the
// row's values as the plain loop adds them, so eight candidates a step
// apart go at once and give the plain loop's lanes to the bit.
#include <immintrin.h>

#include "tracker/limatch.h"

#define QM_AVX512 __attribute__((target("avx512f,fma")))

namespace limatch_pvt {

namespace {

// The row's values from x on, the lanes at or past the row's end zero
// (not read).
QM_AVX512 inline __m512d Load(const double* row, int x, __mmask8 keep) {
  return _mm512_maskz_loadu_pd(keep, row + x);
}

// The accumulators are named values, not arrays, so that they stay in
// registers from row to row (arrays of them were stored back at every
// step). `kSquares`: the S2 chains beside the S12 ones.
#define QM_EIGHT(op) op(0) op(1) op(2) op(3) op(4) op(5) op(6) op(7)
template <bool kSquares>
QM_AVX512 inline void EightSums(const double* q, int qStride, const double* p, int pStride, int n,
                                int rows, double* lanes) {
#define QM_ZERO(c) [[maybe_unused]] __m512d s##c = _mm512_setzero_pd(), t##c = s##c;
  QM_EIGHT(QM_ZERO)
#undef QM_ZERO
  const int whole = n & ~7;
  const __mmask8 all = 0xff, tail = static_cast<__mmask8>((1u << (n & 7)) - 1);
  for (int y = 0; y < rows; ++y, q += qStride, p += pStride)
    for (int x = 0; x < n; x += 8) {
      const __mmask8 keep = x < whole ? all : tail;
      const __m512d pv = Load(p, x, keep);
#define QM_STEP(c)                                      \
  {                                                     \
    const __m512d qv = Load(q + (c), x, keep);          \
    if (kSquares) s##c = _mm512_fmadd_pd(qv, qv, s##c); \
    t##c = _mm512_fmadd_pd(qv, pv, t##c);               \
  }
      QM_EIGHT(QM_STEP)
#undef QM_STEP
    }
#define QM_STORE(c)                                       \
  if (kSquares) _mm512_storeu_pd(lanes + 16 * (c), s##c); \
  _mm512_storeu_pd(lanes + (kSquares ? 16 * (c) + 8 : 8 * (c)), t##c);
  QM_EIGHT(QM_STORE)
#undef QM_STORE
}
#undef QM_EIGHT

}  // namespace

// Sixteen chains, nine loads for sixteen fused multiply-adds a step. The
// products of floats widened to doubles are exact, so fusing them rounds
// as the plain multiply and add do.
QM_AVX512 void EightSquaresAvx512(const double* q, int qStride, const double* p, int pStride, int n,
                                  int rows, double lanes[128]) {
  EightSums<true>(q, qStride, p, pStride, n, rows, lanes);
}

// Eight chains, nine loads for eight fused multiply-adds a step.
QM_AVX512 void EightProductsAvx512(const double* q, int qStride, const double* p, int pStride,
                                   int n, int rows, double lanes[64]) {
  EightSums<false>(q, qStride, p, pStride, n, rows, lanes);
}

}  // namespace limatch_pvt
