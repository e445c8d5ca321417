// The AVX build of the dense kernels: only these functions carry the AVX
// target. Each output element keeps the plain twin's order: a row segment of
// four doubles per vector, the products formed and then added (no FMA).
#include <immintrin.h>

#include "solver/densekern_pvt.h"

#define QM_AVX __attribute__((target("avx")))

namespace {

// acc[0 .. w) += a * src[0 .. w): sixteen doubles per round (four vectors),
// then four, then a pair and a single one.
QM_AVX inline void AddScaled(double* acc, double a, const double* src, int w) {
  const __m256d va = _mm256_set1_pd(a);
  int j = 0;
  for (; j + 16 <= w; j += 16) {
    __m256d s0 = _mm256_mul_pd(va, _mm256_loadu_pd(src + j));
    __m256d s1 = _mm256_mul_pd(va, _mm256_loadu_pd(src + j + 4));
    __m256d s2 = _mm256_mul_pd(va, _mm256_loadu_pd(src + j + 8));
    __m256d s3 = _mm256_mul_pd(va, _mm256_loadu_pd(src + j + 12));
    _mm256_storeu_pd(acc + j, _mm256_add_pd(_mm256_loadu_pd(acc + j), s0));
    _mm256_storeu_pd(acc + j + 4, _mm256_add_pd(_mm256_loadu_pd(acc + j + 4), s1));
    _mm256_storeu_pd(acc + j + 8, _mm256_add_pd(_mm256_loadu_pd(acc + j + 8), s2));
    _mm256_storeu_pd(acc + j + 12, _mm256_add_pd(_mm256_loadu_pd(acc + j + 12), s3));
  }
  for (; j + 4 <= w; j += 4)
    _mm256_storeu_pd(acc + j, _mm256_add_pd(_mm256_loadu_pd(acc + j),
                                            _mm256_mul_pd(va, _mm256_loadu_pd(src + j))));
  if (j + 2 <= w) {
    const __m128d v2 = _mm256_castpd256_pd128(va);
    _mm_storeu_pd(acc + j,
                  _mm_add_pd(_mm_loadu_pd(acc + j), _mm_mul_pd(v2, _mm_loadu_pd(src + j))));
    j += 2;
  }
  if (j < w) acc[j] += a * src[j];
}

// dst[0 .. w) = a * src[0 .. w).
QM_AVX inline void Scaled(double* dst, double a, const double* src, int w) {
  const __m256d va = _mm256_set1_pd(a);
  int j = 0;
  for (; j + 4 <= w; j += 4) _mm256_storeu_pd(dst + j, _mm256_mul_pd(va, _mm256_loadu_pd(src + j)));
  for (; j < w; ++j) dst[j] = a * src[j];
}

// dst[0 .. w) -= acc[0 .. w).
QM_AVX inline void Subtract(double* dst, const double* acc, int w) {
  int j = 0;
  for (; j + 4 <= w; j += 4)
    _mm256_storeu_pd(dst + j, _mm256_sub_pd(_mm256_loadu_pd(dst + j), _mm256_loadu_pd(acc + j)));
  for (; j < w; ++j) dst[j] -= acc[j];
}

// acc[j] = sum over q < k of a[q * as] * b[q * bs + j] for j < w, each sum
// in increasing q from 0. Sixteen columns are kept in four registers over
// the whole of q, so the accumulator is not reloaded per product.
QM_AVX inline void SumRows(double* acc, const double* a, int64_t as, const double* b, int64_t bs,
                           int k, int w) {
  int j = 0;
  for (; j + 16 <= w; j += 16) {
    __m256d r0 = _mm256_setzero_pd(), r1 = r0, r2 = r0, r3 = r0;
    const double* bq = b + j;
    for (int q = 0; q < k; ++q, bq += bs) {
      const __m256d va = _mm256_set1_pd(a[q * as]);
      r0 = _mm256_add_pd(r0, _mm256_mul_pd(va, _mm256_loadu_pd(bq)));
      r1 = _mm256_add_pd(r1, _mm256_mul_pd(va, _mm256_loadu_pd(bq + 4)));
      r2 = _mm256_add_pd(r2, _mm256_mul_pd(va, _mm256_loadu_pd(bq + 8)));
      r3 = _mm256_add_pd(r3, _mm256_mul_pd(va, _mm256_loadu_pd(bq + 12)));
    }
    _mm256_storeu_pd(acc + j, r0);
    _mm256_storeu_pd(acc + j + 4, r1);
    _mm256_storeu_pd(acc + j + 8, r2);
    _mm256_storeu_pd(acc + j + 12, r3);
  }
  for (; j + 4 <= w; j += 4) {
    __m256d r0 = _mm256_setzero_pd();
    const double* bq = b + j;
    for (int q = 0; q < k; ++q, bq += bs)
      r0 = _mm256_add_pd(r0, _mm256_mul_pd(_mm256_set1_pd(a[q * as]), _mm256_loadu_pd(bq)));
    _mm256_storeu_pd(acc + j, r0);
  }
  if (j + 2 <= w) {
    __m128d r0 = _mm_setzero_pd();
    const double* bq = b + j;
    for (int q = 0; q < k; ++q, bq += bs)
      r0 = _mm_add_pd(r0, _mm_mul_pd(_mm_set1_pd(a[q * as]), _mm_loadu_pd(bq)));
    _mm_storeu_pd(acc + j, r0);
    j += 2;
  }
  if (j < w) {
    double r0 = 0.0;
    const double* bq = b + j;
    for (int q = 0; q < k; ++q, bq += bs) r0 += a[q * as] * *bq;
    acc[j] = r0;
  }
}

// SumRows for two rows of sums at once (coefficients a0 and a1 against the
// same rows of b), so each load of b serves both: the same sums, element
// by element, as two calls of SumRows.
QM_AVX inline void SumRows2(double* acc0, double* acc1, const double* a0, const double* a1,
                            int64_t as, const double* b, int64_t bs, int k, int w) {
  int j = 0;
  for (; j + 16 <= w; j += 16) {
    __m256d r0 = _mm256_setzero_pd(), r1 = r0, r2 = r0, r3 = r0;
    __m256d t0 = r0, t1 = r0, t2 = r0, t3 = r0;
    const double* bq = b + j;
    for (int q = 0; q < k; ++q, bq += bs) {
      const __m256d b0 = _mm256_loadu_pd(bq), b1 = _mm256_loadu_pd(bq + 4);
      const __m256d b2 = _mm256_loadu_pd(bq + 8), b3 = _mm256_loadu_pd(bq + 12);
      const __m256d va = _mm256_set1_pd(a0[q * as]), vb = _mm256_set1_pd(a1[q * as]);
      r0 = _mm256_add_pd(r0, _mm256_mul_pd(va, b0));
      r1 = _mm256_add_pd(r1, _mm256_mul_pd(va, b1));
      r2 = _mm256_add_pd(r2, _mm256_mul_pd(va, b2));
      r3 = _mm256_add_pd(r3, _mm256_mul_pd(va, b3));
      t0 = _mm256_add_pd(t0, _mm256_mul_pd(vb, b0));
      t1 = _mm256_add_pd(t1, _mm256_mul_pd(vb, b1));
      t2 = _mm256_add_pd(t2, _mm256_mul_pd(vb, b2));
      t3 = _mm256_add_pd(t3, _mm256_mul_pd(vb, b3));
    }
    _mm256_storeu_pd(acc0 + j, r0);
    _mm256_storeu_pd(acc0 + j + 4, r1);
    _mm256_storeu_pd(acc0 + j + 8, r2);
    _mm256_storeu_pd(acc0 + j + 12, r3);
    _mm256_storeu_pd(acc1 + j, t0);
    _mm256_storeu_pd(acc1 + j + 4, t1);
    _mm256_storeu_pd(acc1 + j + 8, t2);
    _mm256_storeu_pd(acc1 + j + 12, t3);
  }
  if (j < w) {
    SumRows(acc0 + j, a0, as, b + j, bs, k, w - j);
    SumRows(acc1 + j, a1, as, b + j, bs, k, w - j);
  }
}

QM_AVX void MulIntoAvx(const MatView* C, const MatView* A, const MatView* B) {
  const int k = static_cast<int>(B->m);
  for (int64_t i = 0; i < C->m; i += 2) {
    const double* a = A->data + i * A->stride;
    double* c = C->data + i * C->stride;
    for (int64_t t = 0; t < B->n; t += kMulTile) {
      const int w = static_cast<int>(B->n - t < kMulTile ? B->n - t : kMulTile);
      if (i + 1 < C->m) {
        SumRows2(c + t, c + C->stride + t, a, a + A->stride, 1, B->data + t, B->stride, k, w);
      } else {
        SumRows(c + t, a, 1, B->data + t, B->stride, k, w);
      }
    }
  }
}

QM_AVX void MulUpperIntoAvx(const MatView* C, const MatView* A, const MatView* B) {
  const int n = static_cast<int>(A->n);
  if (n <= 0) return;
  for (int64_t i = 0; i < C->m; ++i) {
    const double* a = A->data + i * A->stride;
    double* c = C->data + i * C->stride;
    Scaled(c, a[0], B->data, n);
    for (int j = 1; j < n; ++j) AddScaled(c + j, a[j], B->data + j * B->stride + j, n - j);
  }
}

// Row i of C, columns t .. t + w: C -= Aᵀ B over the k rows.
QM_AVX inline void SubAtBRow(const MatView* C, const MatView* A, const MatView* B, int64_t i,
                             int64_t t, int w, double* acc) {
  SumRows(acc, A->data + i, A->stride, B->data + t, B->stride, static_cast<int>(A->m), w);
  Subtract(C->data + i * C->stride + t, acc, w);
}

// Rows i and i + 1 of C, columns t .. t + w.
QM_AVX inline void SubAtBRows2(const MatView* C, const MatView* A, const MatView* B, int64_t i,
                               int64_t t, int w, double* acc0, double* acc1) {
  SumRows2(acc0, acc1, A->data + i, A->data + i + 1, A->stride, B->data + t, B->stride,
           static_cast<int>(A->m), w);
  Subtract(C->data + i * C->stride + t, acc0, w);
  Subtract(C->data + (i + 1) * C->stride + t, acc1, w);
}

// The rows of one column tile, two at a time.
QM_AVX inline void SubAtBTile(const MatView* C, const MatView* A, const MatView* B, int64_t t,
                              int w, double* acc0, double* acc1) {
  int64_t i = 0;
  for (; i + 1 < C->m; i += 2) SubAtBRows2(C, A, B, i, t, w, acc0, acc1);
  if (i < C->m) SubAtBRow(C, A, B, i, t, w, acc0);
}

QM_AVX void SubAtBAvx(const MatView* C, const MatView* A, const MatView* B) {
  alignas(32) double acc0[kSubTile];
  alignas(32) double acc1[kSubTile];
  if (C->n <= kSubTile) {
    SubAtBTile(C, A, B, 0, static_cast<int>(C->n), acc0, acc1);
    return;
  }
  for (int64_t t = 0; t < C->n; t += kSubTile) {
    const int w = static_cast<int>(C->n - t < kSubTile ? C->n - t : kSubTile);
    SubAtBTile(C, A, B, t, w, acc0, acc1);
  }
}

QM_AVX void SubAtxAvx(const MatView* y, const MatView* A, const MatView* x) {
  alignas(32) double acc[kMulTile];
  const int k = static_cast<int>(A->m);
  for (int64_t t = 0; t < A->n; t += kMulTile) {
    const int w = static_cast<int>(A->n - t < kMulTile ? A->n - t : kMulTile);
    SumRows(acc, x->data, x->stride, A->data + t, A->stride, k, w);
    if (y->stride == 1) {
      Subtract(y->data + t, acc, w);
    } else {
      for (int j = 0; j < w; ++j) y->data[(t + j) * y->stride] -= acc[j];
    }
  }
}

QM_AVX void SubAtBLowerAvx(const MatView* C, const MatView* A, const MatView* B) {
  alignas(32) double acc[kSubTile];
  if (C->n <= kSubTile) {
    for (int64_t i = 0; i < C->m; ++i) SubAtBRow(C, A, B, i, 0, static_cast<int>(i + 1), acc);
    return;
  }
  for (int64_t t = 0; t < C->n; t += kSubTile)
    for (int64_t i = t; i < C->m; ++i) {
      const int w = static_cast<int>(i - t + 1 < kSubTile ? i - t + 1 : kSubTile);
      SubAtBRow(C, A, B, i, t, w, acc);
    }
}

}  // namespace

const DenseKernels kDenseKernelsAvx = {MulIntoAvx, MulUpperIntoAvx, SubAtBAvx, SubAtxAvx,
                                       SubAtBLowerAvx};
