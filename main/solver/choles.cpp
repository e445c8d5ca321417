#include "solver/choles.h"

#include <malloc.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/base/alloc.h"
#include "core/base/assert.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "solver/choles_pvt.h"
#include "solver/densekern.h"

// The hot loops are compiled twice, for AVX and for the baseline, and the
// loader picks one; both keep the same order of operations (no FMA under
// -ffp-contract=off), so the choice never changes a result.
// The thread sanitizer instruments the clones' resolver, which the loader
// runs before the sanitizer's runtime is up (a crash at load): that build
// keeps the baseline only.
#if defined(__SANITIZE_THREAD__)
#define QM_CHOL_CLONES
#else
#define QM_CHOL_CLONES __attribute__((target_clones("avx", "default")))
#endif
// Declared with its clones before the first call: clang refuses to make a
// function multiversioned once it has been used as a plain one. Other files
// call the plain CholFactorTile below: older clang gives the clones' entry
// point a name of its own, which a caller elsewhere never finds.
namespace {
QM_CHOL_CLONES int32_t FactorTileClones(double* blk, int64_t s, int w, double* col, Matrix* U);
}  // namespace

namespace {

constexpr int kCholBlock = 48;

template <typename T>
T* GrowTo(T* p, size_t count) {
  const size_t bytes = count * sizeof(T);
  if (p && malloc_usable_size(p) >= bytes) return p;
  std::free(p);
  void* q = RetryMalloc(bytes ? bytes : 1);
  QM_ASSERT(q != nullptr);
  return static_cast<T*>(q);
}

// dst[0 .. n) -= l * src[0 .. n).
inline __attribute__((always_inline)) void SubScaled(double* dst, double l, const double* src,
                                                     int n) {
  for (int j = 0; j < n; ++j) dst[j] -= l * src[j];
}

// Sequential right-looking factorisation with full diagonal pivoting of the
// m x m matrix in f (stride m); returns the columns factorised.
QM_CHOL_CLONES int FactorPivoting(double* f, int32_t* pivot, double* vec, int m) {
  for (int k = 0; k < m; ++k) {
    int p = k;
    double best = f[int64_t(k) * m + k];
    for (int j = k + 1; j < m; ++j)
      if (f[int64_t(j) * m + j] > best) {
        best = f[int64_t(j) * m + j];
        p = j;
      }
    if (!(best > 0.0)) return k;
    double* rowK = f + int64_t(k) * m;
    double* rowP = f + int64_t(p) * m;
    if (p != k) {
      for (int j = 0; j < k; ++j) {
        const double t = rowK[j];
        rowK[j] = rowP[j];
        rowP[j] = t;
      }
      rowP[p] = rowK[k];
      const int32_t t = pivot[k];
      pivot[k] = pivot[p];
      pivot[p] = t;
    }
    const double d = std::sqrt(best);
    rowK[k] = d;
    vec[k] = d;
    const double inv = 1.0 / d;
    for (int r = k + 1; r < m; ++r) {
      double* row = f + int64_t(r) * m;
      if (p != k && r != p) {
        // The crossings of the symmetric interchange of k and p.
        double* other = r < p ? &rowP[r] : &row[p];
        const double t = row[k];
        row[k] = *other;
        *other = t;
      }
      const double l = row[k] * inv;
      row[k] = l;
      vec[r] = l;
      SubScaled(row + k + 1, l, vec + k + 1, r - k);
    }
  }
  return m;
}

// Forward and back substitution in vec, then the scatter into x.
void Substitute(const double* f, const int32_t* pivot, double* vec, int m, const Matrix& b,
                Matrix& x) {
  for (int i = 0; i < m; ++i) {
    const double* row = f + int64_t(i) * m;
    double s = 0.0;
    for (int j = 0; j < i; ++j) s += row[j] * vec[j];
    vec[i] = (b.data[pivot[i]] - s) * (1.0 / row[i]);
  }
  for (int i = m - 1; i >= 0; --i) {
    const double* row = f + int64_t(i) * m;
    const double z = vec[i] / row[i];
    vec[i] = z;
    for (int j = 0; j < i; ++j) vec[j] -= z * row[j];
  }
  for (int i = 0; i < m; ++i) x.data[pivot[i]] = vec[i];
}

// The state one blocked factorisation shares between its jobs.
struct Blocked {
  double* f;
  int64_t stride;
  int nb;
  const int* width;
  MatView* panel;  // per block row: L(row, K) of the current block column
  Matrix* U;       // the inverse transpose of the current diagonal factor
  Matrix* threadMats;
  std::atomic<int> failed{0};

  double* At(int r, int c) const {
    return f + int64_t(kCholBlock) * r * stride + int64_t(kCholBlock) * c;
  }
};

// Factorises diagonal block k in place and builds U = L⁻ᵀ of it.
void FactorDiagBlock(Blocked* bl, int k) {
  double col[kCholBlock];
  if (FactorTileClones(bl->At(k, k), bl->stride, bl->width[k], col, bl->U) >= 0)
    bl->failed.store(1, std::memory_order_relaxed);
}

class PrePivotTask : public ParallelTask {
 public:
  double* dst;
  const double* src;
  int64_t stride;
  int m;
  const int32_t* pivot;
  double* scratch;
  int64_t perThread;

  void Run(int first, int count, int threadIndex) override {
    double* own = scratch + perThread * threadIndex;
    double* gathered = own + m + 64;
    // Items count down from the last row, so the first chunks hold the
    // longest rows; within a chunk the rows go up.
    for (int t = first + count - 1; t >= first; --t) {
      const int i = m - 1 - t;
      const int d = pivot[i];
      const double* rowD = src + int64_t(d) * stride;
      std::memcpy(own, rowD, sizeof(double) * static_cast<size_t>(d + 1));
      for (int j = 0; j <= i; ++j) {
        const int f = pivot[j];
        gathered[j] = f > d ? src[int64_t(f) * stride + d] : own[f];
      }
      std::memcpy(dst + int64_t(i) * m, gathered, sizeof(double) * static_cast<size_t>(i + 1));
    }
  }
};

// Three 48 x 48 panels of scratch for thread t, grown once.
double* ThreadScratch(Blocked* bl, int t) {
  Matrix& M = bl->threadMats[t];
  M.ResizeGrowOnly(3, int64_t(kCholBlock) * kCholBlock);
  return M.data;
}

// L(i, K) = A(i, K) U, then diagonal block i -= L(i, K) L(i, K)ᵀ. The
// products go through the dense kernels on transposed copies, so the sums
// run along contiguous rows; each element's order of summation is fixed.
void PanelRow(Blocked* bl, int i, int K, int threadIndex) {
  const int wi = bl->width[i], wk = bl->width[K];
  const int64_t s = bl->stride;
  MatView V{bl->At(i, K), wi, wk, s};
  bl->panel[i] = V;
  double* scratch = ThreadScratch(bl, threadIndex);
  MatView P{scratch, wi, wk, wk};
  MatView uv{bl->U->data, wk, wk, wk};
  MatMulUpperInto(&P, &V, &uv);
  for (int a = 0; a < wi; ++a)
    std::memcpy(V.data + a * s, P.data + int64_t(a) * wk, sizeof(double) * static_cast<size_t>(wk));
  double* pt = scratch + kCholBlock * kCholBlock;
  CholTranspose(pt, P);
  MatView Pt{pt, wk, wi, wi};
  MatView diag{bl->At(i, i), wi, wi, s};
  MatSubAtBLower(&diag, &Pt, &Pt);
}

class CholColTask : public ParallelTask {
 public:
  Blocked* bl;
  int K;
  void Run(int first, int count, int threadIndex) override {
    for (int i = first; i < first + count; ++i) PanelRow(bl, i, K, threadIndex);
  }
};

// Block (r, c) -= L(r, K) L(c, K)ᵀ.
void ReduceBlock(Blocked* bl, int r, int c, int threadIndex) {
  double* scratch = ThreadScratch(bl, threadIndex);
  const MatView& Lr = bl->panel[r];
  const MatView& Lc = bl->panel[c];
  MatView C{bl->At(r, c), Lr.m, Lc.m, bl->stride};
  CholSubPanelProduct(C, Lr, Lc, scratch, scratch + kCholBlock * kCholBlock);
}

class CholRedTask : public ParallelTask {
 public:
  Blocked* bl;
  const int* pairs;
  void Run(int first, int count, int threadIndex) override {
    for (int q = first; q < first + count; ++q) {
      if (bl->failed.load(std::memory_order_relaxed)) return;
      const int r = pairs[2 * q], c = pairs[2 * q + 1];
      if (r < 0)
        FactorDiagBlock(bl, c);
      else
        ReduceBlock(bl, r, c, threadIndex);
    }
  }
};

// The pool path; returns the columns factorised, or m + 1 when stopped.
int FactorBlocked(ParallelPool* pool, const Matrix& A, double* f, int32_t* pivot, int m,
                  CholWorkspace* work, int* abortFlag) {
  const int threads = pool->threads;
  // Pre-pivot order: the diagonal sorted once, largest first.
  CholDiagPair* pairsBuf = work ? work->diagPairs : nullptr;
  if (work) work->diagPairs = nullptr;  // detached while the path runs
  if (!work || work->diagPairsCap < m) {
    std::free(pairsBuf);
    pairsBuf =
        static_cast<CholDiagPair*>(RetryMalloc(sizeof(CholDiagPair) * static_cast<size_t>(m)));
    QM_ASSERT(pairsBuf != nullptr);
    if (work) work->diagPairsCap = m;
  }
  for (int i = 0; i < m; ++i) pairsBuf[i] = CholDiagPair{A.data[int64_t(i) * A.n + i], i};
  std::qsort(pairsBuf, static_cast<size_t>(m), sizeof(CholDiagPair), CompareDiagDesc);
  for (int i = 0; i < m; ++i) pivot[i] = pairsBuf[i].index;
  if (work)
    work->diagPairs = pairsBuf;
  else
    std::free(pairsBuf);

  const int64_t perThread = 2 * int64_t(m) + 128;
  double* scratch = nullptr;
  if (work) {
    work->scratch = GrowTo(work->scratch, static_cast<size_t>(perThread * threads));
    scratch = work->scratch;
  } else {
    scratch = GrowTo<double>(nullptr, static_cast<size_t>(perThread * threads));
  }
  PrePivotTask pre;
  pre.dst = f;
  pre.src = A.data;
  pre.stride = A.n;
  pre.m = m;
  pre.pivot = pivot;
  pre.scratch = scratch;
  pre.perThread = perThread;
  ParallelPool::Run(pool, &pre, 0, m, 32);
  if (!work) std::free(scratch);

  const int nb = (m + kCholBlock - 1) / kCholBlock;
  int* width = static_cast<int*>(RetryMalloc(sizeof(int) * static_cast<size_t>(nb)));
  const int maxPairs = nb * (nb + 1) / 2 + 2;
  int* pairs = static_cast<int*>(RetryMalloc(sizeof(int) * 2 * static_cast<size_t>(maxPairs)));
  MatView* panel = static_cast<MatView*>(RetryMalloc(sizeof(MatView) * static_cast<size_t>(nb)));
  QM_ASSERT(width && pairs && panel);
  for (int k = 0; k < nb; ++k) width[k] = k < nb - 1 ? kCholBlock : m - kCholBlock * (nb - 1);

  Matrix U;
  Matrix* mats = nullptr;
  Matrix* ownMats = nullptr;
  if (work && work->threadMatCount >= threads) {
    mats = work->threadMats;
  } else {
    ownMats = new Matrix[threads];
    mats = ownMats;
  }
  Blocked bl;
  bl.f = f;
  bl.stride = m;
  bl.nb = nb;
  bl.width = width;
  bl.panel = panel;
  bl.U = &U;
  bl.threadMats = mats;

  int done = m;
  FactorDiagBlock(&bl, 0);
  if (bl.failed.load()) done = 0;
  for (int K = 0; K < nb && done == m; ++K) {
    if (abortFlag && std::atomic_ref<int>(*abortFlag).load()) {
      done = m + 1;
      break;
    }
    CholColTask col;
    col.bl = &bl;
    col.K = K;
    ParallelPool::Run(pool, &col, K + 1, nb - K - 1, 1);
    int n = 0;
    if (K + 1 < nb) {
      pairs[2 * n] = -1;
      pairs[2 * n + 1] = K + 1;
      ++n;
    }
    for (int r = K + 2; r < nb; ++r)
      for (int c = K + 1; c < r; ++c) {
        pairs[2 * n] = r;
        pairs[2 * n + 1] = c;
        ++n;
      }
    CholRedTask red;
    red.bl = &bl;
    red.pairs = pairs;
    ParallelPool::Run(pool, &red, 0, n, 1);
    if (bl.failed.load()) done = 0;
  }
  delete[] ownMats;
  std::free(panel);
  std::free(pairs);
  std::free(width);
  return done;
}

QM_CHOL_CLONES int32_t FactorTileClones(double* blk, int64_t s, int w, double* col, Matrix* U) {
  for (int i = 0; i < w; ++i) {
    const double p = blk[i * s + i];
    if (!(p > 0.0)) return i;
    const double d = std::sqrt(p);
    blk[i * s + i] = d;
    col[i] = d;
    const double inv = 1.0 / d;
    for (int j = i + 1; j < w; ++j) {
      const double l = blk[j * s + i] * inv;
      blk[j * s + i] = l;
      col[j] = l;
      SubScaled(blk + j * s + i + 1, l, col + i + 1, j - i);
    }
  }
  U->Resize(w, w);
  double* u = U->data;
  for (int r = w - 1; r >= 0; --r) {
    const double* L = blk + r * s;
    const double urr = 1.0 / L[r];
    u[r * w + r] = urr;
    for (int c = r + 1; c < w; ++c) u[r * w + c] *= urr;
    for (int j = 0; j < r; ++j) {
      const double g = -L[j] * urr;
      u[j * w + r] = g;
      for (int c = r + 1; c < w; ++c) u[j * w + c] += -L[j] * u[r * w + c];
    }
  }
  return -1;
}

}  // namespace

int32_t CholFactorTile(double* blk, int64_t s, int w, double* col, Matrix* U) {
  return FactorTileClones(blk, s, w, col, U);
}

void CholTranspose(double* dst, const MatView& V) {
  for (int64_t a = 0; a < V.m; ++a)
    for (int64_t k = 0; k < V.n; ++k) dst[k * V.m + a] = V.data[a * V.stride + k];
}

void CholSubPanelProduct(const MatView& C, const MatView& Lr, const MatView& Lc, double* lrT,
                         double* lcT) {
  const int64_t k = Lr.n;
  CholTranspose(lrT, Lr);
  CholTranspose(lcT, Lc);
  MatView A{lrT, k, Lr.m, Lr.m}, B{lcT, k, Lc.m, Lc.m};
  MatSubAtB(&C, &A, &B);
}

int CompareDiagDesc(const void* p, const void* q) {
  const CholDiagPair* a = static_cast<const CholDiagPair*>(p);
  const CholDiagPair* b = static_cast<const CholDiagPair*>(q);
  if (a->diag > b->diag) return -1;
  if (a->diag < b->diag) return 1;
  return a->index < b->index ? -1 : (a->index > b->index ? 1 : 0);
}

void CholWorkspace::InitThreads(CholWorkspace* work, int threads) {
  if (threads <= 0) return;
  work->threadMats = new Matrix[threads];
  work->threadMatCount = threads;
}

void CholWorkspace::Release(CholWorkspace* work) {
  delete[] work->threadMats;
  std::free(work->factor);
  std::free(work->pivot);
  std::free(work->vec);
  std::free(work->scratch);
  std::free(work->diagPairs);
  std::memset(static_cast<void*>(work), 0, sizeof(*work));
}

int32_t CholAxb(const Matrix& A, Matrix& x, const Matrix& b, Matrix* diagOut, CholWorkspace* work,
                int* abortFlag) {
  const int64_t m = A.m, n = A.n;
  QM_ASSERT(m == n);
  QM_ASSERT(x.m == m && x.n == 1);
  QM_ASSERT(b.m == m && b.n == 1);
  if (m == 0) return 0;
  const int mi = static_cast<int>(m);

  double* f;
  int32_t* pivot;
  double* vec;
  if (work) {
    if (!work->factor || work->capacity < mi) {
      std::free(work->factor);
      std::free(work->pivot);
      std::free(work->vec);
      work->factor = GrowTo<double>(nullptr, static_cast<size_t>(m * m));
      work->pivot = GrowTo<int32_t>(nullptr, static_cast<size_t>(m));
      work->vec = GrowTo<double>(nullptr, static_cast<size_t>(m));
      work->capacity = mi;
    }
    f = work->factor;
    pivot = work->pivot;
    vec = work->vec;
  } else {
    f = GrowTo<double>(nullptr, static_cast<size_t>(m * m));
    pivot = GrowTo<int32_t>(nullptr, static_cast<size_t>(m));
    vec = GrowTo<double>(nullptr, static_cast<size_t>(m));
  }

  ParallelPool* pool = ThePool;
  int done;
  if (!pool || pool->threads <= 0) {
    std::memcpy(f, A.data, sizeof(double) * static_cast<size_t>(m * m));
    for (int i = 0; i < mi; ++i) pivot[i] = i;
    done = FactorPivoting(f, pivot, vec, mi);
  } else {
    done = FactorBlocked(pool, A, f, pivot, mi, work, abortFlag);
  }

  int32_t result = 0;
  if (done == mi) {
    Substitute(f, pivot, vec, mi, b, x);
    if (diagOut) {
      diagOut->Resize(n, 1);
      for (int i = 0; i < mi; ++i) diagOut->data[i] = f[int64_t(i) * m + i];
    }
  } else if (done > mi) {
    result = mi + 1;  // stopped: nothing solved, nothing logged
  } else {
    result = mi - done;
    DebugLog("%d Zero pivots in CholAxb, must switch to SVD\n", result);
  }
  if (!work) {
    std::free(vec);
    std::free(pivot);
    std::free(f);
  }
  return result;
}
