// The AVX2 form of the radial maps' rows. Only this file is compiled for
// the instructions (a target attribute); four points go in four double
// lanes through the point form's operations in its order (no fused
// multiply-adds, the square root correctly rounded as std::sqrt), so the
// results are bit-identical. Constants of the row are set once.
#include <immintrin.h>

#include "lens/calimap_pvt.h"

#define QM_AVX2 __attribute__((target("avx2")))

namespace {

// Runs f(x, y) over the row four points at a time. The two loads hold
// (x0 y0 x1 y1) and (x2 y2 x3 y3); unpacking gives x and y in the lane order
// (0 2 1 3), and unpacking the results puts them back in place.
template <class F>
QM_AVX2 inline int EachFour(int n, double* xy, const F& f) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    double* p = xy + 2 * i;
    const __m256d p0 = _mm256_loadu_pd(p), p1 = _mm256_loadu_pd(p + 4);
    __m256d x = _mm256_unpacklo_pd(p0, p1), y = _mm256_unpackhi_pd(p0, p1);
    f(x, y);
    _mm256_storeu_pd(p, _mm256_unpacklo_pd(x, y));
    _mm256_storeu_pd(p + 4, _mm256_unpackhi_pd(x, y));
  }
  return i;
}

QM_AVX2 inline __m256d Mul(__m256d a, __m256d b) { return _mm256_mul_pd(a, b); }
QM_AVX2 inline __m256d Add(__m256d a, __m256d b) { return _mm256_add_pd(a, b); }

// a a x x + y y, summed as the point form: ((a a) x) x + y y.
QM_AVX2 inline __m256d SquaredRadius(__m256d aa, __m256d x, __m256d y) {
  return Add(Mul(Mul(aa, x), x), Mul(y, y));
}

// (x f, y f).
QM_AVX2 inline void Scale(__m256d& x, __m256d& y, __m256d f) {
  x = Mul(x, f);
  y = Mul(y, f);
}

struct Quad {
  __m256d aa, one, k2;
  QM_AVX2 void operator()(__m256d& x, __m256d& y) const {
    Scale(x, y, Add(one, Mul(k2, SquaredRadius(aa, x, y))));
  }
};

struct Cube {
  __m256d aa, one, k2, k3;
  QM_AVX2 void operator()(__m256d& x, __m256d& y) const {
    const __m256d s = SquaredRadius(aa, x, y);
    Scale(x, y, Add(one, Mul(s, Add(k2, Mul(k3, _mm256_sqrt_pd(s))))));
  }
};

struct Quart {
  __m256d aa, one, k2, k3, k4;
  QM_AVX2 void operator()(__m256d& x, __m256d& y) const {
    const __m256d s = SquaredRadius(aa, x, y);
    Scale(x, y, Add(one, Mul(s, Add(Add(k2, Mul(k3, _mm256_sqrt_pd(s))), Mul(k4, s)))));
  }
};

struct QuartOnly {
  __m256d aa, one, k2, k4;
  QM_AVX2 void operator()(__m256d& x, __m256d& y) const {
    const __m256d s = SquaredRadius(aa, x, y);
    Scale(x, y, Add(one, Mul(s, Add(k2, Mul(k4, s)))));
  }
};

struct VScale {
  __m256d one, invVs;
  QM_AVX2 void operator()(__m256d& x, __m256d& y) const {
    y = Mul(y, invVs);
    Scale(x, y, one);
  }
};

// The eccentric maps' first steps: y1 = y / vs (as a product) and the
// squared radius a a x x + (e y1) y1.
QM_AVX2 inline __m256d EccentricRadius(__m256d aa, __m256d e, __m256d invVs, __m256d x,
                                       __m256d& y) {
  y = Mul(y, invVs);
  return Add(Mul(Mul(aa, x), x), Mul(Mul(e, y), y));
}

template <bool kCubic>
struct Full {
  __m256d aa, one, k2, k3, k4, invVs, e;
  QM_AVX2 void operator()(__m256d& x, __m256d& y) const {
    const __m256d s = EccentricRadius(aa, e, invVs, x, y);
    __m256d t = Mul(k4, s);
    if (kCubic) t = Add(t, Mul(k3, _mm256_sqrt_pd(s)));
    Scale(x, y, Add(one, Mul(s, Add(t, k2))));
  }
};

struct NegEcc {
  __m256d aa, one, invVs, e, nq, nqu, pq, pqu, sign;
  QM_AVX2 void operator()(__m256d& x, __m256d& y) const {
    const __m256d s = EccentricRadius(aa, e, invVs, x, y);
    const __m256d neg = Add(Add(one, Mul(nq, _mm256_xor_pd(s, sign))), Mul(Mul(nqu, s), s));
    const __m256d pos = Add(Add(one, Mul(pq, s)), Mul(Mul(pqu, s), s));
    Scale(x, y, _mm256_blendv_pd(pos, neg, _mm256_cmp_pd(s, _mm256_setzero_pd(), _CMP_LT_OQ)));
  }
};

QM_AVX2 inline __m256d Set(double v) { return _mm256_set1_pd(v); }

}  // namespace

QM_AVX2 int QuadRowAvx2(double k2, double a, int n, double* xy) {
  return EachFour(n, xy, Quad{Set(a * a), Set(1), Set(k2)});
}

QM_AVX2 int CubeRowAvx2(double k2, double k3, double a, int n, double* xy) {
  return EachFour(n, xy, Cube{Set(a * a), Set(1), Set(k2), Set(k3)});
}

QM_AVX2 int QuartRowAvx2(double k2, double k3, double k4, double a, int n, double* xy) {
  return EachFour(n, xy, Quart{Set(a * a), Set(1), Set(k2), Set(k3), Set(k4)});
}

QM_AVX2 int QuartOnlyRowAvx2(double k2, double k4, double a, int n, double* xy) {
  return EachFour(n, xy, QuartOnly{Set(a * a), Set(1), Set(k2), Set(k4)});
}

QM_AVX2 int VScaleRowAvx2(double invVs, int n, double* xy) {
  return EachFour(n, xy, VScale{Set(1), Set(invVs)});
}

QM_AVX2 int FullRowAvx2(double k2, double k3, double k4, double invVs, double e, double a, int n,
                        double* xy) {
  const __m256d aa = Set(a * a), one = Set(1);
  if (k3 == 0)
    return EachFour(n, xy, Full<false>{aa, one, Set(k2), Set(k3), Set(k4), Set(invVs), Set(e)});
  return EachFour(n, xy, Full<true>{aa, one, Set(k2), Set(k3), Set(k4), Set(invVs), Set(e)});
}

QM_AVX2 int NegEccRowAvx2(double invVs, double e, const double neg[2], const double pos[2],
                          double a, int n, double* xy) {
  return EachFour(n, xy,
                  NegEcc{Set(a * a), Set(1), Set(invVs), Set(e), Set(neg[0]), Set(neg[1]),
                         Set(pos[0]), Set(pos[1]), Set(-0.0)});
}
