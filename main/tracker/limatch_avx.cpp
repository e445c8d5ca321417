// The 8-wide form of the lighting-invariant candidate sums: eight doubles a
// step into eight lane accumulators of each sum. The plain twin adds the
// same values into the same lanes in the same order, so both give the same
// bits.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "tracker/limatch.h"

#define QM_AVX __attribute__((target("avx")))
#define QM_FMA __attribute__((target("avx,fma")))

namespace limatch_pvt {

void AddRowSumsPlain(const double* q, const double* p, int n, double lanes[24]) {
  for (int x = 0; x < n; ++x) {
    int l = x & 7;
    lanes[l] += q[x];
    lanes[8 + l] += q[x] * q[x];
    lanes[16 + l] += q[x] * p[x];
  }
}

void AddBlockSumsPlain(const double* q, int qStride, const double* p, int pStride, int n,
                       int rows, double lanes[24]) {
  for (int y = 0; y < rows; ++y, q += qStride, p += pStride) AddRowSumsPlain(q, p, n, lanes);
}

QM_AVX void AddRowSumsAvx(const double* q, const double* p, int n, double lanes[24]) {
  AddBlockSumsAvx(q, 0, p, 0, n, 1, lanes);
}

namespace {
// One four-lane step of the three sums.
QM_AVX inline void AddFour(__m256d q, __m256d p, __m256d* s1, __m256d* s2, __m256d* s12) {
  *s1 = _mm256_add_pd(*s1, q);
  *s2 = _mm256_add_pd(*s2, _mm256_mul_pd(q, q));
  *s12 = _mm256_add_pd(*s12, _mm256_mul_pd(q, p));
}

// The mask of the lanes below `rest` among lanes first .. first + 3.
QM_AVX inline __m256i LanesBelow(int rest, int first) {
  const __m256d lane = _mm256_setr_pd(first, first + 1, first + 2, first + 3);
  return _mm256_castpd_si256(_mm256_cmp_pd(lane, _mm256_set1_pd(rest), _CMP_LT_OQ));
}
}  // namespace

// The six accumulators are named values, not arrays, so that they stay in
// registers from row to row (an array put them in memory, and every add
// then waited on the store before it). The inputs are doubles already, so
// no step widens them: the caller widens each region once, not once per
// candidate. The last one to seven values of a row are read through a
// mask, the lanes past the row as zero (they add nothing), both halves
// stepped as a whole group of eight is.
QM_AVX void AddBlockSumsAvx(const double* q, int qStride, const double* p, int pStride, int n,
                            int rows, double lanes[24]) {
  __m256d s1a = _mm256_loadu_pd(lanes), s1b = _mm256_loadu_pd(lanes + 4);
  __m256d s2a = _mm256_loadu_pd(lanes + 8), s2b = _mm256_loadu_pd(lanes + 12);
  __m256d s12a = _mm256_loadu_pd(lanes + 16), s12b = _mm256_loadu_pd(lanes + 20);
  const int whole = n & ~7, rest = n & 7;
  const __m256i maskA = LanesBelow(rest, 0), maskB = LanesBelow(rest, 4);
  for (int y = 0; y < rows; ++y, q += qStride, p += pStride) {
    for (int x = 0; x < whole; x += 8) {
      AddFour(_mm256_loadu_pd(q + x), _mm256_loadu_pd(p + x), &s1a, &s2a, &s12a);
      AddFour(_mm256_loadu_pd(q + x + 4), _mm256_loadu_pd(p + x + 4), &s1b, &s2b, &s12b);
    }
    if (rest) {
      AddFour(_mm256_maskload_pd(q + whole, maskA), _mm256_maskload_pd(p + whole, maskA), &s1a,
              &s2a, &s12a);
      AddFour(_mm256_maskload_pd(q + whole + 4, maskB), _mm256_maskload_pd(p + whole + 4, maskB),
              &s1b, &s2b, &s12b);
    }
  }
  _mm256_storeu_pd(lanes, s1a);
  _mm256_storeu_pd(lanes + 4, s1b);
  _mm256_storeu_pd(lanes + 8, s2a);
  _mm256_storeu_pd(lanes + 12, s2b);
  _mm256_storeu_pd(lanes + 16, s12a);
  _mm256_storeu_pd(lanes + 20, s12b);
}

// One four-lane step of the three sums of two candidates one value apart,
// by fused multiply-adds: the products of floats widened to doubles are
// exact, so fusing them rounds as the plain multiply and add do.
#define QM_ADD_FOUR_TWICE(q, q1, p, s1, s2, s12, t1, t2, t12) \
  do {                                                        \
    const __m256d qv = (q), q1v = (q1), pv = (p);             \
    s1 = _mm256_add_pd(s1, qv);                               \
    s2 = _mm256_fmadd_pd(qv, qv, s2);                         \
    s12 = _mm256_fmadd_pd(qv, pv, s12);                       \
    t1 = _mm256_add_pd(t1, q1v);                              \
    t2 = _mm256_fmadd_pd(q1v, q1v, t2);                       \
    t12 = _mm256_fmadd_pd(q1v, pv, t12);                      \
  } while (0)

// The lanes of v that `keep` keeps, the others zero.
QM_FMA inline __m256d Cut(__m256d v, const double* keep) { return _mm256_and_pd(v, _mm256_load_pd(keep)); }

// The keep mask of a row's last group: its first `rest` lanes of eight.
inline void TailKeep(int rest, double keep[8]) {
  for (int l = 0; l < 8; ++l) {
    const uint64_t bits = l < rest ? ~uint64_t(0) : 0;
    std::memcpy(&keep[l], &bits, sizeof bits);
  }
}

// Twelve named accumulators from and to 48 lanes, four a value in order.
#define QM_ON_TWELVE(op, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11) \
  do {                                                                    \
    op(a0, 0); op(a1, 4); op(a2, 8); op(a3, 12); op(a4, 16); op(a5, 20);  \
    op(a6, 24); op(a7, 28); op(a8, 32); op(a9, 36); op(a10, 40); op(a11, 44); \
  } while (0)
#define QM_LOAD_LANE(a, at) a = _mm256_loadu_pd(lanes + (at))
#define QM_STORE_LANE(a, at) _mm256_storeu_pd(lanes + (at), a)

// Two candidates a step apart at once: twelve chains of adds instead of
// six, so the adds no longer wait on each other. The twelve accumulators
// are named values and the tail masks are applied from memory, so that all
// of them stay in the sixteen registers (arrays of them, or masks held in
// registers, put some on the stack at every row).
QM_FMA void AddPairSumsFma(const double* q, int qStride, const double* p, int pStride, int n,
                           int rows, double lanes[48]) {
  __m256d s1a, s1b, s2a, s2b, s12a, s12b, t1a, t1b, t2a, t2b, t12a, t12b;
  QM_ON_TWELVE(QM_LOAD_LANE, s1a, s1b, s2a, s2b, s12a, s12b, t1a, t1b, t2a, t2b, t12a, t12b);
  const int whole = n & ~7, rest = n & 7;
  alignas(32) double keep[8];
  TailKeep(rest, keep);
  const double* keepA = keep;
  const double* keepB = keep + 4;
  for (int y = 0; y < rows; ++y, q += qStride, p += pStride) {
    for (int x = 0; x < whole; x += 8) {
      QM_ADD_FOUR_TWICE(_mm256_loadu_pd(q + x), _mm256_loadu_pd(q + x + 1), _mm256_loadu_pd(p + x),
                        s1a, s2a, s12a, t1a, t2a, t12a);
      QM_ADD_FOUR_TWICE(_mm256_loadu_pd(q + x + 4), _mm256_loadu_pd(q + x + 5),
                        _mm256_loadu_pd(p + x + 4), s1b, s2b, s12b, t1b, t2b, t12b);
    }
    if (rest) {
      QM_ADD_FOUR_TWICE(Cut(_mm256_loadu_pd(q + whole), keepA), Cut(_mm256_loadu_pd(q + whole + 1), keepA),
                        Cut(_mm256_loadu_pd(p + whole), keepA), s1a, s2a, s12a, t1a, t2a, t12a);
      QM_ADD_FOUR_TWICE(Cut(_mm256_loadu_pd(q + whole + 4), keepB),
                        Cut(_mm256_loadu_pd(q + whole + 5), keepB),
                        Cut(_mm256_loadu_pd(p + whole + 4), keepB), s1b, s2b, s12b, t1b, t2b, t12b);
    }
  }
  QM_ON_TWELVE(QM_STORE_LANE, s1a, s1b, s2a, s2b, s12a, s12b, t1a, t1b, t2a, t2b, t12a, t12b);
}
#undef QM_ADD_FOUR_TWICE

// Three candidates a step apart, their S2 and S12 only: twelve chains of
// fused multiply-adds with the pair's registers, six products for four
// loads a step instead of four products (and two adds) for three.
#define QM_ADD_FOUR_THRICE(q, q1, q2, p, s2, s12, t2, t12, u2, u12) \
  do {                                                               \
    const __m256d qv = (q), q1v = (q1), q2v = (q2), pv = (p);        \
    s2 = _mm256_fmadd_pd(qv, qv, s2);                                \
    s12 = _mm256_fmadd_pd(qv, pv, s12);                              \
    t2 = _mm256_fmadd_pd(q1v, q1v, t2);                              \
    t12 = _mm256_fmadd_pd(q1v, pv, t12);                             \
    u2 = _mm256_fmadd_pd(q2v, q2v, u2);                              \
    u12 = _mm256_fmadd_pd(q2v, pv, u12);                             \
  } while (0)

QM_FMA void TripleSquaresFma(const double* q, int qStride, const double* p, int pStride, int n, int rows,
                             double lanes[48]) {
  __m256d s2a, s2b, s12a, s12b, t2a, t2b, t12a, t12b, u2a, u2b, u12a, u12b;
  s2a = s2b = s12a = s12b = t2a = t2b = t12a = t12b = u2a = u2b = u12a = u12b = _mm256_setzero_pd();
  const int whole = n & ~7, rest = n & 7;
  alignas(32) double keep[8];
  TailKeep(rest, keep);
  const double* keepA = keep;
  const double* keepB = keep + 4;
  for (int y = 0; y < rows; ++y, q += qStride, p += pStride) {
    for (int x = 0; x < whole; x += 8) {
      QM_ADD_FOUR_THRICE(_mm256_loadu_pd(q + x), _mm256_loadu_pd(q + x + 1), _mm256_loadu_pd(q + x + 2),
                         _mm256_loadu_pd(p + x), s2a, s12a, t2a, t12a, u2a, u12a);
      QM_ADD_FOUR_THRICE(_mm256_loadu_pd(q + x + 4), _mm256_loadu_pd(q + x + 5), _mm256_loadu_pd(q + x + 6),
                         _mm256_loadu_pd(p + x + 4), s2b, s12b, t2b, t12b, u2b, u12b);
    }
    if (rest) {
      const __m256d pa = Cut(_mm256_loadu_pd(p + whole), keepA);
      QM_ADD_FOUR_THRICE(Cut(_mm256_loadu_pd(q + whole), keepA), Cut(_mm256_loadu_pd(q + whole + 1), keepA),
                         Cut(_mm256_loadu_pd(q + whole + 2), keepA), pa, s2a, s12a, t2a, t12a, u2a, u12a);
      const __m256d pb = Cut(_mm256_loadu_pd(p + whole + 4), keepB);
      QM_ADD_FOUR_THRICE(Cut(_mm256_loadu_pd(q + whole + 4), keepB), Cut(_mm256_loadu_pd(q + whole + 5), keepB),
                         Cut(_mm256_loadu_pd(q + whole + 6), keepB), pb, s2b, s12b, t2b, t12b, u2b, u12b);
    }
  }
  QM_ON_TWELVE(QM_STORE_LANE, s2a, s2b, s12a, s12b, t2a, t2b, t12a, t12b, u2a, u2b, u12a, u12b);
}
#undef QM_ADD_FOUR_THRICE

// Four candidates a step apart, their S12 only: eight chains of fused
// multiply-adds, five loads for four products.
#define QM_ADD_FOUR_FOUR_TIMES(q, q1, q2, q3, p, s, t, u, v) \
  do {                                                       \
    const __m256d pv = (p);                                  \
    s = _mm256_fmadd_pd((q), pv, s);                         \
    t = _mm256_fmadd_pd((q1), pv, t);                        \
    u = _mm256_fmadd_pd((q2), pv, u);                        \
    v = _mm256_fmadd_pd((q3), pv, v);                        \
  } while (0)

QM_FMA void QuadProductsFma(const double* q, int qStride, const double* p, int pStride, int n,
                            int rows, double lanes[32]) {
  __m256d sa, sb, ta, tb, ua, ub, va, vb;
  sa = sb = ta = tb = ua = ub = va = vb = _mm256_setzero_pd();
  const int whole = n & ~7, rest = n & 7;
  alignas(32) double keep[8];
  TailKeep(rest, keep);
  const double* keepA = keep;
  const double* keepB = keep + 4;
  for (int y = 0; y < rows; ++y, q += qStride, p += pStride) {
    for (int x = 0; x < whole; x += 8) {
      QM_ADD_FOUR_FOUR_TIMES(_mm256_loadu_pd(q + x), _mm256_loadu_pd(q + x + 1),
                             _mm256_loadu_pd(q + x + 2), _mm256_loadu_pd(q + x + 3),
                             _mm256_loadu_pd(p + x), sa, ta, ua, va);
      QM_ADD_FOUR_FOUR_TIMES(_mm256_loadu_pd(q + x + 4), _mm256_loadu_pd(q + x + 5),
                             _mm256_loadu_pd(q + x + 6), _mm256_loadu_pd(q + x + 7),
                             _mm256_loadu_pd(p + x + 4), sb, tb, ub, vb);
    }
    if (rest) {
      QM_ADD_FOUR_FOUR_TIMES(
          Cut(_mm256_loadu_pd(q + whole), keepA), Cut(_mm256_loadu_pd(q + whole + 1), keepA),
          Cut(_mm256_loadu_pd(q + whole + 2), keepA), Cut(_mm256_loadu_pd(q + whole + 3), keepA),
          Cut(_mm256_loadu_pd(p + whole), keepA), sa, ta, ua, va);
      QM_ADD_FOUR_FOUR_TIMES(
          Cut(_mm256_loadu_pd(q + whole + 4), keepB), Cut(_mm256_loadu_pd(q + whole + 5), keepB),
          Cut(_mm256_loadu_pd(q + whole + 6), keepB), Cut(_mm256_loadu_pd(q + whole + 7), keepB),
          Cut(_mm256_loadu_pd(p + whole + 4), keepB), sb, tb, ub, vb);
    }
  }
  _mm256_storeu_pd(lanes, sa);
  _mm256_storeu_pd(lanes + 4, sb);
  _mm256_storeu_pd(lanes + 8, ta);
  _mm256_storeu_pd(lanes + 12, tb);
  _mm256_storeu_pd(lanes + 16, ua);
  _mm256_storeu_pd(lanes + 20, ub);
  _mm256_storeu_pd(lanes + 24, va);
  _mm256_storeu_pd(lanes + 28, vb);
}
#undef QM_ADD_FOUR_FOUR_TIMES

double FitResidual(const FitPattern& f, double s1, double s2, double s12) {
  const double d = f.n * s2 - s1 * s1;
  if (d == 0) return kNoFit;
  const double a = (f.n * s12 - s1 * f.p1) / d;
  if (a < 0) return kNoFit;
  const double b = (s2 * f.p1 - s12 * s1) / d;
  const double r = a * (a * s2 + 2 * (b * s1 - s12)) + b * (b * f.n - 2 * f.p1) + f.p2;
  return r > 0 ? r : 0;  // rounding can take a perfect fit just below zero
}

// Plain multiplies, adds and divides (no fused ones: the target has none),
// in the plain form's order; the two refusals and the clamp by masks.
QM_AVX void FitResidualsAvx(const FitPattern& f, const double* s1, const double* s2,
                            const double* s12, int count, double* out) {
  const __m256d n = _mm256_set1_pd(f.n), p1 = _mm256_set1_pd(f.p1), p2 = _mm256_set1_pd(f.p2);
  const __m256d twoP1 = _mm256_set1_pd(2 * f.p1), two = _mm256_set1_pd(2);
  const __m256d zero = _mm256_setzero_pd(), noFit = _mm256_set1_pd(kNoFit);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256d q1 = _mm256_loadu_pd(s1 + i), q2 = _mm256_loadu_pd(s2 + i);
    const __m256d qp = _mm256_loadu_pd(s12 + i);
    const __m256d d = _mm256_sub_pd(_mm256_mul_pd(n, q2), _mm256_mul_pd(q1, q1));
    const __m256d a = _mm256_div_pd(_mm256_sub_pd(_mm256_mul_pd(n, qp), _mm256_mul_pd(q1, p1)), d);
    const __m256d b = _mm256_div_pd(_mm256_sub_pd(_mm256_mul_pd(q2, p1), _mm256_mul_pd(qp, q1)), d);
    const __m256d inner = _mm256_add_pd(
        _mm256_mul_pd(a, q2), _mm256_mul_pd(two, _mm256_sub_pd(_mm256_mul_pd(b, q1), qp)));
    const __m256d r =
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(a, inner),
                                    _mm256_mul_pd(b, _mm256_sub_pd(_mm256_mul_pd(b, n), twoP1))),
                      p2);
    const __m256d refused =
        _mm256_or_pd(_mm256_cmp_pd(d, zero, _CMP_EQ_OQ), _mm256_cmp_pd(a, zero, _CMP_LT_OQ));
    const __m256d kept = _mm256_and_pd(r, _mm256_cmp_pd(r, zero, _CMP_GT_OQ));
    _mm256_storeu_pd(out + i, _mm256_blendv_pd(kept, noFit, refused));
  }
  for (; i < count; ++i) out[i] = FitResidual(f, s1[i], s2[i], s12[i]);
}

#undef QM_ON_TWELVE
#undef QM_LOAD_LANE
#undef QM_STORE_LANE

}  // namespace limatch_pvt
