/*
 * Turns each element above the diagonal to zero in turn with a plane rotation. A rotation shifts
 * two diagonal values, held in d, and is applied to the columns of V as well, which starts as the
 * identity and so collects the eigenvectors. Later rotations can refill a cleared element, so
 * sweeps repeat until the upper triangle sums to exactly zero or the limit is reached.
 */
#include "core/symeig.h"

#include <cmath>
#include <cstdlib>

#include "core/base/assert.h"
#include "core/linalg_pvt.h"

namespace {

constexpr int kMaxSweeps = 50;
// The first sweeps skip small elements (threshold 0.2·sm/n²) so that the
// large ones are rotated away first.
constexpr int kThresholdSweeps = 3;
// From this size on, elements negligible against both diagonal entries are
// set to 0 without a rotation.
constexpr int64_t kZeroNegligibleFrom = 4;

// g and h keep the old pair, since both results need both; with tau = s / (1 + c) this equals x =
// c*g - s*h and y = s*g + c*h.
inline void Rotate(double& x, double& y, double s, double tau) {
  const double g = x;
  const double h = y;
  x = g - s * (h + g * tau);
  y = h + s * (g - h * tau);
}

}  // namespace

bool SymEigen(Matrix& matA, Matrix& d, Matrix& V) {
  QM_ASSERT(matA.m == matA.n);
  const int64_t n = matA.n;
  d.Resize(n, 1);
  V.Resize(n, n);
  for (int64_t i = 0; i < n * n; ++i) V.data[i] = 0.0;
  for (int64_t i = 0; i < n; ++i) V.data[i * n + i] = 1.0;
  double* b = AllocDoubles(2 * n);
  double* z = b + n;
  for (int64_t i = 0; i < n; ++i) {
    b[i] = matA.data[i * n + i];
    d.data[i] = b[i];
    z[i] = 0.0;
  }
  auto A = [&](int64_t r, int64_t c) -> double& { return matA.data[r * n + c]; };

  bool converged = false;
  for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
    double sm = 0.0;
    for (int64_t p = 0; p < n - 1; ++p)
      for (int64_t q = p + 1; q < n; ++q) sm += std::fabs(A(p, q));
    // Tested only as a sweep starts, so a matrix cleared by the last sweep still returns false.
    if (sm == 0.0) {
      converged = true;
      break;
    }
    const double thresh = sweep < kThresholdSweeps ? 0.2 * sm / static_cast<double>(n * n) : 0.0;
    for (int64_t p = 0; p < n - 1; ++p) {
      for (int64_t q = p + 1; q < n; ++q) {
        const double g = 100.0 * std::fabs(A(p, q));
        if (n >= kZeroNegligibleFrom && std::fabs(d.data[p]) + g == std::fabs(d.data[p]) &&
            std::fabs(d.data[q]) + g == std::fabs(d.data[q])) {
          A(p, q) = 0.0;
          continue;
        }
        if (!(std::fabs(A(p, q)) > thresh)) continue;
        double h = d.data[q] - d.data[p];
        double t;
        if (std::fabs(h) + g == std::fabs(h)) {
          t = A(p, q) / h;
        } else {
          // With diagonal 2, 2 and element 1, h = 0 gives theta = 0 and t = 1, and d becomes 1, 3.
          const double theta = 0.5 * h / A(p, q);
          t = 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
          if (theta < 0.0) t = -t;
        }
        const double c = 1.0 / std::sqrt(t * t + 1.0);
        const double s = t * c;
        const double tau = s / (1.0 + c);
        h = t * A(p, q);
        z[p] -= h;
        z[q] += h;
        d.data[p] -= h;
        d.data[q] += h;
        A(p, q) = 0.0;
        // Three ranges keep every access above the diagonal: for p = 1, q = 3, n = 5 the pairs are
        // (0,1)/(0,3), (1,2)/(2,3) and (1,4)/(3,4).
        for (int64_t j = 0; j < p; ++j) Rotate(A(j, p), A(j, q), s, tau);
        for (int64_t j = p + 1; j < q; ++j) Rotate(A(p, j), A(j, q), s, tau);
        for (int64_t j = q + 1; j < n; ++j) Rotate(A(p, j), A(q, j), s, tau);
        for (int64_t j = 0; j < n; ++j) Rotate(V.data[j * n + p], V.data[j * n + q], s, tau);
      }
    }
    for (int64_t i = 0; i < n; ++i) {
      b[i] += z[i];
      d.data[i] = b[i];
      z[i] = 0.0;
    }
  }
  std::free(b);
  return converged;
}
