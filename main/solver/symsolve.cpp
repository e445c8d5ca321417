#include "solver/symsolve.h"

#include <immintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/base/assert.h"
#include "core/cpufeatures.h"
#include "core/parallel.h"
#include "solver/fasthypot.h"

namespace {

// Sweeps of one eigenvalue before the QL iteration counts as failed.
constexpr int kMaxSweeps = 60;

bool Cancelled(const int* cancel, bool watch) { return watch && cancel && *cancel != 0; }

// Chunks of the rows of one reduction step: fixed by the trailing size
// alone (never by the thread count), each with its own accumulator of the
// column half of the product, added in chunk order, so the bits do not
// depend on which thread ran what.
constexpr int kMaxChunks = 32;
// Trailing rows below which a step runs on the caller: the pool's hand-over
// costs more than the rows.
constexpr int64_t kParallelRows = 256;
constexpr int64_t kRowsPerChunk = 48;

// The work state of one reduction step k. a is the n x n work matrix, of
// which the lower triangle holds the trailing block; row k - 1, right of
// its diagonal, holds the previous reflector vector vp (global indices,
// first element at k) and wp its companion, so the pending update of the
// trailing block is a_ij -= vp_i wp_j + wp_i vp_j; row k holds the new
// reflector vector v (first element at k + 1).
struct ReduceStep {
  double* a;
  int64_t n;
  int64_t k;
  const double* vp;  // null at step 0 (nothing pending)
  const double* wp;
  const double* v;
  double* rowPart;         // rowPart_i = Σ_{j <= i} a_ij v_j
  double* colPart;         // per chunk n doubles: Σ_{i > j} a_ij v_i of its rows
  const int64_t* chunkRow;  // chunk c covers rows chunkRow[c] .. chunkRow[c + 1] - 1
};

// The elements j .. i of row i one by one (the tail of both kernels), added
// to sum; the diagonal element adds to the row part only.
double ReduceRowTail(double* row, int64_t j, int64_t i, const double* vp, const double* wp,
                     double vi, double wi, const double* v, double* q, double sum) {
  const double vv = v[i];
  for (; j <= i; ++j) {
    double r = row[j];
    if (vp) r -= vi * wp[j] + wi * vp[j];
    row[j] = r;
    sum += r * v[j];
    if (j < i) q[j] += r * vv;
  }
  return sum;
}

// Row i brought up to date over columns j0 .. i (only the lower triangle),
// with its row part returned and its column part added into q. The plain
// loop; its sums run in four interleaved partial sums, as the vector twin's
// lanes do, so both give the same bits.
double ReduceRowPlain(double* row, int64_t j0, int64_t i, const double* vp, const double* wp,
                      double vi, double wi, const double* v, double* q) {
  const double vv = v[i];
  double acc[4] = {0, 0, 0, 0};
  int64_t j = j0;
  for (; j + 4 <= i; j += 4)
    for (int l = 0; l < 4; ++l) {
      double r = row[j + l];
      if (vp) r -= vi * wp[j + l] + wi * vp[j + l];
      row[j + l] = r;
      acc[l] += r * v[j + l];
      q[j + l] += r * vv;
    }
  double sum = (acc[0] + acc[1]) + (acc[2] + acc[3]);
  return ReduceRowTail(row, j, i, vp, wp, vi, wi, v, q, sum);
}

__attribute__((target("avx"))) double ReduceRowAvx(double* row, int64_t j0, int64_t i,
                                                   const double* vp, const double* wp, double vi,
                                                   double wi, const double* v, double* q) {
  const double vv = v[i];
  const __m256d a = _mm256_set1_pd(vi), b = _mm256_set1_pd(wi), c = _mm256_set1_pd(vv);
  __m256d acc = _mm256_setzero_pd();
  int64_t j = j0;
  for (; j + 4 <= i; j += 4) {
    __m256d r = _mm256_loadu_pd(row + j);
    if (vp)
      r = _mm256_sub_pd(r, _mm256_add_pd(_mm256_mul_pd(a, _mm256_loadu_pd(wp + j)),
                                         _mm256_mul_pd(b, _mm256_loadu_pd(vp + j))));
    _mm256_storeu_pd(row + j, r);
    acc = _mm256_add_pd(acc, _mm256_mul_pd(r, _mm256_loadu_pd(v + j)));
    _mm256_storeu_pd(q + j, _mm256_add_pd(_mm256_loadu_pd(q + j), _mm256_mul_pd(r, c)));
  }
  alignas(32) double lane[4];
  _mm256_store_pd(lane, acc);
  double sum = (lane[0] + lane[1]) + (lane[2] + lane[3]);
  return ReduceRowTail(row, j, i, vp, wp, vi, wi, v, q, sum);
}

// Rows i and i + 1 at once: each element of the vectors is loaded once for
// both, and each row's sums and the column part take their terms in the
// one-row kernel's order (row i's before row i + 1's), so the bits are its.
__attribute__((target("avx"))) void ReduceRowPairAvx(double* rowA, double* rowB, int64_t j0,
                                                     int64_t i, const double* vp,
                                                     const double* wp, const double* v,
                                                     double* q, double* sums) {
  const double viA = vp ? vp[i] : 0, wiA = vp ? wp[i] : 0;
  const double viB = vp ? vp[i + 1] : 0, wiB = vp ? wp[i + 1] : 0;
  const __m256d aA = _mm256_set1_pd(viA), bA = _mm256_set1_pd(wiA), cA = _mm256_set1_pd(v[i]);
  const __m256d aB = _mm256_set1_pd(viB), bB = _mm256_set1_pd(wiB),
                cB = _mm256_set1_pd(v[i + 1]);
  __m256d accA = _mm256_setzero_pd(), accB = _mm256_setzero_pd();
  int64_t j = j0;
  for (; j + 4 <= i; j += 4) {
    __m256d rA = _mm256_loadu_pd(rowA + j), rB = _mm256_loadu_pd(rowB + j);
    if (vp) {
      const __m256d w4 = _mm256_loadu_pd(wp + j), v4 = _mm256_loadu_pd(vp + j);
      rA = _mm256_sub_pd(rA, _mm256_add_pd(_mm256_mul_pd(aA, w4), _mm256_mul_pd(bA, v4)));
      rB = _mm256_sub_pd(rB, _mm256_add_pd(_mm256_mul_pd(aB, w4), _mm256_mul_pd(bB, v4)));
    }
    _mm256_storeu_pd(rowA + j, rA);
    _mm256_storeu_pd(rowB + j, rB);
    const __m256d x4 = _mm256_loadu_pd(v + j);
    accA = _mm256_add_pd(accA, _mm256_mul_pd(rA, x4));
    accB = _mm256_add_pd(accB, _mm256_mul_pd(rB, x4));
    __m256d q4 = _mm256_add_pd(_mm256_loadu_pd(q + j), _mm256_mul_pd(rA, cA));
    _mm256_storeu_pd(q + j, _mm256_add_pd(q4, _mm256_mul_pd(rB, cB)));
  }
  alignas(32) double lane[4];
  _mm256_store_pd(lane, accA);
  sums[0] = ReduceRowTail(rowA, j, i, vp, wp, viA, wiA, v, q, (lane[0] + lane[1]) + (lane[2] + lane[3]));
  // Row i + 1 is one longer: at most one more vector step, then its tail.
  if (j + 4 <= i + 1) {
    __m256d rB = _mm256_loadu_pd(rowB + j);
    if (vp)
      rB = _mm256_sub_pd(rB, _mm256_add_pd(_mm256_mul_pd(aB, _mm256_loadu_pd(wp + j)),
                                           _mm256_mul_pd(bB, _mm256_loadu_pd(vp + j))));
    _mm256_storeu_pd(rowB + j, rB);
    accB = _mm256_add_pd(accB, _mm256_mul_pd(rB, _mm256_loadu_pd(v + j)));
    _mm256_storeu_pd(q + j, _mm256_add_pd(_mm256_loadu_pd(q + j), _mm256_mul_pd(rB, cB)));
    j += 4;
  }
  _mm256_store_pd(lane, accB);
  sums[1] = ReduceRowTail(rowB, j, i + 1, vp, wp, viB, wiB, v, q,
                          (lane[0] + lane[1]) + (lane[2] + lane[3]));
}

void ReduceChunk(const ReduceStep& s, int chunk) {
  const bool avx = (ProcessorFeatures() & PF_AVX) != 0;
  auto* kernel = avx ? ReduceRowAvx : ReduceRowPlain;
  double* q = s.colPart + chunk * s.n;
  const int64_t j0 = s.k + 1;
  std::memset(q + j0, 0, static_cast<size_t>(s.n - j0) * sizeof(double));
  int64_t i = s.chunkRow[chunk];
  const int64_t end = s.chunkRow[chunk + 1];
  if (avx)
    for (; i + 1 < end; i += 2)
      ReduceRowPairAvx(s.a + i * s.n, s.a + (i + 1) * s.n, j0, i, s.vp, s.wp, s.v, q,
                       s.rowPart + i);
  for (; i < end; ++i) {
    const double vi = s.vp ? s.vp[i] : 0, wi = s.vp ? s.wp[i] : 0;
    s.rowPart[i] = kernel(s.a + i * s.n, j0, i, s.vp, s.wp, vi, wi, s.v, q);
  }
}

class ReduceChunksTask : public ParallelTask {
 public:
  explicit ReduceChunksTask(const ReduceStep& s) : s_(s) {}
  void Run(int first, int count, int) override {
    for (int c = first; c < first + count; ++c) ReduceChunk(s_, c);
  }

 private:
  const ReduceStep& s_;
};

// Cuts rows k + 1 .. n - 1 into chunks of about equal work (row i has
// i - k elements); returns the chunk count.
int CutChunks(int64_t k, int64_t n, int64_t* chunkRow) {
  const int64_t rows = n - k - 1;
  // Below the pool's size a step always runs on the caller: one chunk.
  const int chunks = rows < kParallelRows
                         ? 1
                         : static_cast<int>(std::clamp<int64_t>(rows / kRowsPerChunk, 1, kMaxChunks));
  for (int c = 0; c <= chunks; ++c)
    chunkRow[c] = k + 1 + static_cast<int64_t>(std::llround(rows * std::sqrt(double(c) / chunks)));
  chunkRow[chunks] = n;
  return chunks;
}

// p_j = rowPart_j + the chunks' column parts in chunk order, four elements
// at a time in registers.
__attribute__((target("avx"))) void SumColumnPartsAvx(const ReduceStep& s, int chunks, double* p) {
  int64_t j = s.k + 1;
  for (; j + 4 <= s.n; j += 4) {
    __m256d v = _mm256_loadu_pd(s.rowPart + j);
    for (int c = 0; c < chunks; ++c) v = _mm256_add_pd(v, _mm256_loadu_pd(s.colPart + c * s.n + j));
    _mm256_storeu_pd(p + j, v);
  }
  for (; j < s.n; ++j) {
    double v = s.rowPart[j];
    for (int c = 0; c < chunks; ++c) v += s.colPart[c * s.n + j];
    p[j] = v;
  }
}

void SumColumnParts(const ReduceStep& s, int chunks, double* p) {
  if (ProcessorFeatures() & PF_AVX) return SumColumnPartsAvx(s, chunks, p);
  for (int64_t j = s.k + 1; j < s.n; ++j) {
    double v = s.rowPart[j];
    for (int c = 0; c < chunks; ++c) v += s.colPart[c * s.n + j];
    p[j] = v;
  }
}

// p = the trailing block times v: the pass over the rows, then the column
// parts in chunk order.
void TrailingProduct(ParallelPool* pool, const ReduceStep& s, int chunks, double* p) {
  const int threads = pool ? pool->threads : 1;
  if (chunks > 1 && threads > 1) {
    ReduceChunksTask task(s);
    ParallelPool::Run(pool, &task, 0, chunks, 1);
  } else {
    for (int c = 0; c < chunks; ++c) ReduceChunk(s, c);
  }
  SumColumnParts(s, chunks, p);
}

// Applies the pending update to column k of the lower triangle (rows k ..).
void ApplyPendingColumn(double* a, int64_t n, int64_t k, const double* vp, const double* wp) {
  for (int64_t i = k; i < n; ++i) a[i * n + k] -= vp[i] * wp[k] + wp[i] * vp[k];
}

// The Euclidean norm of x[j0 .. n - 1]: the sum of squares where it can
// neither overflow nor lose its small terms to underflow, else the scaled
// running form.
double TailNorm(const double* x, int64_t j0, int64_t n) {
  double acc[4] = {0, 0, 0, 0};
  int64_t j = j0;
  for (; j + 4 <= n; j += 4)
    for (int l = 0; l < 4; ++l) acc[l] += x[j + l] * x[j + l];
  double ss = (acc[0] + acc[1]) + (acc[2] + acc[3]);
  for (; j < n; ++j) ss += x[j] * x[j];
  if (ss > 1e-250 && ss < 1e290) return std::sqrt(ss);
  double norm = 0;
  for (j = j0; j < n; ++j) norm = std::hypot(norm, x[j]);
  return norm;
}

// Householder reduction of the symmetric a (lower triangle) to tridiagonal
// form: d the diagonal, e the off-diagonal (e[i] couples i and i + 1), tau
// the reflector factors; reflector k is row k of a from column k + 1 on
// (its first element 1). Returns false when cancelled.
// vec: 4 n doubles of work, colPart kMaxChunks n.
bool Tridiagonalise(double* a, int64_t n, double* d, double* e, double* tau, double* vec,
                    double* colPart, ParallelPool* pool, const int* cancel, bool watch) {
  double* p = vec;
  double* rowPart = vec + n;
  int64_t chunkRow[kMaxChunks + 1];
  const double* vp = nullptr;
  double* wp = vec + 2 * n;
  double* wn = vec + 3 * n;
  for (int64_t k = 0; k + 2 < n; ++k) {
    if (Cancelled(cancel, watch)) return false;
    if (vp) ApplyPendingColumn(a, n, k, vp, wp);
    double* row = a + k * n;
    d[k] = row[k];
    // Column k below the diagonal moves into row k, right of it, where the
    // reflector that maps it onto its first element is kept.
    for (int64_t j = k + 1; j < n; ++j) row[j] = a[j * n + k];
    const double alpha = row[k + 1];
    const double tail = TailNorm(row, k + 2, n);
    double t = 0;
    if (tail == 0) {
      e[k] = alpha;
    } else {
      const double beta = -std::copysign(FastHypot(alpha, tail), alpha);
      t = (beta - alpha) / beta;
      const double scale = 1.0 / (alpha - beta);
      for (int64_t j = k + 2; j < n; ++j) row[j] *= scale;
      e[k] = beta;
    }
    row[k + 1] = 1.0;
    tau[k] = t;
    const int chunks = CutChunks(k, n, chunkRow);
    ReduceStep s{a, n, k, vp, wp, row, rowPart, colPart, chunkRow};
    TrailingProduct(pool, s, chunks, p);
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
    for (int64_t i = last; i < n; ++i)
      for (int64_t j = last; j <= i; ++j) a[i * n + j] -= vp[i] * wp[j] + wp[i] * vp[j];
  if (n >= 2) {
    d[n - 2] = a[(n - 2) * n + n - 2];
    e[n - 2] = a[(n - 1) * n + n - 2];
  }
  if (n >= 1) d[n - 1] = a[(n - 1) * n + n - 1];
  if (n >= 1) e[n - 1] = 0;
  return true;
}

// Eigenvalues of the tridiagonal (d, e) into d by the implicitly shifted QL
// iteration; the rotations that the eigenvectors would take are recorded,
// in the order made, and applied to y as they are made (y = Zᵀ y), which
// overlaps the sweeps' long chains of dependent operations.
// Returns 1, 0 when an eigenvalue did not converge, -1 when cancelled.
int TridiagonalEigen(double* d, double* e, int64_t n, std::vector<SymRotation>* rot, double* y,
                     const int* cancel, bool watch) {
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
      double r = FastHypot(g, 1.0);
      g = d[m] - d[l] + e[l] / (g + std::copysign(r, g));
      double s = 1, c = 1, p = 0;
      int64_t i = m - 1;
      bool deflated = false;
      for (; i >= l; --i) {
        const double f = s * e[i];
        const double b = c * e[i];
        r = FastHypot(f, g);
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
        rot->push_back({c, s, i});
        const double u = y[i];
        y[i] = c * u - s * y[i + 1];
        y[i + 1] = s * u + c * y[i + 1];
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
  // The work matrix, the chunks' column parts and eight vectors, and the
  // rotations: about 1.3 n² of them on random matrices, three doubles' worth
  // each.
  return n * n + (kMaxChunks + 8) * n + (13 * n * n * 3) / 10;
}

int SolveSymmetricTruncated(const Matrix& A, Matrix& x, const Matrix& b, Matrix* w,
                            const int* cancel, double t, ParallelPool* pool, SymSolveWork* work) {
  const int64_t n = A.m;
  QM_ASSERT(A.m == A.n);
  QM_ASSERT(x.m == n && x.n == 1);
  QM_ASSERT(b.m == n && b.n == 1);
  const bool watch = n * n >= kSymSolveCancelMinElements;
  SymSolveWork own;
  SymSolveWork& W = work ? *work : own;
  // Every element the reduction reads is written first: no clearing needed.
  W.a.resize(static_cast<size_t>(n * n));
  W.vectors.resize(static_cast<size_t>(8 * n));
  W.colPart.resize(static_cast<size_t>(kMaxChunks * n));
  W.rot.clear();
  if (W.rot.capacity() == 0) W.rot.reserve(static_cast<size_t>(2 * n));
  double* a = W.a.data();
  double* d = W.vectors.data() + 4 * n;
  double* e = d + n;
  double* tau = e + n;
  double* y = tau + n;
  for (int64_t i = 0; i < n; ++i)
    std::memcpy(a + i * n, A.data + i * n, static_cast<size_t>(i + 1) * sizeof(double));
  if (!Tridiagonalise(a, n, d, e, tau, W.vectors.data(), W.colPart.data(), pool, cancel, watch)) {
    ZeroX(x);
    return -1;
  }
  // y = Zᵀ Qᵀ b: the reflectors in order, then the rotations in order.
  if (n) std::memcpy(y, b.data, static_cast<size_t>(n) * sizeof(double));
  for (int64_t k = 0; k + 2 < n; ++k) Reflect(a, n, k, tau[k], y);
  if (TridiagonalEigen(d, e, n, &W.rot, y, cancel, watch) != 1) {
    ZeroX(x);
    return -1;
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
  for (size_t k = W.rot.size(); k-- > 0;) {
    const SymRotation& r = W.rot[k];
    double& yi = y[r.idx];
    double& yj = y[r.idx + 1];
    const double u = yi;
    yi = r.c * u + r.s * yj;
    yj = r.c * yj - r.s * u;
  }
  for (int64_t k = n - 3; k >= 0; --k) Reflect(a, n, k, tau[k], y);
  if (n) std::memcpy(x.data, y, static_cast<size_t>(n) * sizeof(double));
  if (w) {
    w->Resize(n, 1);
    for (int64_t j = 0; j < n; ++j) w->data[j] = std::fabs(d[j]);
  }
  return dropped;
}
