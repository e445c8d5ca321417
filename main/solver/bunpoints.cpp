#include "solver/bunpoints.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/assert.h"
#include "core/errorlog.h"
#include "core/globals.h"
#include "core/matrix.h"
#include "core/parallel.h"
#include "solver/bundle.h"
#include "solver/choles.h"

namespace {

int TheMode = -1;

// Runs task over 0 .. n - 1 on the pool, or on this thread without threads.
void RunOver(ParallelTask* task, int n, int T) {
  if (n <= 0) return;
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
  if (!(l00 > 0)) return false;
  const double r0 = std::sqrt(l00);
  const double l10 = a[3] / r0, l20 = a[6] / r0;
  const double d1 = a[4] - l10 * l10;
  if (!(d1 > 0)) return false;
  const double r1 = std::sqrt(d1);
  const double l21 = (a[7] - l20 * l10) / r1;
  const double d2 = a[8] - l20 * l20 - l21 * l21;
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
// columns of the point hold a value. Fills ptBlkStart / ptBlkList and the
// transposed lists (per block its points, in point order).
void ObserverLists(CrankWork& W, std::vector<int>* blkStart, std::vector<int>* blkPts) {
  const int nPts = W.colL / 3;
  blkStart->assign(static_cast<size_t>(W.nblk) + 1, 0);
  blkPts->clear();
  std::vector<int> count(static_cast<size_t>(nPts), 0);
  for (int b = 0; b < W.nblk; ++b) {
    const Matrix& B = W.blkB[b];
    const int c0 = W.blkCol0[b];
    for (int c = 0; c + 3 <= B.n; c += 3) {
      bool seen = false;
      for (int64_t i = 0; i < B.m && !seen; ++i)
        seen = B.At(i, c) != 0 || B.At(i, c + 1) != 0 || B.At(i, c + 2) != 0;
      if (!seen) continue;
      const int p = (c0 + c) / 3;
      blkPts->push_back(p);
      ++count[static_cast<size_t>(p)];
    }
    (*blkStart)[static_cast<size_t>(b) + 1] = static_cast<int>(blkPts->size());
  }
  W.ptBlkStart.assign(static_cast<size_t>(nPts) + 1, 0);
  for (int p = 0; p < nPts; ++p) W.ptBlkStart[p + 1] = W.ptBlkStart[p] + count[p];
  W.ptBlkList.assign(blkPts->size(), 0);
  std::vector<int> at(W.ptBlkStart.begin(), W.ptBlkStart.end() - 1);
  for (int b = 0; b < W.nblk; ++b)
    for (int k = (*blkStart)[b]; k < (*blkStart)[b + 1]; ++k)
      W.ptBlkList[static_cast<size_t>(at[(*blkPts)[k]]++)] = b;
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
        for (int j = 0; j < 3; ++j) a[3 * i + j] = W.matD.At(c + i, c + j);
      for (int i = 0; i < 3; ++i) a[4 * i] += W.diagAdder;
      if (!InvertSpd3(a, W.ptInv.data() + 9 * p)) failed.fetch_add(1);
    }
  }
  CrankWork& W;
  std::atomic<int> failed{0};
};

// G_p, the point's 3 x tLcol rows of matD's L part (read from the lower
// triangle, as the other form does).
inline double G(const CrankWork& W, int p, int k, int a) { return W.matD.At(W.colL + a, 3 * p + k); }

// The frame rows of matF block by block: a block's row writes only its own
// rows (and the L rows' entries in its own columns), so blocks run in
// parallel without sharing.
class FrameRowsTask : public ParallelTask {
 public:
  FrameRowsTask(CrankWork& w, const std::vector<int>& bs, const std::vector<int>& bp)
      : W(w), blkStart(bs), blkPts(bp) {}
  void Run(int first, int count, int) override {
    std::vector<double> wbp, tl;
    for (int b = first; b < first + count; ++b) Row(b, &wbp, &tl);
  }
  void Row(int b, std::vector<double>* wbpBuf, std::vector<double>* tlBuf) {
    const int nv = static_cast<int>(W.blkA[b].m);
    if (nv == 0) return;
    const int F0 = W.frameCol0[b], nL = W.tLcol, nF = W.nFcol;
    Matrix& S = W.matF;
    const Matrix& A = W.blkA[b];
    const Matrix& B = W.blkB[b];
    for (int i = 0; i < nv; ++i)
      for (int j = 0; j <= i; ++j) S.At(F0 + i, F0 + j) += A.At(i, j);
    wbpBuf->assign(static_cast<size_t>(nv) * 3, 0);
    tlBuf->assign(static_cast<size_t>(nv) * nL, 0);
    double* wbp = wbpBuf->data();
    double* tl = tlBuf->data();
    double* rx = W.rhsF.data + F0;
    for (int i = 0; i < nv; ++i) rx[i] = W.blkR[b].data[i];
    for (int k = blkStart[b]; k < blkStart[b + 1]; ++k) {
      const int p = blkPts[k];
      const double* Ei = W.ptInv.data() + 9 * p;
      const int cb = 3 * p - W.blkCol0[b];
      // W_bp = B_b(:, p) E_p⁻¹.
      for (int i = 0; i < nv; ++i)
        for (int j = 0; j < 3; ++j)
          wbp[3 * i + j] = B.At(i, cb) * Ei[j] + B.At(i, cb + 1) * Ei[3 + j] + B.At(i, cb + 2) * Ei[6 + j];
      for (int q = W.ptBlkStart[p]; q < W.ptBlkStart[p + 1]; ++q) {
        const int c = W.ptBlkList[q];
        if (c > b) break;
        const Matrix& Bc = W.blkB[c];
        const int nc = static_cast<int>(Bc.m), cc = 3 * p - W.blkCol0[c], Fc = W.frameCol0[c];
        for (int i = 0; i < nv; ++i) {
          const int jEnd = c == b ? i + 1 : nc;
          double* Srow = &S.At(F0 + i, Fc);
          for (int j = 0; j < jEnd; ++j)
            Srow[j] -= wbp[3 * i] * Bc.At(j, cc) + wbp[3 * i + 1] * Bc.At(j, cc + 1) +
                       wbp[3 * i + 2] * Bc.At(j, cc + 2);
        }
      }
      const double* ry = W.rhsD.data + 3 * p;
      for (int i = 0; i < nv; ++i) {
        rx[i] -= wbp[3 * i] * ry[0] + wbp[3 * i + 1] * ry[1] + wbp[3 * i + 2] * ry[2];
        for (int a = 0; a < nL; ++a)
          tl[i * nL + a] += wbp[3 * i] * G(W, p, 0, a) + wbp[3 * i + 1] * G(W, p, 1, a) +
                            wbp[3 * i + 2] * G(W, p, 2, a);
      }
    }
    const Matrix& L = W.blkL[b];
    for (int a = 0; a < nL; ++a)
      for (int i = 0; i < nv; ++i) S.At(nF + a, F0 + i) += L.At(i, a) - tl[i * nL + a];
  }
  CrankWork& W;
  const std::vector<int>& blkStart;
  const std::vector<int>& blkPts;
};

// The L x L part and the L rows' right-hand side.
void LPart(CrankWork& W) {
  const int nL = W.tLcol, nF = W.nFcol, colL = W.colL;
  Matrix& S = W.matF;
  for (int a = 0; a < nL; ++a) {
    for (int c = 0; c <= a; ++c) S.At(nF + a, nF + c) += W.matD.At(colL + a, colL + c);
    S.At(nF + a, nF + a) += W.diagAdder;
    W.rhsF.data[nF + a] = W.rhsD.data[colL + a];
  }
  if (nL == 0) return;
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
    const double* z = W.solF.data + W.nFcol;
    for (int p = first; p < first + count; ++p) {
      double r[3];
      for (int k = 0; k < 3; ++k) {
        double s = W.rhsD.data[3 * p + k];
        for (int a = 0; a < W.tLcol; ++a) s -= G(W, p, k, a) * z[a];
        r[k] = s;
      }
      for (int q = W.ptBlkStart[p]; q < W.ptBlkStart[p + 1]; ++q) {
        const int b = W.ptBlkList[q];
        const Matrix& B = W.blkB[b];
        const int cb = 3 * p - W.blkCol0[b];
        const double* x = W.solF.data + W.frameCol0[b];
        for (int64_t i = 0; i < B.m; ++i)
          for (int k = 0; k < 3; ++k) r[k] -= B.At(i, cb + k) * x[i];
      }
      const double* Ei = W.ptInv.data() + 9 * p;
      for (int k = 0; k < 3; ++k)
        W.solD.data[3 * p + k] = Ei[3 * k] * r[0] + Ei[3 * k + 1] * r[1] + Ei[3 * k + 2] * r[2];
    }
  }
  CrankWork& W;
};

}  // namespace

int EliminatesPoints(int pointUnknowns, int frameUnknowns) {
  return pointUnknowns > frameUnknowns ? 1 : 0;
}

void SetPointEliminationMode(int mode) { TheMode = mode; }
int PointEliminationMode() { return TheMode; }

void ChooseStepForm(Crank* crnk) {
  CrankWork& W = *crnk->work;
  W.frameCol0.assign(static_cast<size_t>(W.nblk), 0);
  int n = 0;
  for (int b = 0; b < W.nblk; ++b) {
    W.frameCol0[b] = n;
    n += W.blkBnvar[b];
  }
  W.nFcol = n;
  W.pointElim = W.colL > 0 && (TheMode == 1 || (TheMode < 0 && EliminatesPoints(W.colL, n)));
}

bool ReducePoints(Crank* crnk, int T) {
  CrankWork& W = *crnk->work;
  if (W.ptCoupled) {
    DebugLog("Points coupled by a constraint: the step reduces onto the points\n");
    return false;
  }
  const int nPts = W.colL / 3;
  W.ptInv.resize(static_cast<size_t>(nPts) * 9);
  InvertPointsTask inv(W);
  RunOver(&inv, nPts, T);
  if (inv.failed.load() != 0) return false;
  std::vector<int> blkStart, blkPts;
  ObserverLists(W, &blkStart, &blkPts);
  const int N = W.nFcol + W.tLcol;
  SizePageAligned(&W.matF, N, N);
  std::memset(W.matF.data, 0, sizeof(double) * static_cast<size_t>(N) * N);
  W.rhsF.ResizeGrowOnly(N, 1);
  W.solF.ResizeGrowOnly(N, 1);
  FrameRowsTask rows(W, blkStart, blkPts);
  RunOver(&rows, W.nblk, T);
  LPart(W);
  return true;
}

bool SolveFrames(Crank* crnk, int T) {
  CrankWork& W = *crnk->work;
  const int nPts = W.colL / 3;
  if (CholAxb(W.matF, W.solF, W.rhsF, nullptr, &W.cholWork, crnk->abortFlag) != 0) return false;
  for (int b = 0; b < W.nblk; ++b)
    std::memcpy(W.blkX[b].data, W.solF.data + W.frameCol0[b], sizeof(double) * W.blkX[b].m);
  std::memcpy(W.solD.data + W.colL, W.solF.data + W.nFcol, sizeof(double) * W.tLcol);
  BackPointsTask back(W);
  RunOver(&back, nPts, T);
  return true;
}
