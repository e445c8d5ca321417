#include "core/svd.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "core/assert.h"
#include "core/errorlog.h"
#include "core/kernels.h"
#include "core/linalg_pvt.h"

namespace {

constexpr int kMaxSweeps = 100;
// Sweeps from this count on are traced: a value that needs them is suspect.
constexpr int kTraceFromSweep = 31;

// sqrt(a² + b²) without overflow, carrying the sign of the argument of larger
// magnitude. The sign is deliberate: rotations built from it may flip a
// singular value, which the convergence step turns positive again.
double Hyp(double a, double b) {
  if (std::fabs(a) > std::fabs(b)) {
    double r = b / a;
    return a * std::sqrt(1.0 + r * r);
  }
  if (b != 0.0) {
    double r = a / b;
    return b * std::sqrt(1.0 + r * r);
  }
  return a;
}

double WithSignOf(double magnitude, double sign) {
  return sign >= 0.0 ? std::fabs(magnitude) : -std::fabs(magnitude);
}

// Row-major storage: A(r, c) at r·n + c, V likewise. Its rotations compute
// element for element what VecRotatePairs does on the runs of ColStore.
struct RowStore {
  double* a;
  double* v;
  int m;
  int n;
  double& A(int r, int c) const { return a[static_cast<ptrdiff_t>(r) * n + c]; }
  double& V(int r, int c) const { return v[static_cast<ptrdiff_t>(r) * n + c]; }
  void RotateU(int p, int q, double c, double s) const {
    for (int r = 0; r < m; ++r) {
      double x = A(r, p);
      double y = A(r, q);
      A(r, p) = c * x + s * y;
      A(r, q) = c * y - s * x;
    }
  }
  void RotateV(int p, int q, double c, double s) const {
    for (int r = 0; r < n; ++r) {
      double x = V(r, p);
      double y = V(r, q);
      V(r, p) = c * x + s * y;
      V(r, q) = c * y - s * x;
    }
  }
  bool Cancelled() const { return false; }
};

// Column storage: A(r, c) at c·m + r, V(r, c) at c·n + r; rotations run over
// contiguous singular-vector runs.
struct ColStore {
  double* a;
  double* v;
  int m;
  int n;
  const int* cancel;  // null when not watched
  double& A(int r, int c) const { return a[static_cast<ptrdiff_t>(c) * m + r]; }
  double& V(int r, int c) const { return v[static_cast<ptrdiff_t>(c) * n + r]; }
  void RotateU(int p, int q, double c, double s) const {
    VecRotatePairs(&A(0, p), &A(0, q), m, c, s);
  }
  void RotateV(int p, int q, double c, double s) const {
    VecRotatePairs(&V(0, p), &V(0, q), n, c, s);
  }
  bool Cancelled() const { return cancel && __atomic_load_n(cancel, __ATOMIC_RELAXED) != 0; }
};

// One algorithm for both storages, so that the two entry points agree bit for
// bit: every element sees the same operations in the same order.
template <typename Store>
int Decompose(const Store& st, double* w, double* e) {
  const int m = st.m;
  const int n = st.n;
  double g = 0.0;
  double scale = 0.0;
  double anorm = 0.0;
  int l = 0;

  // 1. Householder reduction to upper bidiagonal form.
  for (int i = 0; i < n; ++i) {
    if (st.Cancelled()) return kSvdCancelled;
    l = i + 1;
    e[i] = scale * g;
    g = 0.0;
    scale = 0.0;
    double s = 0.0;
    for (int k = i; k < m; ++k) scale += std::fabs(st.A(k, i));
    if (scale != 0.0) {
      for (int k = i; k < m; ++k) {
        st.A(k, i) /= scale;
        s += st.A(k, i) * st.A(k, i);
      }
      double f = st.A(i, i);
      g = -WithSignOf(std::sqrt(s), f);
      double h = f * g - s;
      st.A(i, i) = f - g;
      for (int j = l; j < n; ++j) {
        double dot = 0.0;
        for (int k = i; k < m; ++k) dot += st.A(k, i) * st.A(k, j);
        double t = dot / h;
        for (int k = i; k < m; ++k) st.A(k, j) += t * st.A(k, i);
      }
      for (int k = i; k < m; ++k) st.A(k, i) *= scale;
    }
    w[i] = scale * g;

    g = 0.0;
    scale = 0.0;
    s = 0.0;
    if (i < n - 1) {
      if (st.Cancelled()) return kSvdCancelled;
      for (int k = l; k < n; ++k) scale += std::fabs(st.A(i, k));
      if (scale != 0.0) {
        for (int k = l; k < n; ++k) {
          st.A(i, k) /= scale;
          s += st.A(i, k) * st.A(i, k);
        }
        double f = st.A(i, l);
        g = -WithSignOf(std::sqrt(s), f);
        double h = f * g - s;
        st.A(i, l) = f - g;
        for (int k = l; k < n; ++k) e[k] = st.A(i, k) / h;
        for (int j = l; j < m; ++j) {
          double dot = 0.0;
          for (int k = l; k < n; ++k) dot += st.A(j, k) * st.A(i, k);
          for (int k = l; k < n; ++k) st.A(j, k) += dot * e[k];
        }
        for (int k = l; k < n; ++k) st.A(i, k) *= scale;
      }
    }
    double span = std::fabs(w[i]) + std::fabs(e[i]);
    if (span > anorm) anorm = span;
  }

  // 2. Right-hand transformations into V. g is the last row step's g.
  for (int i = n - 1; i >= 0; --i) {
    if (st.Cancelled()) return kSvdCancelled;
    if (i < n - 1) {
      if (g != 0.0) {
        // Divided twice to keep clear of underflow.
        for (int j = l; j < n; ++j) st.V(j, i) = (st.A(i, j) / st.A(i, l)) / g;
        for (int j = l; j < n; ++j) {
          double dot = 0.0;
          for (int k = l; k < n; ++k) dot += st.A(i, k) * st.V(k, j);
          for (int k = l; k < n; ++k) st.V(k, j) += dot * st.V(k, i);
        }
      }
      for (int j = l; j < n; ++j) {
        st.V(i, j) = 0.0;
        st.V(j, i) = 0.0;
      }
    }
    st.V(i, i) = 1.0;
    g = e[i];
    l = i;
  }

  // 3. Left-hand transformations, in place into U.
  for (int i = n - 1; i >= 0; --i) {
    if (st.Cancelled()) return kSvdCancelled;
    l = i + 1;
    g = w[i];
    for (int j = l; j < n; ++j) st.A(i, j) = 0.0;
    if (g != 0.0) {
      g = 1.0 / g;
      for (int j = l; j < n; ++j) {
        double dot = 0.0;
        for (int k = l; k < m; ++k) dot += st.A(k, i) * st.A(k, j);
        double f = (dot / st.A(i, i)) * g;
        for (int k = i; k < m; ++k) st.A(k, j) += f * st.A(k, i);
      }
      for (int j = i; j < m; ++j) st.A(j, i) *= g;
    } else {
      for (int j = i; j < m; ++j) st.A(j, i) = 0.0;
    }
    st.A(i, i) += 1.0;
  }

  // 4. Diagonalisation of the bidiagonal form.
  for (int k = n - 1; k >= 0; --k) {
    if (st.Cancelled()) return kSvdCancelled;
    for (int its = 0;; ++its) {
      // Split test. e[0] is always 0, so the scan stops at l = 0 unless
      // anorm is not finite; then the value is taken as converged as it is.
      bool cancelFirst = true;
      bool ranPast = true;
      for (l = k; l >= 0; --l) {
        if (std::fabs(e[l]) + anorm == anorm) {
          cancelFirst = false;
          ranPast = false;
          break;
        }
        if (l == 0) break;
        if (std::fabs(w[l - 1]) + anorm == anorm) {
          ranPast = false;
          break;
        }
      }
      if (ranPast) break;
      if (cancelFirst) {
        const int nm = l - 1;
        double c = 0.0;
        double s = 1.0;
        for (int i = l; i <= k; ++i) {
          double f = s * e[i];
          e[i] = c * e[i];
          if (std::fabs(f) + anorm == anorm) break;
          double gg = w[i];
          double h = Hyp(f, gg);
          w[i] = h;
          c = gg / h;
          s = -f / h;
          st.RotateU(nm, i, c, s);
        }
      }
      double z = w[k];
      if (l == k) {
        if (z < 0.0) {
          w[k] = -z;
          for (int j = 0; j < n; ++j) st.V(j, k) = -st.V(j, k);
        }
        break;
      }
      if (its == kMaxSweeps) return k;
      if (its >= kTraceFromSweep) DebugLog("its %d\n", its);

      // Shift from the bottom 2 x 2 minor.
      double x = w[l];
      double y = w[k - 1];
      double gg = e[k - 1];
      double h = e[k];
      double f = 0.5 * (((z + gg) / h) * ((gg - z) / y) + y / h - h / y);
      gg = Hyp(f, 1.0);
      f = (h / x) * (y / (f + WithSignOf(gg, f)) - h) + (x - z * (z / x));

      // One implicit QR sweep.
      double c = 1.0;
      double s = 1.0;
      for (int j = l; j < k; ++j) {
        const int i = j + 1;
        gg = e[i];
        y = w[i];
        h = s * gg;
        gg = c * gg;
        z = Hyp(f, h);
        e[j] = z;
        c = f / z;
        s = h / z;
        f = x * c + gg * s;
        gg = gg * c - x * s;
        h = y * s;
        y = y * c;
        st.RotateV(j, i, c, s);
        z = Hyp(f, h);
        w[j] = z;
        if (z != 0.0) {
          c = f / z;
          s = h / z;
        }
        f = c * gg + s * y;
        x = c * y - s * gg;
        st.RotateU(j, i, c, s);
      }
      e[l] = 0.0;
      e[k] = f;
      w[k] = x;
    }
  }
  return -1;
}

}  // namespace

int SingularValueDecompose(double* a, double* v, int m, int n, double* w, double* scratch) {
  QM_ASSERT(m >= n);
  double* own = scratch ? nullptr : AllocDoubles(n);
  RowStore st{a, v, m, n};
  int result = Decompose(st, w, scratch ? scratch : own);
  std::free(own);
  return result;
}

int SingularValueDecomposeCols(double* a, double* v, int m, int n, double* w, const int* cancel) {
  QM_ASSERT(m >= n);
  double* e = AllocDoubles(n);
  // The 32-bit product decides, as the callers size their problems by it.
  const bool watch = cancel && static_cast<int>(static_cast<unsigned>(m) * static_cast<unsigned>(n)) >=
                                   kSvdCancelMinElements;
  ColStore st{a, v, m, n, watch ? cancel : nullptr};
  int result = Decompose(st, w, e);
  std::free(e);
  return result;
}
