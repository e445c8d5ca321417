/*
 * Builds and solves the bundle step's system with the points eliminated, leaving only the frame
 * unknowns and the L columns. ReducePoints inverts the 3 x 3 point blocks, lists which block
 * observes which point, then fills matF and rhsF; SolveFrames factorises matF and recovers the
 * points from the inverses, packed B columns and lists that ReducePoints left in CrankWork. A
 * solve therefore needs a reduction that returned 1 before it, and the reduction needs the column
 * offsets set by ChooseStepForm. The parallel tasks share that one CrankWork and take no locks:
 * each item writes its own point, block or block pair.
 */
#include "solver/bunpoints.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "core/base/assert.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/matrix.h"
#include "core/parallel.h"
#include "solver/bundle.h"
#include "solver/choles.h"

namespace {

int TheMode = -1;

// Runs task over 0 .. n - 1 on the pool, or on this thread without threads.
void RunOver(ParallelTask* task, int n, int T) {
  if (n <= 0) return;
  // Cuts the range into about four pieces a thread, rounding the piece size up: n = 100 on T = 4
  // gives (100 + 15) / 16 = 7 items a piece.
  if (T > 0)
    ParallelPool::Run(ThePool, task, 0, n, std::max(1, (n + 4 * T - 1) / (4 * T)));
  else
    task->Run(0, n, 0);
}

// The inverse of the symmetric 3 x 3 matrix a (row-major) into inv; false
// unless it is positive definite (a Cholesky factorisation with positive
// pivots).
bool InvertSpd3(const double* a, double* inv) {
  const double l00 = a[0];
  // Written as a negated comparison so that a NaN pivot fails too; a test for <= 0 would let it
  // through.
  if (!(l00 > 0)) return false;
  const double r0 = std::sqrt(l00);
  const double l10 = a[3] / r0, l20 = a[6] / r0;
  const double d1 = a[4] - l10 * l10;
  if (!(d1 > 0)) return false;
  const double r1 = std::sqrt(d1);
  const double l21 = (a[7] - l20 * l10) / r1;
  const double d2 = a[8] - l20 * l20 - l21 * l21;
  // An infinite last pivot would pass the > 0 test, yet make m22 zero and the inverse singular.
  if (!(d2 > 0) || !std::isfinite(d2)) return false;
  const double r2 = std::sqrt(d2);
  // M = L⁻¹ (lower), inv = Mᵀ M.
  const double m00 = 1 / r0, m11 = 1 / r1, m22 = 1 / r2;
  const double m10 = -l10 * m00 / r1;
  const double m20 = -(l20 * m00 + l21 * m10) / r2, m21 = -l21 * m11 / r2;
  inv[0] = m00 * m00 + m10 * m10 + m20 * m20;
  inv[4] = m11 * m11 + m21 * m21;
  inv[8] = m22 * m22;
  inv[1] = inv[3] = m10 * m11 + m20 * m21;
  inv[2] = inv[6] = m20 * m22;
  inv[5] = inv[7] = m21 * m22;
  return true;
}

// Which blocks observe which points: a block observes a point when its B
// columns of the point hold a value. Fills the entry lists and offsets.
void ObserverLists(CrankWork& W) {
  const int nPts = W.colL / 3;
  W.blkEntStart.assign(static_cast<size_t>(W.nblk) + 1, 0);
  W.entPt.clear();
  W.entBlk.clear();
  W.entOff.clear();
  // Observers per point, counted while the entries are laid out block by block; the counts later
  // size the per-point lists.
  std::vector<int> count(static_cast<size_t>(nPts), 0);
  int64_t off = 0;
  for (int b = 0; b < W.nblk; ++b) {
    const Matrix& B = W.blkB[b];
    const int c0 = W.blkCol0[b];
    // Bands start and end on point boundaries, so column c of B belongs to point c0 / 3 + c / 3:
    // with c0 = 6, column 4 belongs to point 3.
    QM_ASSERT(c0 % 3 == 0 && B.n % 3 == 0);
    std::vector<unsigned char> seen(static_cast<size_t>(B.n / 3), 0);
    for (int64_t i = 0; i < B.m; ++i) {
      const double* row = B.data + i * B.n;
      for (int64_t c = 0; c < B.n; ++c)
        if (row[c] != 0) seen[static_cast<size_t>(c / 3)] = 1;
    }
    // Points are taken in rising order, so each block's slice of entPt is sorted and free of
    // repeats. The merge in BlockPairsTask depends on that.
    for (int c = 0; c < B.n / 3; ++c) {
      if (!seen[c]) continue;
      const int p = c0 / 3 + c;
      W.entPt.push_back(p);
      W.entBlk.push_back(b);
      W.entOff.push_back(off);
      // An entry takes B.m rows of 3 doubles, at the same offset in entB and entBE. The offset is
      // 64-bit because it sums over all observations.
      off += 3 * B.m;
      ++count[static_cast<size_t>(p)];
    }
    W.blkEntStart[static_cast<size_t>(b) + 1] = static_cast<int>(W.entPt.size());
  }
  W.entB.resize(static_cast<size_t>(off));
  W.entBE.resize(static_cast<size_t>(off));
  // Regroups the entries by point with a counting sort: counts 2, 0, 1 give starts 0, 2, 2, 3, so
  // a point without observers has an empty range.
  W.ptBlkStart.assign(static_cast<size_t>(nPts) + 1, 0);
  for (int p = 0; p < nPts; ++p) W.ptBlkStart[p + 1] = W.ptBlkStart[p] + count[p];
  W.ptBlkList.assign(W.entPt.size(), 0);
  std::vector<int> at(W.ptBlkStart.begin(), W.ptBlkStart.end() - 1);
  for (int k = 0; k < static_cast<int>(W.entPt.size()); ++k) W.ptBlkList[at[W.entPt[k]]++] = k;
}

// Inverts every point's damped 3 x 3 block; counts the ones that are not
// positive definite.
class InvertPointsTask : public ParallelTask {
 public:
  explicit InvertPointsTask(CrankWork& w) : W(w) {}
  void Run(int first, int count, int) override {
    for (int p = first; p < first + count; ++p) {
      const int c = 3 * p;
      double a[9];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[3 * i + j] = DAt(W, c + i, c + j);
      // The damping goes onto the local copy's diagonal (elements 0, 4 and 8), so matD stays
      // undamped and can still be reduced the other way if a point fails.
      for (int i = 0; i < 3; ++i) a[4 * i] += W.diagAdder;
      if (!InvertSpd3(a, W.ptInv.data() + 9 * p)) failed.fetch_add(1);
    }
  }
  CrankWork& W;
  // Atomic because pool threads share this one task object; ReducePoints reads it once the run is
  // over.
  std::atomic<int> failed{0};
};

// G_p, the point's 3 x tLcol rows of matD's L part (read from the lower
// triangle, as the other form does).
inline double G(CrankWork& W, int p, int k, int a) { return DAt(W, W.colL + a, 3 * p + k); }

// Per block: its diagonal block of matF, its right-hand side, its L rows'
// entries in its own columns, and its entries' packed B columns and their
// products with the points' inverses. Each block writes only its own parts.
class BlockEntriesTask : public ParallelTask {
 public:
  explicit BlockEntriesTask(CrankWork& w) : W(w) {}
  void Run(int first, int count, int) override {
    std::vector<double> tl;
    for (int b = first; b < first + count; ++b) Block(b, &tl);
  }
  // For each observed point p, P holds B's three columns of p and PE is P E_p⁻¹. PE times the
  // point's right-hand side comes off the block's own, and PE times G_p gathers in tl for the L
  // rows.
  void Block(int b, std::vector<double>* tlBuf) {
    const int nv = static_cast<int>(W.blkA[b].m);
    if (nv == 0) return;
    const int F0 = W.frameCol0[b], nL = W.tLcol, nF = W.nFcol;
    Matrix& S = W.matF;
    const Matrix& A = W.blkA[b];
    const Matrix& B = W.blkB[b];
    for (int i = 0; i < nv; ++i)
      for (int j = 0; j <= i; ++j) S.At(F0 + i, F0 + j) += A.At(i, j);
    tlBuf->assign(static_cast<size_t>(nv) * nL, 0);
    double* tl = tlBuf->data();
    double* rx = W.rhsF.data + F0;
    // Assigned, not added: rhsF is not cleared beforehand, whereas matF is, which is why the
    // matrix parts can use +=.
    for (int i = 0; i < nv; ++i) rx[i] = W.blkR[b].data[i];
    for (int k = W.blkEntStart[b]; k < W.blkEntStart[b + 1]; ++k) {
      const int p = W.entPt[k];
      const double* Ei = W.ptInv.data() + 9 * p;
      // Where the point's columns start inside the block's band: point 5 in a block with blkCol0 =
      // 9 starts at column 6.
      const int cb = 3 * p - W.blkCol0[b];
      double* P = W.entB.data() + W.entOff[k];
      double* PE = W.entBE.data() + W.entOff[k];
      for (int i = 0; i < nv; ++i) {
        for (int j = 0; j < 3; ++j) P[3 * i + j] = B.At(i, cb + j);
        for (int j = 0; j < 3; ++j)
          PE[3 * i + j] = P[3 * i] * Ei[j] + P[3 * i + 1] * Ei[3 + j] + P[3 * i + 2] * Ei[6 + j];
      }
      const double* ry = W.rhsD.data + 3 * p;
      for (int i = 0; i < nv; ++i) {
        const double* w = PE + 3 * i;
        rx[i] -= w[0] * ry[0] + w[1] * ry[1] + w[2] * ry[2];
        for (int a = 0; a < nL; ++a)
          tl[i * nL + a] += w[0] * G(W, p, 0, a) + w[1] * G(W, p, 1, a) + w[2] * G(W, p, 2, a);
      }
    }
    const Matrix& L = W.blkL[b];
    // The L columns come after the frame columns in matF, so the coupling is stored transposed, as
    // rows nF + a, to stay in the lower triangle.
    for (int a = 0; a < nL; ++a)
      for (int i = 0; i < nv; ++i) S.At(nF + a, F0 + i) += L.At(i, a) - tl[i * nL + a];
  }
  CrankWork& W;
};

// The frame x frame blocks of matF below the diagonal and on it, one block
// pair (b, c <= b) each: the sum over the points both observe, found by
// merging their entry lists. Each pair writes only its own block.
class BlockPairsTask : public ParallelTask {
 public:
  // Lists nblk * (nblk + 1) / 2 pairs, 6 for three blocks, so the pool can share out the triangle
  // as a flat range.
  explicit BlockPairsTask(CrankWork& w) : W(w) {
    for (int b = 0; b < W.nblk; ++b)
      for (int c = 0; c <= b; ++c) pairs.push_back({b, c});
  }
  void Run(int first, int count, int) override {
    for (int q = first; q < first + count; ++q) Pair(pairs[q].first, pairs[q].second);
  }
  void Pair(int b, int c) {
    const int nb = static_cast<int>(W.blkA[b].m), nc = static_cast<int>(W.blkA[c].m);
    if (nb == 0 || nc == 0) return;
    Matrix& S = W.matF;
    const int Fb = W.frameCol0[b], Fc = W.frameCol0[c];
    int kb = W.blkEntStart[b], kc = W.blkEntStart[c];
    const int eb = W.blkEntStart[b + 1], ec = W.blkEntStart[c + 1];
    // Steps past the smaller point until both lists agree: 1, 4, 7 against 4, 5, 7 meet at 4 and
    // 7. Blocks with no common point leave their part of matF as it was.
    while (kb < eb && kc < ec) {
      const int pb = W.entPt[kb], pc = W.entPt[kc];
      if (pb != pc) {
        (pb < pc ? kb : kc) += 1;
        continue;
      }
      // One side carries the inverse and the other is plain, which gives B_b E_p⁻¹ B_cᵀ without a
      // further 3 x 3 product.
      const double* PE = W.entBE.data() + W.entOff[kb];
      const double* P = W.entB.data() + W.entOff[kc];
      for (int i = 0; i < nb; ++i) {
        // A block paired with itself fills just the lower triangle, j <= i; other pairs lie wholly
        // below the diagonal.
        const int jEnd = c == b ? i + 1 : nc;
        double* Srow = &S.At(Fb + i, Fc);
        const double* w = PE + 3 * i;
        for (int j = 0; j < jEnd; ++j)
          Srow[j] -= w[0] * P[3 * j] + w[1] * P[3 * j + 1] + w[2] * P[3 * j + 2];
      }
      ++kb;
      ++kc;
    }
  }
  CrankWork& W;
  std::vector<std::pair<int, int>> pairs;
};

// The L x L part and the L rows' right-hand side.
void LPart(CrankWork& W) {
  const int nL = W.tLcol, nF = W.nFcol, colL = W.colL;
  Matrix& S = W.matF;
  for (int a = 0; a < nL; ++a) {
    for (int c = 0; c <= a; ++c) S.At(nF + a, nF + c) += DAt(W, colL + a, colL + c);
    // The L diagonal gets the step's damping here, as the point blocks got theirs before being
    // inverted.
    S.At(nF + a, nF + a) += W.diagAdder;
    W.rhsF.data[nF + a] = W.rhsD.data[colL + a];
  }
  if (nL == 0) return;
  // Holds E_p⁻¹ G_p, 3 rows of nL values, overwritten for each point.
  std::vector<double> eg(static_cast<size_t>(3) * nL);
  for (int p = 0; p < colL / 3; ++p) {
    const double* Ei = W.ptInv.data() + 9 * p;
    for (int k = 0; k < 3; ++k)
      for (int a = 0; a < nL; ++a)
        eg[k * nL + a] = Ei[3 * k] * G(W, p, 0, a) + Ei[3 * k + 1] * G(W, p, 1, a) +
                         Ei[3 * k + 2] * G(W, p, 2, a);
    const double* ry = W.rhsD.data + 3 * p;
    for (int a = 0; a < nL; ++a) {
      for (int c = 0; c <= a; ++c)
        S.At(nF + a, nF + c) -=
            G(W, p, 0, a) * eg[c] + G(W, p, 1, a) * eg[nL + c] + G(W, p, 2, a) * eg[2 * nL + c];
      W.rhsF.data[nF + a] -= eg[a] * ry[0] + eg[nL + a] * ry[1] + eg[2 * nL + a] * ry[2];
    }
  }
}

// y_p = E_p⁻¹ (r_p - Σ_b B_b(:, p)ᵀ x_b - G_p z) into solD.
class BackPointsTask : public ParallelTask {
 public:
  explicit BackPointsTask(CrankWork& w) : W(w) {}
  void Run(int first, int count, int) override {
    // The L columns' solution z follows the frame unknowns in solF.
    const double* z = W.solF.data + W.nFcol;
    for (int p = first; p < first + count; ++p) {
      double r[3];
      for (int k = 0; k < 3; ++k) {
        double s = W.rhsD.data[3 * p + k];
        for (int a = 0; a < W.tLcol; ++a) s -= G(W, p, k, a) * z[a];
        r[k] = s;
      }
      // Walks the point's entries through the per-point index and uses the plain columns in entB,
      // not the products in entBE. With no observers r keeps just the L correction.
      for (int q = W.ptBlkStart[p]; q < W.ptBlkStart[p + 1]; ++q) {
        const int k = W.ptBlkList[q], b = W.entBlk[k];
        const double* P = W.entB.data() + W.entOff[k];
        const double* x = W.solF.data + W.frameCol0[b];
        for (int64_t i = 0; i < W.blkA[b].m; ++i)
          for (int j = 0; j < 3; ++j) r[j] -= P[3 * i + j] * x[i];
      }
      const double* Ei = W.ptInv.data() + 9 * p;
      for (int k = 0; k < 3; ++k)
        W.solD.data[3 * p + k] = Ei[3 * k] * r[0] + Ei[3 * k + 1] * r[1] + Ei[3 * k + 2] * r[2];
    }
  }
  CrankWork& W;
};

}  // namespace

// A tie keeps the frame-eliminating form: 300 against 240 gives 1, 240 against 240 gives 0.
int EliminatesPoints(int pointUnknowns, int frameUnknowns) {
  return pointUnknowns > frameUnknowns ? 1 : 0;
}

void SetPointEliminationMode(int mode) { TheMode = mode; }
int PointEliminationMode() { return TheMode; }

void ChooseStepForm(Crank* crnk) {
  CrankWork& W = *crnk->work;
  W.frameCol0.assign(static_cast<size_t>(W.nblk), 0);
  int n = 0;
  // Running sums give each block its first matF column: sizes 6, 6, 0, 5 give 0, 6, 12, 12 and
  // nFcol = 17.
  for (int b = 0; b < W.nblk; ++b) {
    W.frameCol0[b] = n;
    n += W.blkBnvar[b];
  }
  W.nFcol = n;
  W.matDDirty = 1;
  W.framesSteps = 0;
  // Even mode 1 needs at least one point column; a negative mode leaves the choice to the sizes.
  W.pointElim = W.colL > 0 && (TheMode == 1 || (TheMode < 0 && EliminatesPoints(W.colL, n)));
  // The whole matD waits for a step that needs it.
  W.dParts = W.pointElim;
}

void ZeroFramesFormParts(CrankWork& W) {
  // With dParts set the same three parts are held in dPt, dPL and dLL, so matD is not touched at
  // all.
  if (W.dParts) {
    for (Matrix* M : {&W.dPt, &W.dPL, &W.dLL})
      if (M->m * M->n > 0) std::memset(M->data, 0, sizeof(double) * static_cast<size_t>(M->m * M->n));
    return;
  }
  Matrix& D = W.matD;
  const int colL = W.colL, n = W.tBcol;
  for (int c = 0; c + 3 <= colL; c += 3)
    for (int i = 0; i < 3; ++i) std::memset(&D.At(c + i, c), 0, 3 * sizeof(double));
  if (n > colL) {
    for (int i = 0; i < colL; ++i) std::memset(&D.At(i, colL), 0, sizeof(double) * (n - colL));
    // Clears the L rows in one sweep over their full width, so the L x L part goes with them; this
    // relies on rows of n values lying end to end.
    std::memset(&D.At(colL, 0), 0, sizeof(double) * static_cast<size_t>(n - colL) * n);
  }
}

void ZeroByPages(Matrix& M) {
  const size_t bytes = static_cast<size_t>(M.m * M.n) * sizeof(double);
  const long pageSize = sysconf(_SC_PAGESIZE);
  const size_t page = pageSize > 0 ? static_cast<size_t>(pageSize) : 0;
  char* p = reinterpret_cast<char*>(M.data);
  const bool aligned = page != 0 && reinterpret_cast<uintptr_t>(p) % page == 0;
  // Only whole pages can be given back: 10000 bytes with 4096-byte pages drop 8192 and clear the
  // last 1808 by hand. Unaligned storage gives 0 and is cleared in full, as it is when madvise
  // fails.
  const size_t whole = aligned ? bytes / page * page : 0;
  if (whole == 0 || madvise(p, whole, MADV_DONTNEED) != 0)
    std::memset(p, 0, bytes);
  else
    std::memset(p + whole, 0, bytes - whole);
}

int ReducePoints(Crank* crnk, int T) {
  CrankWork& W = *crnk->work;
  if (W.ptCoupled) {
    DebugLog("Points coupled by a constraint: the step reduces onto the points\n");
    return 0;
  }
  const int nPts = W.colL / 3;
  W.ptInv.resize(static_cast<size_t>(nPts) * 9);
  InvertPointsTask inv(W);
  RunOver(&inv, nPts, T);
  // Leaves before matF or rhsF is touched; some ptInv entries are then not valid inverses.
  if (inv.failed.load() != 0) return -1;
  ObserverLists(W);
  const int N = W.nFcol + W.tLcol;
  SizePageAligned(&W.matF, N, N);
  std::memset(W.matF.data, 0, sizeof(double) * static_cast<size_t>(N) * N);
  W.rhsF.ResizeGrowOnly(N, 1);
  W.solF.ResizeGrowOnly(N, 1);
  // Must finish before the pairs run, because they read the entB and entBE columns packed here.
  BlockEntriesTask entries(W);
  RunOver(&entries, W.nblk, T);
  BlockPairsTask pairs(W);
  RunOver(&pairs, static_cast<int>(pairs.pairs.size()), T);
  LPart(W);
  return 1;
}

bool SolveFrames(Crank* crnk, int T) {
  CrankWork& W = *crnk->work;
  const int nPts = W.colL / 3;
  // Solves into solF, so a failed factorisation leaves solD and blkX as they were.
  if (CholAxb(W.matF, W.solF, W.rhsF, nullptr, &W.cholWork, crnk->abortFlag) != 0) return false;
  for (int b = 0; b < W.nblk; ++b)
    std::memcpy(W.blkX[b].data, W.solF.data + W.frameCol0[b], sizeof(double) * W.blkX[b].m);
  std::memcpy(W.solD.data + W.colL, W.solF.data + W.nFcol, sizeof(double) * W.tLcol);
  // Comes last because each point's value depends on the solved frame unknowns and L columns in
  // solF.
  BackPointsTask back(W);
  RunOver(&back, nPts, T);
  ++W.framesSteps;
  return true;
}
