#include "solver/symsolve.h"

#include <immintrin.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/assert.h"
#include "core/cpufeatures.h"
#include "core/parallel.h"

namespace {

// Rows of the trailing block below which a reduction step runs on the
// caller: the pool's hand-over costs more than the rows.
constexpr int64_t kParallelRows = 96;

// Sweeps of one eigenvalue before the QL iteration counts as failed.
constexpr int kMaxSweeps = 60;

bool Cancelled(const int* cancel, bool watch) { return watch && cancel && *cancel != 0; }

// The work state of one reduction step k: a is the n x n work matrix (full
// symmetric storage); row k - 1 holds the previous reflector vector vp
// (global indices, first element at k) and wp its companion, so the pending
// update of the trailing block is a_ij -= vp_i wp_j + wp_i vp_j; row k holds
// the new reflector vector v (first element at k + 1).
struct ReduceStep {
  double* a;
  int64_t n;
  int64_t k;
  const double* vp;  // null at step 0 (nothing pending)
  const double* wp;
  const double* v;
  double* p;  // p_i = Σj a_ij v_j over the updated trailing block
};

// Brings row i (i > k) up to date over columns k + 1 .. n - 1 and forms p_i:
// the plain loop. Its sum runs in four interleaved partial sums, as the
// vector twin's lanes do, so both give the same bits.
void ReduceRowPlain(double* row, int64_t j0, int64_t n, const double* vp, const double* wp,
                    double vi, double wi, const double* v, double* out) {
  if (vp)
    for (int64_t j = j0; j < n; ++j) row[j] -= vi * wp[j] + wi * vp[j];
  double acc[4] = {0, 0, 0, 0};
  int64_t j = j0;
  for (; j + 4 <= n; j += 4)
    for (int q = 0; q < 4; ++q) acc[q] += row[j + q] * v[j + q];
  double sum = (acc[0] + acc[1]) + (acc[2] + acc[3]);
  for (; j < n; ++j) sum += row[j] * v[j];
  *out = sum;
}

__attribute__((target("avx"))) void ReduceRowAvx(double* row, int64_t j0, int64_t n,
                                                 const double* vp, const double* wp, double vi,
                                                 double wi, const double* v, double* out) {
  __m256d acc = _mm256_setzero_pd();
  int64_t j = j0;
  if (vp) {
    const __m256d a = _mm256_set1_pd(vi), b = _mm256_set1_pd(wi);
    for (; j + 4 <= n; j += 4) {
      const __m256d t = _mm256_add_pd(_mm256_mul_pd(a, _mm256_loadu_pd(wp + j)),
                                      _mm256_mul_pd(b, _mm256_loadu_pd(vp + j)));
      const __m256d r = _mm256_sub_pd(_mm256_loadu_pd(row + j), t);
      _mm256_storeu_pd(row + j, r);
      acc = _mm256_add_pd(acc, _mm256_mul_pd(r, _mm256_loadu_pd(v + j)));
    }
    for (int64_t k = j; k < n; ++k) row[k] -= vi * wp[k] + wi * vp[k];
  } else {
    for (; j + 4 <= n; j += 4)
      acc = _mm256_add_pd(acc, _mm256_mul_pd(_mm256_loadu_pd(row + j), _mm256_loadu_pd(v + j)));
  }
  alignas(32) double lane[4];
  _mm256_store_pd(lane, acc);
  double sum = (lane[0] + lane[1]) + (lane[2] + lane[3]);
  for (; j < n; ++j) sum += row[j] * v[j];
  *out = sum;
}

void ReduceRow(const ReduceStep& s, int64_t i) {
  const double vi = s.vp ? s.vp[i] : 0, wi = s.vp ? s.wp[i] : 0;
  auto* kernel = (ProcessorFeatures & PF_AVX) ? ReduceRowAvx : ReduceRowPlain;
  kernel(s.a + i * s.n, s.k + 1, s.n, s.vp, s.wp, vi, wi, s.v, s.p + i);
}

class ReduceRowsTask : public ParallelTask {
 public:
  explicit ReduceRowsTask(const ReduceStep& s) : s_(s) {}
  void Run(int first, int count, int) override {
    for (int i = first; i < first + count; ++i) ReduceRow(s_, i);
  }

 private:
  const ReduceStep& s_;
};

void RunRows(ParallelPool* pool, const ReduceStep& s) {
  const int64_t first = s.k + 1;
  const int64_t rows = s.n - first;
  const int threads = pool ? pool->threads : 1;
  if (rows < kParallelRows || threads <= 1) {
    for (int64_t i = first; i < s.n; ++i) ReduceRow(s, i);
    return;
  }
  ReduceRowsTask task(s);
  const int64_t quantum = (rows + 4 * threads - 1) / (4 * threads);
  ParallelPool::Run(pool, &task, static_cast<int>(first), static_cast<int>(rows),
                    static_cast<int>(quantum));
}

// Applies the pending update to row i over columns j0 .. n - 1.
void ApplyPending(double* a, int64_t n, int64_t i, int64_t j0, const double* vp, const double* wp) {
  double* row = a + i * n;
  for (int64_t j = j0; j < n; ++j) row[j] -= vp[i] * wp[j] + wp[i] * vp[j];
}

// Householder reduction of the symmetric a to tridiagonal form: d the
// diagonal, e the off-diagonal (e[i] couples i and i + 1), tau the
// reflector factors; reflector k is row k of a from column k + 1 on (its
// first element 1). Returns false when cancelled.
bool Tridiagonalise(double* a, int64_t n, double* d, double* e, double* tau, ParallelPool* pool,
                    const int* cancel, bool watch) {
  std::vector<double> p(static_cast<size_t>(n)), w0(static_cast<size_t>(n)), w1(static_cast<size_t>(n));
  const double* vp = nullptr;
  double* wp = w0.data();
  double* wn = w1.data();
  for (int64_t k = 0; k + 2 < n; ++k) {
    if (Cancelled(cancel, watch)) return false;
    double* row = a + k * n;
    if (vp) ApplyPending(a, n, k, k, vp, wp);
    d[k] = row[k];
    // The reflector that maps row k's tail onto its first element.
    const double alpha = row[k + 1];
    double tail = 0;
    for (int64_t j = k + 2; j < n; ++j) tail = std::hypot(tail, row[j]);
    double t = 0;
    if (tail == 0) {
      e[k] = alpha;
    } else {
      const double beta = -std::copysign(std::hypot(alpha, tail), alpha);
      t = (beta - alpha) / beta;
      const double scale = 1.0 / (alpha - beta);
      for (int64_t j = k + 2; j < n; ++j) row[j] *= scale;
      e[k] = beta;
    }
    row[k + 1] = 1.0;
    tau[k] = t;
    ReduceStep s{a, n, k, vp, wp, row, p.data()};
    RunRows(pool, s);
    // w = τ p - (τ² / 2)(pᵀ v) v over k + 1 .. n - 1.
    double pv = 0;
    for (int64_t j = k + 1; j < n; ++j) pv += p[j] * row[j];
    const double half = 0.5 * t * t * pv;
    for (int64_t j = k + 1; j < n; ++j) wn[j] = t * p[j] - half * row[j];
    vp = row;
    std::swap(wp, wn);
  }
  // The last two rows take the last pending update.
  const int64_t last = n >= 2 ? n - 2 : 0;
  if (vp)
    for (int64_t i = last; i < n; ++i) ApplyPending(a, n, i, last, vp, wp);
  if (n >= 2) {
    d[n - 2] = a[(n - 2) * n + n - 2];
    e[n - 2] = a[(n - 2) * n + n - 1];
  }
  if (n >= 1) d[n - 1] = a[(n - 1) * n + n - 1];
  if (n >= 1) e[n - 1] = 0;
  return true;
}

// The plane rotations of the QL sweeps, in the order made: rotation r acts
// on components idx[r] and idx[r] + 1.
struct Rotations {
  std::vector<double> c, s;
  std::vector<int> idx;
  void Add(int i, double cv, double sv) {
    idx.push_back(i);
    c.push_back(cv);
    s.push_back(sv);
  }
};

// Eigenvalues of the tridiagonal (d, e) into d by the implicitly shifted QL
// iteration; the rotations that the eigenvectors would take are recorded.
// Returns 1, 0 when an eigenvalue did not converge, -1 when cancelled.
int TridiagonalEigen(double* d, double* e, int64_t n, Rotations* rot, const int* cancel, bool watch) {
  for (int64_t l = 0; l < n; ++l) {
    if (Cancelled(cancel, watch)) return -1;
    int sweeps = 0;
    for (;;) {
      int64_t m = l;
      for (; m + 1 < n; ++m) {
        const double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
        if (std::fabs(e[m]) <= DBL_EPSILON * dd) break;
      }
      if (m == l) break;
      if (++sweeps > kMaxSweeps) return 0;
      double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
      double r = std::hypot(g, 1.0);
      g = d[m] - d[l] + e[l] / (g + std::copysign(r, g));
      double s = 1, c = 1, p = 0;
      int64_t i = m - 1;
      bool deflated = false;
      for (; i >= l; --i) {
        const double f = s * e[i];
        const double b = c * e[i];
        r = std::hypot(f, g);
        e[i + 1] = r;
        if (r == 0) {
          // An underflowed coupling splits the matrix here.
          d[i + 1] -= p;
          e[m] = 0;
          deflated = true;
          break;
        }
        s = f / r;
        c = g / r;
        g = d[i + 1] - p;
        r = (d[i] - g) * s + 2.0 * c * b;
        p = s * r;
        d[i + 1] = g + p;
        g = c * r - b;
        rot->Add(static_cast<int>(i), c, s);
      }
      if (deflated) continue;
      d[l] -= p;
      e[l] = g;
      e[m] = 0;
    }
  }
  return 1;
}

// y = H_k y for reflector k (row k of a from column k + 1, factor tau).
void Reflect(const double* a, int64_t n, int64_t k, double tau, double* y) {
  if (tau == 0) return;
  const double* v = a + k * n;
  double s = 0;
  for (int64_t j = k + 1; j < n; ++j) s += v[j] * y[j];
  s *= tau;
  for (int64_t j = k + 1; j < n; ++j) y[j] -= s * v[j];
}

void ZeroX(Matrix& x) {
  if (x.m * x.n > 0) std::memset(x.data, 0, static_cast<size_t>(x.m * x.n) * sizeof(double));
}

}  // namespace

int64_t SymSolveWorkDoubles(int64_t n) {
  // The work matrix, eight vectors, and about 1.5 n² / 2 rotations of two
  // doubles and an int each.
  return n * n + 8 * n + (3 * n * n) / 2;
}

int SolveSymmetricTruncated(const Matrix& A, Matrix& x, const Matrix& b, Matrix* w,
                            const int* cancel, double t, ParallelPool* pool) {
  const int64_t n = A.m;
  QM_ASSERT(A.m == A.n);
  QM_ASSERT(x.m == n && x.n == 1);
  QM_ASSERT(b.m == n && b.n == 1);
  const bool watch = n * n >= kSymSolveCancelMinElements;
  std::vector<double> a(static_cast<size_t>(n * n));
  for (int64_t i = 0; i < n; ++i)
    for (int64_t j = 0; j <= i; ++j) a[i * n + j] = a[j * n + i] = A.data[i * n + j];
  std::vector<double> d(static_cast<size_t>(n)), e(static_cast<size_t>(n)), tau(static_cast<size_t>(n));
  if (!Tridiagonalise(a.data(), n, d.data(), e.data(), tau.data(), pool, cancel, watch)) {
    ZeroX(x);
    return -1;
  }
  Rotations rot;
  rot.idx.reserve(static_cast<size_t>(2 * n));
  if (TridiagonalEigen(d.data(), e.data(), n, &rot, cancel, watch) != 1) {
    ZeroX(x);
    return -1;
  }
  // y = Zᵀ Qᵀ b: the reflectors in order, then the rotations in order.
  std::vector<double> y(b.data, b.data + n);
  for (int64_t k = 0; k + 2 < n; ++k) Reflect(a.data(), n, k, tau[k], y.data());
  const size_t nrot = rot.idx.size();
  for (size_t r = 0; r < nrot; ++r) {
    double& yi = y[rot.idx[r]];
    double& yj = y[rot.idx[r] + 1];
    const double c = rot.c[r], s = rot.s[r];
    const double u = yi;
    yi = c * u - s * yj;
    yj = s * u + c * yj;
  }
  // Divide by the eigenvalues whose magnitude passes the threshold.
  double limit = t;
  if (t < 0) {
    double largest = 0;
    for (int64_t j = 0; j < n; ++j) largest = std::fmax(largest, std::fabs(d[j]));
    limit = -t * largest;
  }
  int dropped = 0;
  for (int64_t j = 0; j < n; ++j) {
    if (std::fabs(d[j]) > limit) {
      y[j] /= d[j];
    } else {
      y[j] = 0;
      ++dropped;
    }
  }
  // x = Q Z y: the rotations backwards, then the reflectors backwards.
  for (size_t r = nrot; r-- > 0;) {
    double& yi = y[rot.idx[r]];
    double& yj = y[rot.idx[r] + 1];
    const double c = rot.c[r], s = rot.s[r];
    const double u = yi;
    yi = c * u + s * yj;
    yj = c * yj - s * u;
  }
  for (int64_t k = n - 3; k >= 0; --k) Reflect(a.data(), n, k, tau[k], y.data());
  if (n) std::memcpy(x.data, y.data(), static_cast<size_t>(n) * sizeof(double));
  if (w) {
    w->Resize(n, 1);
    for (int64_t j = 0; j < n; ++j) w->data[j] = std::fabs(d[j]);
  }
  return dropped;
}
