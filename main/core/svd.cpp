#include "core/svd.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/base/assert.h"
#include "core/cpufeatures.h"
#include "core/base/errorlog.h"
#include "core/kernels.h"
#include "core/linalg_pvt.h"
#include "core/svd_pvt.h"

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

// The plain twins of the vector set in svd_avx.cpp.
void PlainAddScaled(double* dst, const double* src, double s, int n) {
  for (int j = 0; j < n; j++) dst[j] = dst[j] + s * src[j];
}

void PlainAddProducts(double* dst, const double* t, double s, int n) {
  for (int j = 0; j < n; j++) dst[j] = dst[j] + t[j] * s;
}

void PlainRowDots(const double* rows, ptrdiff_t stride, int count, const double* x, int len,
                  double* out) {
  for (int r = 0; r < count; r++) {
    const double* p = rows + r * stride;
    double dot = 0.0;
    for (int k = 0; k < len; k++) dot += p[k] * x[k];
    out[r] = dot;
  }
}

void PlainRotateSequence(double* a, ptrdiff_t stride, int rows, int count, const double* c,
                         const double* s) {
  if (count <= 0) return;
  for (int r = 0; r < rows; r++) {
    double x = a[r];
    for (int t = 0; t < count; t++) {
      double y = a[r + (t + 1) * stride];
      a[r + t * stride] = c[t] * x + s[t] * y;
      x = c[t] * y - s[t] * x;
    }
    a[r + count * stride] = x;
  }
}

// dst (cols x rows) = src (rows x cols) transposed, both packed.
void Transpose(const double* src, int rows, int cols, double* dst) {
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c)
      dst[static_cast<ptrdiff_t>(c) * rows + r] = src[static_cast<ptrdiff_t>(r) * cols + c];
}

// Rows of U and V that take the recorded rotations together: a panel of this
// many rows, stored column by column, so that each rotation walks contiguous
// memory that stays in the cache.
constexpr int kPanelRows = 32;
// Recorded rotations are applied once this many doubles of them are pending,
// which bounds the record's memory on large problems.
constexpr ptrdiff_t kMaxPendingDoubles = ptrdiff_t(1) << 20;

// Kinds of recorded operation.
constexpr double kSweep = 0.0;   // l, count, then c and s for V, c and s for U
constexpr double kCancel = 1.0;  // p, q, c, s: one rotation of U's columns p and q

// One decomposition, on row-major storage. In the reduction and the two
// accumulations (steps 1 to 3) every reflector update and every dot product
// across columns walks contiguous rows. The diagonalisation (step 4) decides
// its rotations from w and e alone, so they are recorded and applied to U and
// V afterwards, a panel of rows at a time through all of them: each row sees
// the same rotations in the same order, and U and V pass through the cache
// once rather than once per rotation. The operations on every element and
// their order are those of the textbook loops, so neither the storage nor the
// kernel set changes a bit of the result.
class Decomposition {
 public:
  Decomposition(const SvdKernels& kern, int m, int n, double* w, double* e, double* work,
                const int* cancel)
      : kern(kern),
        m(m),
        n(n),
        w(w),
        e(e),
        tmp(work),
        panel(work + (m > n ? m : n)),
        cancel(cancel),
        record(panel + static_cast<ptrdiff_t>(kPanelRows) * n),
        recordSize(InitialRecord(n)) {}
  ~Decomposition() {
    if (recordOwned) std::free(record);
  }

  // Room the work array needs, in doubles.
  static ptrdiff_t WorkSize(int m, int n) {
    return (m > n ? m : n) + static_cast<ptrdiff_t>(kPanelRows) * n + InitialRecord(n);
  }

  // Steps 1 to 3 on a (m x n) and v (n x n), both row-major: a becomes U.
  // Returns -1, or kSvdCancelled.
  int Reduce(double* a, double* v);
  // Step 4 on the U and V that Reduce left. Returns -1, the index that did
  // not converge, or kSvdCancelled (U and V then lack the last rotations).
  int Diagonalise(double* u, double* v);

 private:
  bool Cancelled() const { return cancel && __atomic_load_n(cancel, __ATOMIC_RELAXED) != 0; }
  // Room for `count` more recorded doubles, applying the pending ones first
  // when the record would pass its bound.
  double* Reserve(ptrdiff_t count, double* u, double* v);
  // Applies every pending rotation to U and V and empties the record.
  void Flush(double* u, double* v);
  void ApplyTo(double* x, int rows, bool isU);
  // The kernels' row updates; runs shorter than a vector step stay inline,
  // where the call would cost more than the work (narrow matrices).
  void AddScaled(double* dst, const double* src, double s, int count) const {
    (count >= 4 ? kern.addScaled : PlainAddScaled)(dst, src, s, count);
  }
  void AddProducts(double* dst, const double* t, double s, int count) const {
    (count >= 4 ? kern.addProducts : PlainAddProducts)(dst, t, s, count);
  }
  // The record's first block, inside the work array: a few sweeps, so that
  // small problems allocate nothing more.
  static ptrdiff_t InitialRecord(int n) { return 64 + 8 * static_cast<ptrdiff_t>(n); }

  const SvdKernels& kern;
  const int m;
  const int n;
  double* const w;
  double* const e;
  double* const tmp;    // max(m, n) doubles: dot products and reflector factors
  double* const panel;  // kPanelRows x n, column by column
  const int* const cancel;
  double anorm = 0.0;
  double* record;  // the pending rotations
  ptrdiff_t recordUsed = 0;
  ptrdiff_t recordSize;
  bool recordOwned = false;  // grown onto the heap
};

int Decomposition::Reduce(double* a, double* v) {
  auto A = [a, this](int r, int c) -> double& { return a[static_cast<ptrdiff_t>(r) * n + c]; };
  auto V = [v, this](int r, int c) -> double& { return v[static_cast<ptrdiff_t>(r) * n + c]; };
  double g = 0.0;
  double scale = 0.0;
  int l = 0;

  // 1. Householder reduction to upper bidiagonal form.
  for (int i = 0; i < n; ++i) {
    if (Cancelled()) return kSvdCancelled;
    l = i + 1;
    e[i] = scale * g;
    g = 0.0;
    scale = 0.0;
    double s = 0.0;
    for (int k = i; k < m; ++k) scale += std::fabs(A(k, i));
    if (scale != 0.0) {
      for (int k = i; k < m; ++k) {
        A(k, i) /= scale;
        s += A(k, i) * A(k, i);
      }
      double f = A(i, i);
      g = -WithSignOf(std::sqrt(s), f);
      double h = f * g - s;
      A(i, i) = f - g;
      if (l < n) {
        // Column j's dot product with column i, for every later j at once.
        for (int j = l; j < n; ++j) tmp[j] = 0.0;
        for (int k = i; k < m; ++k) AddScaled(tmp + l, &A(k, l), A(k, i), n - l);
        for (int j = l; j < n; ++j) tmp[j] = tmp[j] / h;
        for (int k = i; k < m; ++k) AddProducts(&A(k, l), tmp + l, A(k, i), n - l);
      }
      for (int k = i; k < m; ++k) A(k, i) *= scale;
    }
    w[i] = scale * g;

    g = 0.0;
    scale = 0.0;
    s = 0.0;
    if (i < n - 1) {
      if (Cancelled()) return kSvdCancelled;
      for (int k = l; k < n; ++k) scale += std::fabs(A(i, k));
      if (scale != 0.0) {
        for (int k = l; k < n; ++k) {
          A(i, k) /= scale;
          s += A(i, k) * A(i, k);
        }
        double f = A(i, l);
        g = -WithSignOf(std::sqrt(s), f);
        double h = f * g - s;
        A(i, l) = f - g;
        for (int k = l; k < n; ++k) e[k] = A(i, k) / h;
        if (l < m) {
          kern.rowDots(&A(l, l), n, m - l, &A(i, l), n - l, tmp);
          for (int j = l; j < m; ++j) AddScaled(&A(j, l), e + l, tmp[j - l], n - l);
        }
        for (int k = l; k < n; ++k) A(i, k) *= scale;
      }
    }
    double span = std::fabs(w[i]) + std::fabs(e[i]);
    if (span > anorm) anorm = span;
  }

  // 2. Right-hand transformations into V. g is the last row step's g.
  for (int i = n - 1; i >= 0; --i) {
    if (Cancelled()) return kSvdCancelled;
    if (i < n - 1) {
      if (g != 0.0) {
        // Divided twice to keep clear of underflow.
        for (int j = l; j < n; ++j) V(j, i) = (A(i, j) / A(i, l)) / g;
        for (int j = l; j < n; ++j) tmp[j] = 0.0;
        for (int k = l; k < n; ++k) AddScaled(tmp + l, &V(k, l), A(i, k), n - l);
        for (int k = l; k < n; ++k) AddProducts(&V(k, l), tmp + l, V(k, i), n - l);
      }
      for (int j = l; j < n; ++j) {
        V(i, j) = 0.0;
        V(j, i) = 0.0;
      }
    }
    V(i, i) = 1.0;
    g = e[i];
    l = i;
  }

  // 3. Left-hand transformations, in place into U.
  for (int i = n - 1; i >= 0; --i) {
    if (Cancelled()) return kSvdCancelled;
    l = i + 1;
    g = w[i];
    for (int j = l; j < n; ++j) A(i, j) = 0.0;
    if (g != 0.0) {
      g = 1.0 / g;
      if (l < n) {
        for (int j = l; j < n; ++j) tmp[j] = 0.0;
        for (int k = l; k < m; ++k) AddScaled(tmp + l, &A(k, l), A(k, i), n - l);
        for (int j = l; j < n; ++j) tmp[j] = (tmp[j] / A(i, i)) * g;
        for (int k = i; k < m; ++k) AddProducts(&A(k, l), tmp + l, A(k, i), n - l);
      }
      for (int j = i; j < m; ++j) A(j, i) *= g;
    } else {
      for (int j = i; j < m; ++j) A(j, i) = 0.0;
    }
    A(i, i) += 1.0;
  }
  return -1;
}

double* Decomposition::Reserve(ptrdiff_t count, double* u, double* v) {
  if (recordUsed + count > recordSize) {
    if (recordUsed > 0 && recordUsed + count > kMaxPendingDoubles) Flush(u, v);
    if (recordUsed + count > recordSize) {
      ptrdiff_t size = 2 * recordSize;
      while (size < recordUsed + count) size *= 2;
      if (recordOwned) {
        record = ReallocDoubles(record, size);
      } else {
        double* grown = AllocDoubles(size);
        if (recordUsed > 0)
          std::memcpy(grown, record, static_cast<size_t>(recordUsed) * sizeof(double));
        record = grown;
        recordOwned = true;
      }
      recordSize = size;
    }
  }
  double* at = record + recordUsed;
  recordUsed += count;
  return at;
}

// The recorded rotations on x (rows x n, row-major), one panel of rows at a
// time. A panel is at most kPanelRows high, a whole number of vector steps:
// rows past the matrix are zeros, which stay zero.
void Decomposition::ApplyTo(double* x, int rows, bool isU) {
  const int ph = rows < kPanelRows ? (rows + 3) & ~3 : kPanelRows;
  auto col = [this, ph](double c) { return panel + static_cast<ptrdiff_t>(c) * ph; };
  for (int r0 = 0; r0 < rows; r0 += ph) {
    const int h = rows - r0 < ph ? rows - r0 : ph;
    for (int c = 0; c < n; ++c) {
      for (int r = 0; r < h; ++r) col(c)[r] = x[static_cast<ptrdiff_t>(r0 + r) * n + c];
      for (int r = h; r < ph; ++r) col(c)[r] = 0.0;
    }
    for (const double* p = record; p < record + recordUsed;) {
      if (p[0] == kSweep) {
        const int count = static_cast<int>(p[2]);
        const double* cs = p + 3 + (isU ? 2 * count : 0);
        kern.rotateSequence(col(p[1]), ph, ph, count, cs, cs + count);
        p += 3 + 4 * count;
      } else {
        if (isU) kern.rotatePairs(col(p[1]), col(p[2]), ph, p[3], p[4]);
        p += 5;
      }
    }
    for (int c = 0; c < n; ++c)
      for (int r = 0; r < h; ++r) x[static_cast<ptrdiff_t>(r0 + r) * n + c] = col(c)[r];
  }
}

void Decomposition::Flush(double* u, double* v) {
  if (recordUsed == 0) return;
  ApplyTo(u, m, true);
  ApplyTo(v, n, false);
  recordUsed = 0;
}

int Decomposition::Diagonalise(double* u, double* v) {
  double* flip = tmp;  // flip[k] = 1 where column k of V changes sign
  for (int j = 0; j < n; ++j) flip[j] = 0.0;
  int result = -1;
  for (int k = n - 1; k >= 0 && result == -1; --k) {
    if (Cancelled()) return kSvdCancelled;
    for (int its = 0;; ++its) {
      // Split test. e[0] is always 0, so the scan stops at l = 0 unless
      // anorm is not finite; then the value is taken as converged as it is.
      int l;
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
          double* op = Reserve(5, u, v);
          op[0] = kCancel;
          op[1] = nm;
          op[2] = i;
          op[3] = c;
          op[4] = s;
        }
      }
      double z = w[k];
      if (l == k) {
        if (z < 0.0) {
          // No later rotation touches column k of V: its sign changes
          // once the pending rotations are in.
          w[k] = -z;
          flip[k] = 1.0;
        }
        break;
      }
      if (its == kMaxSweeps) {
        result = k;
        break;
      }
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
      const int count = k - l;
      double* op = Reserve(3 + 4 * static_cast<ptrdiff_t>(count), u, v);
      op[0] = kSweep;
      op[1] = l;
      op[2] = count;
      double* cv = op + 3;
      double* sv = cv + count;
      double* cu = sv + count;
      double* su = cu + count;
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
        cv[j - l] = c;
        sv[j - l] = s;
        z = Hyp(f, h);
        w[j] = z;
        if (z != 0.0) {
          c = f / z;
          s = h / z;
        }
        f = c * gg + s * y;
        x = c * y - s * gg;
        cu[j - l] = c;
        su[j - l] = s;
      }
      e[l] = 0.0;
      e[k] = f;
      w[k] = x;
    }
  }
  Flush(u, v);
  for (int j = 0; j < n; ++j) {
    double* row = v + static_cast<ptrdiff_t>(j) * n;
    for (int c = 0; c < n; ++c)
      if (flip[c] != 0.0) row[c] = -row[c];
  }
  return result;
}

}  // namespace

const SvdKernels kSvdKernelsPlain = {PlainAddScaled, PlainAddProducts, PlainRowDots,
                                     PlainRotateSequence, plain::VecRotatePairs};

const SvdKernels& SvdKernelsFor(uint16_t features) {
  return (features & PF_AVX) ? kSvdKernelsAvx : kSvdKernelsPlain;
}

namespace {

// Work memory of one call: on the stack for small problems (they are many,
// and a heap block would cost as much as the decomposition), else the heap.
class WorkMemory {
 public:
  explicit WorkMemory(ptrdiff_t count) : p(count <= kLocal ? local : AllocDoubles(count)) {}
  ~WorkMemory() {
    if (p != local) std::free(p);
  }
  WorkMemory(const WorkMemory&) = delete;
  WorkMemory& operator=(const WorkMemory&) = delete;
  double* const p;

 private:
  static constexpr ptrdiff_t kLocal = 1024;
  double local[kLocal];
};

}  // namespace

int SvdDecomposeRowsWith(const SvdKernels& kern, double* a, double* v, int m, int n, double* w,
                         double* scratch) {
  QM_ASSERT(m >= n);
  const ptrdiff_t size = Decomposition::WorkSize(m, n);
  WorkMemory work(size + (scratch ? 0 : n));
  double* e = scratch ? scratch : work.p + size;
  Decomposition d(kern, m, n, w, e, work.p, nullptr);
  d.Reduce(a, v);
  return d.Diagonalise(a, v);
}

int SvdDecomposeColsWith(const SvdKernels& kern, double* a, double* v, int m, int n, double* w,
                         const int* cancel) {
  QM_ASSERT(m >= n);
  const ptrdiff_t size = Decomposition::WorkSize(m, n);
  const ptrdiff_t un = static_cast<ptrdiff_t>(m) * n;
  const ptrdiff_t vn = static_cast<ptrdiff_t>(n) * n;
  WorkMemory work(size + n + un + vn);
  double* e = work.p + size;
  double* ur = e + n;
  double* vr = ur + un;
  // The 32-bit product decides, as the callers size their problems by it.
  const bool watch = cancel && static_cast<int>(static_cast<unsigned>(m) * static_cast<unsigned>(n)) >=
                                   kSvdCancelMinElements;
  Decomposition d(kern, m, n, w, e, work.p, watch ? cancel : nullptr);
  Transpose(a, n, m, ur);
  int result = d.Reduce(ur, vr);
  if (result == -1) result = d.Diagonalise(ur, vr);
  if (result != kSvdCancelled) {
    Transpose(ur, m, n, a);
    Transpose(vr, n, n, v);
  }
  return result;
}

int SingularValueDecompose(double* a, double* v, int m, int n, double* w, double* scratch) {
  return SvdDecomposeRowsWith(SvdKernelsFor(ProcessorFeatures()), a, v, m, n, w, scratch);
}

int SingularValueDecomposeCols(double* a, double* v, int m, int n, double* w, const int* cancel) {
  return SvdDecomposeColsWith(SvdKernelsFor(ProcessorFeatures()), a, v, m, n, w, cancel);
}
