/*
 * Eliminates the frame blocks from the bundle step's normal equations onto matD's lower triangle
 * and rhsD, in phases that each end before the next begins. The blocks are inverted first, since
 * all later phases read blkAinv or blkAiB. The point part is then reduced in place, one tile pair
 * per work item, so no two threads write the same tile. The L rows and the right-hand side, which
 * many blocks share, gather in per-thread scratch instead and are added to matD and rhsD serially.
 */
#include "solver/bunreduce.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/base/alloc.h"
#include "core/base/assert.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/matrix.h"
#include "core/parallel.h"
#include "solver/bundle.h"
#include "solver/densekern.h"

namespace {

// The step's per-thread scratch: the right-hand side, the L rows of matD,
// the block product, four matrices of the inversion.
constexpr int kSlotRhs = 0, kSlotLRows = 2, kSlotProduct = 3, kSlotInvert = 4;

Matrix* SlotsOf(CrankWork& W, int t) {
  return W.stepScratch + static_cast<size_t>(t) * kStepScratchPerThread;
}

// Items per piece for about per pieces, rounded up and at least 1: 10 items over 4 pieces give 3.
int QuantumOf(int64_t n, int per) {
  return static_cast<int>(std::max<int64_t>(1, (n + per - 1) / per));
}

int BandWidth(const CrankWork& W, int b) { return W.colBtail[b] - W.colBfirst[b]; }

// Its own reference time, so the step's entry after it covers the whole.
struct TimingRow {
  Crank* crnk;
  uint64_t ref;
  // Appends label and value together so the two lists stay in step.
  void Count(const char* label, double value) {
    if (!crnk->timingOn) return;
    crnk->work->timLabel.Append(label);
    crnk->work->timValue.Append(value);
  }
  // Records the milliseconds since ref and moves ref on, so consecutive phases add up without
  // gaps.
  void Phase(const char* label) {
    if (!crnk->timingOn) return;
    const uint64_t now = MonotonicTicks();
    Count(label, static_cast<double>(now - ref) * SecondsPerTick() * 1000);
    ref = now;
  }
};

class InvertBunTask : public ParallelTask {
 public:
  explicit InvertBunTask(Crank* c) : crnk(c) {}
  void Run(int first, int count, int t) override {
    CrankWork& W = *crnk->work;
    Matrix* s = SlotsOf(W, t) + kSlotInvert;
    for (int b = first; b < first + count; ++b) {
      // A block without unknowns has nothing to invert, and the later phases skip it by its zero
      // row count.
      if (W.blkA[b].m == 0) continue;
      Matrix::Invert(W.blkAinv[b], W.blkA[b], s[0], s[1], s[2], s[3], -1e-10);
      // Keeps blkAinv blkB, so that each tile needs just one product with blkBᵀ.
      MatView P = ViewOf(W.blkAinv[b]), B = ViewOf(W.blkB[b]), PB = ViewOf(W.blkAiB[b]);
      MatMulInto(&PB, &P, &B);
    }
  }
  Crank* crnk;
};

// One tile pair of the point part: every block whose band crosses it, in
// block order. True when some block did.
bool ReducePointTile(CrankWork& W, int R0, int R1, int C0, int C1) {
  bool touched = false;
  MatView Dv = ViewOf(W.matD);
  for (int k = 0; k < W.nblk; ++k) {
    const int g = W.blkCol0[k], h = g + BandWidth(W, k);
    // A band over columns 10 to 39 meets tile rows 30 to 59 and columns 0 to 29 in rows 30 to 39
    // and columns 10 to 29.
    const int er0 = std::max(R0, g), er1 = std::min(h, R1);
    const int ec0 = std::max(C0, g), ec1 = std::min(h, C1);
    if (er0 >= er1 || ec0 >= ec1) continue;
    const Matrix& B = W.blkB[k];
    const Matrix& AiB = W.blkAiB[k];
    const int64_t bh = B.m;
    if (bh == 0) continue;  // a block without unknowns adds nothing
    const int rn = er1 - er0, cn = ec1 - ec0;
    // The same ranges counted from the band's first column, as blkB and blkAiB store only the
    // band.
    const int er0inB = er0 - g, ec0inB = ec0 - g;
    QM_ASSERT(er0 >= 0 && ec0 >= 0);
    QM_ASSERT(er0 + rn <= W.matD.m && ec0 + cn <= W.matD.n);
    QM_ASSERT(er0inB >= 0 && er0inB + rn <= B.n);
    QM_ASSERT(ec0inB >= 0 && bh <= AiB.m && ec0inB + cn <= AiB.n);
    MatView Bv = SubView(ViewOf(const_cast<Matrix&>(B)), 0, er0inB, bh, rn);
    MatView Av = SubView(ViewOf(const_cast<Matrix&>(AiB)), 0, ec0inB, bh, cn);
    MatView C = SubView(Dv, er0, ec0, rn, cn);
    // On a diagonal tile both clipped ranges are equal and the lower triangle is enough; elsewhere
    // the whole rectangle is needed.
    if (er0 == ec0 && rn == cn)
      MatSubAtBLower(&C, &Bv, &Av);
    else
      MatSubAtB(&C, &Bv, &Av);
    touched = true;
  }
  return touched;
}

// Whether the lower triangle of the diagonal tile over rows r0 .. r1 - 1
// holds a value other than 0.
bool HoldsValues(const Matrix& D, int r0, int r1) {
  for (int i = r0; i < r1; ++i)
    for (int j = r0; j <= i; ++j)
      if (D.At(i, j) != 0) return true;
  return false;
}

// Flattens the tile pairs (r, c <= r) into a list the pool can cut anywhere; P = 4 gives 10 pairs.
// The task owns the list and frees it, hence the deleted copies.
class DPortionTask : public ParallelTask {
 public:
  DPortionTask(Crank* c, int p) : crnk(c), P(p) {
    maxItems = int64_t(P) * (P + 1) / 2 + 2;
    pairs = static_cast<int32_t*>(RetryMalloc(sizeof(int32_t) * 2 * static_cast<size_t>(maxItems)));
    QM_ASSERT(pairs != nullptr);
    for (int r = 0; r < P; ++r)
      for (int c = 0; c <= r; ++c) {
        QM_ASSERT(nItems < maxItems);
        pairs[2 * nItems] = r;
        pairs[2 * nItems + 1] = c;
        ++nItems;
      }
  }
  ~DPortionTask() override { std::free(pairs); }
  DPortionTask(const DPortionTask&) = delete;
  DPortionTask& operator=(const DPortionTask&) = delete;

  void Run(int first, int count, int) override {
    CrankWork& W = *crnk->work;
    for (int q = first; q < first + count; ++q) {
      const int r = pairs[2 * q], c = pairs[2 * q + 1];
      const bool touched = W.nblk > 0 && ReducePointTile(W, W.tileStart[r], W.tileStart[r + 1],
                                                         W.tileStart[c], W.tileStart[c + 1]);
      // A tile the constraints coupled (2) keeps its mark though no block
      // touches it: it holds their values. So does a diagonal tile that
      // holds values no block put there (the unit diagonal the constraint
      // insertion gives a tracker without observations).
      unsigned char& mark = W.tileMap[size_t(r) * W.nTile + c];
      // The scan for values comes last in the test, so it runs just for untouched diagonal tiles
      // still marked 128.
      if (!touched && mark == 128 &&
          !(r == c && HoldsValues(W.matD, W.tileStart[r], W.tileStart[r + 1])))
        mark = 0;
    }
  }

  Crank* crnk;
  int P;
  int64_t maxItems;
  int nItems = 0;
  int32_t* pairs;
};

class LPortionTask : public ParallelTask {
 public:
  explicit LPortionTask(Crank* c) : crnk(c) {}
  // Subtracts each block's blkLᵀ blkAinv blkB from this thread's copy of the L rows, and blkLᵀ
  // blkAinv blkL from the L x L part at its end.
  void Run(int first, int count, int t) override {
    CrankWork& W = *crnk->work;
    if (W.tLcol <= 0) return;
    Matrix* s = SlotsOf(W, t);
    MatView rows = ViewOf(s[kSlotLRows]);
    for (int b = first; b < first + count; ++b) {
      const Matrix& Pi = W.blkAinv[b];
      const Matrix& L = W.blkL[b];
      const int64_t nvar = Pi.m;
      if (nvar == 0) continue;
      // Gᵀ = blkAinvᵀ blkL (nvar x tLcol), a plain product.
      Matrix& Gt = s[kSlotProduct];
      Gt.ResizeGrowOnly(nvar, W.tLcol);
      for (int64_t j = 0; j < nvar; ++j)
        for (int a = 0; a < W.tLcol; ++a) {
          double sum = 0;
          for (int64_t i = 0; i < nvar; ++i) sum += Pi.At(i, j) * L.At(i, a);
          Gt.At(j, a) = sum;
        }
      MatView Gv = ViewOf(Gt), Bv = ViewOf(W.blkB[b]), Lv = ViewOf(const_cast<Matrix&>(L));
      const int w = BandWidth(W, b);
      // The scratch rows span matD's full width, so the band keeps its matD column here.
      MatView band = SubView(rows, 0, W.blkCol0[b], W.tLcol, w);
      MatSubAtB(&band, &Gv, &Bv);
      MatView tail = SubView(rows, 0, W.colL, W.tLcol, W.tLcol);
      MatSubAtB(&tail, &Gv, &Lv);
    }
  }
  Crank* crnk;
};

class ReduceSTask : public ParallelTask {
 public:
  explicit ReduceSTask(Crank* c) : crnk(c) {}
  // Solves for the block alone as u = blkAinv blkR, then takes blkBᵀ u off the band's rows and
  // blkLᵀ u off the L rows of the thread's right-hand side.
  void Run(int first, int count, int t) override {
    CrankWork& W = *crnk->work;
    Matrix* s = SlotsOf(W, t);
    MatView rhs = ViewOf(s[kSlotRhs]);
    for (int b = first; b < first + count; ++b) {
      const int64_t nvar = W.blkAinv[b].m;
      if (nvar == 0) continue;
      Matrix& u = s[kSlotProduct];
      u.ResizeGrowOnly(nvar, 1);
      MatView P = ViewOf(W.blkAinv[b]), R = ViewOf(W.blkR[b]), uv = ViewOf(u);
      MatMulInto(&uv, &P, &R);
      MatView Bv = ViewOf(W.blkB[b]), Lv = ViewOf(W.blkL[b]);
      MatView yb = SubView(rhs, W.blkCol0[b], 0, BandWidth(W, b), 1);
      MatSubAtx(&yb, &Bv, &uv);
      if (W.tLcol > 0) {
        MatView yl = SubView(rhs, W.colL, 0, W.tLcol, 1);
        MatSubAtx(&yl, &Lv, &uv);
      }
    }
  }
  Crank* crnk;
};

// Clears the slot for all T threads, even those that end up with no work, because the combining
// loops add every thread's copy.
void ZeroSlots(CrankWork& W, int T, int slot, int64_t rows, int64_t cols) {
  for (int t = 0; t < T; ++t) {
    Matrix& M = SlotsOf(W, t)[slot];
    M.ResizeGrowOnly(rows, cols);
    if (rows * cols != 0) std::memset(M.data, 0, sizeof(double) * static_cast<size_t>(rows * cols));
  }
}

}  // namespace

void ReduceTiled(Crank* crnk, int T) {
  CrankWork& W = *crnk->work;
  QM_ASSERT(T >= 1 && W.nTile > 0 && W.tileStart && W.tileMap);
  TimingRow tim{crnk, MonotonicTicks()};
  tim.Count("RedBkSz", W.redBkSz);
  // Restarts the clock so the first phase does not include recording the entry above.
  tim.ref = MonotonicTicks();
  const int blockQuantum = QuantumOf(W.nblk, 4 * T);

  InvertBunTask invert(crnk);
  if (W.nblk > 0) ParallelPool::Run(ThePool, &invert, 0, W.nblk, blockQuantum);
  tim.Phase("InvP1");

  // With L columns present the last tile is theirs; it is left out here and reduced through the L
  // rows.
  const int P = W.tLcol > 0 ? W.nTile - 1 : W.nTile;
  DPortionTask dpart(crnk, P);
  if (dpart.nItems > 0)
    ParallelPool::Run(ThePool, &dpart, 0, dpart.nItems, QuantumOf(dpart.nItems, 16 * T));
  int zero = 0;
  // Counted after the reduction, when untouched tiles have had their marks cleared.
  for (int r = 0; r < P; ++r)
    for (int c = 0; c <= r; ++c) zero += W.tileMap[size_t(r) * W.nTile + c] == 0;
  tim.Count("NItems", dpart.nItems);
  tim.Count("N0blks", zero);
  tim.Phase("Dpart");

  const int64_t lRows = W.matD.m - W.colL;
  ZeroSlots(W, T, kSlotLRows, lRows, W.matD.n);
  tim.Phase("Lzero");
  LPortionTask lpart(crnk);
  if (W.nblk > 0) ParallelPool::Run(ThePool, &lpart, 0, W.nblk, blockQuantum);
  tim.Phase("Lpart");
  if (lRows > 0 && W.matD.n > 0)
    for (int t = 0; t < T; ++t) {
      const double* src = SlotsOf(W, t)[kSlotLRows].data;
      // The L rows start at row colL and run to the end of matD, so one flat loop covers them. The
      // scratch already holds negative contributions, hence the addition.
      double* dst = W.matD.data + int64_t(W.colL) * W.matD.n;
      for (int64_t i = 0; i < lRows * W.matD.n; ++i) dst[i] += src[i];
    }
  tim.Phase("Lcomb");

  ZeroSlots(W, T, kSlotRhs, W.rhsD.m, 1);
  tim.Phase("Szero");
  ReduceSTask sred(crnk);
  if (W.nblk > 0) ParallelPool::Run(ThePool, &sred, 0, W.nblk, blockQuantum);
  tim.Phase("Sred");
  // Adds in thread order on the calling thread, so rhsD needs no locking.
  for (int t = 0; t < T; ++t) {
    const double* src = SlotsOf(W, t)[kSlotRhs].data;
    for (int64_t i = 0; i < W.rhsD.m; ++i) W.rhsD.data[i] += src[i];
  }
  tim.Phase("Scomb");
}
