#include "solver/chofast.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "core/base/alloc.h"
#include "core/base/assert.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "solver/choles_pvt.h"
#include "solver/densekern.h"

namespace {

// What the column and reduction jobs of one factorisation share.
struct FastChol {
  double* a;
  int64_t stride;
  const int32_t* tileStart;
  uint32_t nTile;
  MatView* tileView;  // per tile row: L(row, K) of the current tile column
  Matrix* U;          // the inverse transpose of the current diagonal factor
  Matrix* threadMats;
  int K;                    // the current tile column
  int32_t zeroPivot = -1;  // the row of the first pivot <= 0

  int Width(int k) const { return tileStart[k + 1] - tileStart[k]; }
  double* At(int r, int c) const { return a + int64_t(tileStart[r]) * stride + tileStart[c]; }
  bool Failed() const {
    return std::atomic_ref<const int32_t>(zeroPivot).load(std::memory_order_relaxed) >= 0;
  }
};

// Factorises diagonal tile k in place and builds U for it; a tile up to 256
// wide keeps its column on the stack.
void FastCholFactorDiagBlock(FastChol* fc, int k) {
  const int w = fc->Width(k);
  double stackCol[256];
  double* col = stackCol;
  if (w > 256) {
    col = static_cast<double*>(RetryMalloc(sizeof(double) * static_cast<size_t>(w)));
    QM_ASSERT(col != nullptr);
  }
  const int32_t bad = CholFactorTile(fc->At(k, k), fc->stride, w, col, fc->U);
  if (bad >= 0)
    std::atomic_ref<int32_t>(fc->zeroPivot).store(fc->tileStart[k] + bad, std::memory_order_relaxed);
  if (col != stackCol) std::free(col);
}

// The panel of tile row k: L(k, K) = A(k, K) U over V, then diagonal tile k
// -= L(k, K) L(k, K)ᵀ (through a transposed copy, so the kernels sum along
// rows; the order of each sum is fixed).
void PanelTile(FastChol* fc, int k, int threadIndex) {
  const int K = fc->K;
  const int wk = fc->Width(k), wK = fc->Width(K);
  MatView V{fc->At(k, K), wk, wK, fc->stride};
  fc->tileView[k] = V;
  if (wk == 0 || wK == 0) return;
  Matrix& T = fc->threadMats[threadIndex];
  const int64_t area = int64_t(wk) * wK;
  T.ResizeGrowOnly(2, area);
  MatView P{T.data, wk, wK, wK};
  MatView u{fc->U->data, wK, wK, wK};
  MatMulUpperInto(&P, &V, &u);
  for (int r = 0; r < wk; ++r)
    std::memcpy(V.data + r * V.stride, P.data + int64_t(r) * wK,
                sizeof(double) * static_cast<size_t>(wK));
  CholTranspose(T.data + area, P);
  MatView Pt{T.data + area, wK, wk, wk};
  MatView diag{fc->At(k, k), wk, wk, fc->stride};
  MatSubAtBLower(&diag, &Pt, &Pt);
}

// Block (r, c) -= L(r, K) L(c, K)ᵀ.
void ReduceTilePair(FastChol* fc, int r, int c, int threadIndex) {
  const MatView& Lr = fc->tileView[r];
  const MatView& Lc = fc->tileView[c];
  const int64_t wK = Lr.n;
  if (Lr.m == 0 || Lc.m == 0 || wK == 0) return;
  Matrix& T = fc->threadMats[threadIndex];
  T.ResizeGrowOnly(1, (Lr.m + Lc.m) * wK);
  MatView C{fc->At(r, c), Lr.m, Lc.m, fc->stride};
  CholSubPanelProduct(C, Lr, Lc, T.data, T.data + Lr.m * wK);
}

// The panels of the current tile column; items index the panel list.
class FastCholColTask : public ParallelTask {
 public:
  FastChol* fc;
  const int32_t* list;
  void Run(int first, int count, int threadIndex) override {
    for (int q = first; q < first + count; ++q) PanelTile(fc, list[q], threadIndex);
  }
};

// The trailing update of the current tile column; items index the pair
// list, (-1, k) factorising diagonal tile k. Pairs not started when a bad
// pivot shows are skipped.
class FastCholRedTask : public ParallelTask {
 public:
  FastChol* fc;
  const int32_t* pairs;
  void Run(int first, int count, int threadIndex) override {
    for (int q = first; q < first + count; ++q) {
      if (fc->Failed()) return;
      const int r = pairs[2 * q], c = pairs[2 * q + 1];
      if (r < 0)
        FastCholFactorDiagBlock(fc, c);
      else
        ReduceTilePair(fc, r, c, threadIndex);
    }
  }
};

// About eight chunks per thread; a single item or a run without pool
// threads stays on the calling thread.
void RunJob(ParallelPool* pool, ParallelTask* task, int length) {
  if (length <= 0) return;
  if (pool && pool->threads > 0 && length > 1) {
    const int per = 8 * pool->threads;
    ParallelPool::Run(pool, task, 0, length, (length + per - 1) / per);
  } else {
    task->Run(0, length, 0);
  }
}

bool Stopped(int* abortFlag) {
  return abortFlag && std::atomic_ref<int>(*abortFlag).load() != 0;
}

// Forward and back substitution with the factor in A's lower triangle.
void SubstituteInPlace(const Matrix& A, Matrix& x, const Matrix& b, Matrix* diagOut) {
  const int64_t m = A.m;
  double* v = x.data;
  for (int64_t i = 0; i < m; ++i) {
    const double* row = A.data + i * A.n;
    double s = 0.0;
    for (int64_t j = 0; j < i; ++j) s += row[j] * v[j];
    v[i] = (b.data[i] - s) * (1.0 / row[i]);
  }
  if (diagOut) diagOut->Resize(A.n, 1);
  for (int64_t i = m - 1; i >= 0; --i) {
    const double* row = A.data + i * A.n;
    const double z = v[i] / row[i];
    v[i] = z;
    if (diagOut) diagOut->data[i] = row[i];
    for (int64_t j = 0; j < i; ++j) v[j] -= z * row[j];
  }
}

}  // namespace

int32_t FastCholAxb(Matrix& A, Matrix& x, const Matrix& b, uint32_t nTile, const int32_t* tileStart,
                    uint8_t* tileMap, Matrix* diagOut, CholWorkspace* work, int* abortFlag) {
  const int64_t m = A.m, n = A.n;
  QM_ASSERT(m == n);
  QM_ASSERT(x.m == m && x.n == 1);
  QM_ASSERT(b.m == m && b.n == 1);
  if (m == 0) return 0;
  QM_ASSERT(nTile > 0 && tileStart[0] == 0 && tileStart[nTile] == m);

  ParallelPool* pool = ThePool;
  const int threads = pool && pool->threads > 0 ? pool->threads : 1;
  const int nt = static_cast<int>(nTile);
  const size_t maxPairs = size_t(nTile) * (nTile + 1) / 2 + 2;
  int32_t* pairs = static_cast<int32_t*>(RetryMalloc(sizeof(int32_t) * 2 * maxPairs));
  MatView* views = static_cast<MatView*>(RetryMalloc(sizeof(MatView) * nTile));
  QM_ASSERT(pairs && views);
  Matrix U;
  Matrix* ownMats = nullptr;
  Matrix* mats;
  if (work && work->threadMatCount >= threads) {
    mats = work->threadMats;
  } else {
    ownMats = new Matrix[threads];
    mats = ownMats;
  }

  FastChol fc;
  fc.a = A.data;
  fc.stride = A.n;
  fc.tileStart = tileStart;
  fc.nTile = nTile;
  fc.tileView = views;
  fc.U = &U;
  fc.threadMats = mats;
  fc.K = 0;
  auto byte = [&](int r, int c) -> uint8_t& { return tileMap[size_t(r) * nTile + c]; };

  FastCholFactorDiagBlock(&fc, 0);
  for (int i = 0; i < nt && !fc.Failed(); ++i) {
    if (Stopped(abortFlag)) break;
    fc.K = i;
    int len = 0;
    for (int k = i + 1; k < nt; ++k)
      if (byte(k, i)) pairs[len++] = k;
    FastCholColTask col;
    col.fc = &fc;
    col.list = pairs;
    RunJob(pool, &col, len);

    len = 0;
    if (i + 1 < nt) {
      pairs[0] = -1;
      pairs[1] = i + 1;
      len = 1;
    }
    for (int k = i + 2; k < nt; ++k) {
      if (!byte(k, i)) continue;
      for (int c = i + 1; c < k; ++c) {
        if (!byte(c, i)) continue;
        pairs[2 * len] = k;
        pairs[2 * len + 1] = c;
        ++len;
        if (!byte(k, c)) byte(k, c) = 1;  // fill-in
      }
    }
    FastCholRedTask red;
    red.fc = &fc;
    red.pairs = pairs;
    RunJob(pool, &red, len);
  }

  delete[] ownMats;
  std::free(views);
  std::free(pairs);
  if (Stopped(abortFlag)) return kFastCholStopped;
  if (fc.zeroPivot >= 0) {
    DebugLog("Zero pivots @ %d in FastCholAxb, will switch to SVD.\n", fc.zeroPivot);
    return fc.zeroPivot;
  }
  SubstituteInPlace(A, x, b, diagOut);
  return -1;
}
