// The vector set of the decomposition's inner loops (AVX, four doubles per
// step, no fused multiply-add). Remainders run the plain twins' per-element
// operations or go to them.
#include <immintrin.h>

#include "core/kernels.h"
#include "core/svd_pvt.h"

// Enables AVX for the marked function alone, so the rest of the file keeps the build's own
// instruction set. Reach these functions through kSvdKernelsAvx, which SvdKernelsFor returns only
// when PF_AVX is set. The target leaves FMA out: a fused multiply-add rounds once instead of twice
// and would break bit equality with the plain set.
#define QM_AVX __attribute__((target("avx")))

namespace {

QM_AVX void AddScaled(double* dst, const double* src, double s, int n) {
  const __m256d vs = _mm256_set1_pd(s);
  int j = 0;
  // For n = 15 this loop takes 8 elements, the next 4 and the scalar one 3. Both halves are loaded
  // before either is stored, so dst must not partly overlap src.
  for (; j + 8 <= n; j += 8) {
    __m256d a =
        _mm256_add_pd(_mm256_loadu_pd(dst + j), _mm256_mul_pd(vs, _mm256_loadu_pd(src + j)));
    __m256d b = _mm256_add_pd(_mm256_loadu_pd(dst + j + 4),
                              _mm256_mul_pd(vs, _mm256_loadu_pd(src + j + 4)));
    _mm256_storeu_pd(dst + j, a);
    _mm256_storeu_pd(dst + j + 4, b);
  }
  for (; j + 4 <= n; j += 4)
    _mm256_storeu_pd(dst + j, _mm256_add_pd(_mm256_loadu_pd(dst + j),
                                            _mm256_mul_pd(vs, _mm256_loadu_pd(src + j))));
  for (; j < n; j++) dst[j] = dst[j] + s * src[j];
}

QM_AVX void AddProducts(double* dst, const double* t, double s, int n) {
  const __m256d vs = _mm256_set1_pd(s);
  int j = 0;
  for (; j + 8 <= n; j += 8) {
    __m256d a = _mm256_add_pd(_mm256_loadu_pd(dst + j), _mm256_mul_pd(_mm256_loadu_pd(t + j), vs));
    __m256d b =
        _mm256_add_pd(_mm256_loadu_pd(dst + j + 4), _mm256_mul_pd(_mm256_loadu_pd(t + j + 4), vs));
    _mm256_storeu_pd(dst + j, a);
    _mm256_storeu_pd(dst + j + 4, b);
  }
  for (; j + 4 <= n; j += 4)
    _mm256_storeu_pd(dst + j, _mm256_add_pd(_mm256_loadu_pd(dst + j),
                                            _mm256_mul_pd(_mm256_loadu_pd(t + j), vs)));
  for (; j < n; j++) dst[j] = dst[j] + t[j] * s;
}

// Four rows' elements k .. k + 3 turned into four vectors of one element
// index each (lane r = row r).
QM_AVX inline void Transpose4(const double* r0, const double* r1, const double* r2,
                              const double* r3, __m256d out[4]) {
  __m256d a = _mm256_loadu_pd(r0), b = _mm256_loadu_pd(r1);
  __m256d c = _mm256_loadu_pd(r2), d = _mm256_loadu_pd(r3);
  // The unpacks work within 128-bit halves: ab0 = a0 b0 a2 b2 and ab1 = a1 b1 a3 b3. Selector 0x20
  // then joins the low halves (out[0] = a0 b0 c0 d0), 0x31 the high ones (out[2] = a2 b2 c2 d2).
  __m256d ab0 = _mm256_unpacklo_pd(a, b), ab1 = _mm256_unpackhi_pd(a, b);
  __m256d cd0 = _mm256_unpacklo_pd(c, d), cd1 = _mm256_unpackhi_pd(c, d);
  out[0] = _mm256_permute2f128_pd(ab0, cd0, 0x20);
  out[1] = _mm256_permute2f128_pd(ab1, cd1, 0x20);
  out[2] = _mm256_permute2f128_pd(ab0, cd0, 0x31);
  out[3] = _mm256_permute2f128_pd(ab1, cd1, 0x31);
}

// Dots of rows r .. r + 4·G − 1, G groups of four rows in flight so that
// their sums do not wait on one another; each lane adds its products in
// element order.
template <int G>
QM_AVX inline void RowDotsGroup(const double* rows, ptrdiff_t stride, const double* x, int len,
                                double* out) {
  __m256d acc[G];
  for (int g = 0; g < G; g++) acc[g] = _mm256_setzero_pd();
  int k = 0;
  for (; k + 4 <= len; k += 4) {
    const __m256d x0 = _mm256_set1_pd(x[k]), x1 = _mm256_set1_pd(x[k + 1]);
    const __m256d x2 = _mm256_set1_pd(x[k + 2]), x3 = _mm256_set1_pd(x[k + 3]);
    for (int g = 0; g < G; g++) {
      const double* p = rows + (4 * g) * stride + k;
      __m256d t[4];
      Transpose4(p, p + stride, p + 2 * stride, p + 3 * stride, t);
      // Four separate additions in the order k to k + 3; adding the products to each other first
      // would round differently from the plain loop.
      acc[g] = _mm256_add_pd(acc[g], _mm256_mul_pd(t[0], x0));
      acc[g] = _mm256_add_pd(acc[g], _mm256_mul_pd(t[1], x1));
      acc[g] = _mm256_add_pd(acc[g], _mm256_mul_pd(t[2], x2));
      acc[g] = _mm256_add_pd(acc[g], _mm256_mul_pd(t[3], x3));
    }
  }
  // With len = 6 this handles k = 4 and 5, gathering single elements so that nothing past a row's
  // end is read.
  for (; k < len; k++) {
    const __m256d xk = _mm256_set1_pd(x[k]);
    for (int g = 0; g < G; g++) {
      const double* p = rows + (4 * g) * stride + k;
      __m256d t = _mm256_setr_pd(p[0], p[stride], p[2 * stride], p[3 * stride]);
      acc[g] = _mm256_add_pd(acc[g], _mm256_mul_pd(t, xk));
    }
  }
  for (int g = 0; g < G; g++) _mm256_storeu_pd(out + 4 * g, acc[g]);
}

QM_AVX void RowDots(const double* rows, ptrdiff_t stride, int count, const double* x, int len,
                    double* out) {
  int r = 0;
  // For count = 30 two groups of twelve reach r = 24, one of four reaches 28, and the plain twin
  // does the last two rows.
  for (; r + 12 <= count; r += 12) RowDotsGroup<3>(rows + r * stride, stride, x, len, out + r);
  for (; r + 4 <= count; r += 4) RowDotsGroup<1>(rows + r * stride, stride, x, len, out + r);
  kSvdKernelsPlain.rowDots(rows + r * stride, stride, count - r, x, len, out + r);
}

// Rows r .. r + 4·G − 1 through every rotation: the running column stays in
// registers, each rotation reads the next column once and writes the
// finished one.
template <int G>
QM_AVX inline void RotateStrip(double* a, ptrdiff_t stride, int count, const double* c,
                               const double* s) {
  __m256d x[G];
  for (int g = 0; g < G; g++) x[g] = _mm256_loadu_pd(a + 4 * g);
  // Before rotation t, x holds column t as rotations 0 to t − 1 left it, while the copy of that
  // column in memory is stale.
  for (int t = 0; t < count; t++) {
    const __m256d ct = _mm256_set1_pd(c[t]), st = _mm256_set1_pd(s[t]);
    double* p = a + t * stride;
    double* q = p + stride;
    for (int g = 0; g < G; g++) {
      __m256d y = _mm256_loadu_pd(q + 4 * g);
      // Must come before x[g] is replaced: both results need the old x[g].
      _mm256_storeu_pd(p + 4 * g, _mm256_add_pd(_mm256_mul_pd(ct, x[g]), _mm256_mul_pd(st, y)));
      x[g] = _mm256_sub_pd(_mm256_mul_pd(ct, y), _mm256_mul_pd(st, x[g]));
    }
  }
  // The last column is written only here, so a must have count + 1 columns.
  double* last = a + count * stride;
  for (int g = 0; g < G; g++) _mm256_storeu_pd(last + 4 * g, x[g]);
}

QM_AVX void RotateSequence(double* a, ptrdiff_t stride, int rows, int count, const double* c,
                           const double* s) {
  // RotateStrip stores at a + count * stride even when it makes no rotation, which for a negative
  // count lies before a.
  if (count <= 0) return;
  int r = 0;
  // Rotations mix columns within a row, never rows, so strips can run one after another. A full
  // panel of kPanelRows is one strip of 32; ApplyTo rounds shorter panels up to a multiple of
  // four, leaving the plain twin no rows.
  for (; r + 32 <= rows; r += 32) RotateStrip<8>(a + r, stride, count, c, s);
  for (; r + 16 <= rows; r += 16) RotateStrip<4>(a + r, stride, count, c, s);
  for (; r + 4 <= rows; r += 4) RotateStrip<1>(a + r, stride, count, c, s);
  kSvdKernelsPlain.rotateSequence(a + r, stride, rows - r, count, c, s);
}

}  // namespace

// Initialised by position, so the order must follow the fields of SvdKernels. The extern
// declaration in svd_pvt.h gives this const object external linkage.
const SvdKernels kSvdKernelsAvx = {AddScaled, AddProducts, RowDots, RotateSequence, VecRotatePairs};
