// Constraint blocks: the evaluation and insertion forms of InsCns, and the
// insertion of one term.
#include "solver/cnstrain.h"

#include <cmath>

#include "core/base/assert.h"
#include "core/matrix.h"
#include "solver/bundle.h"
#include "solver/hwire.h"

namespace {

// Only reorders arguments: the pointer type passes invScale last, while EvalHardwiredConstraints
// takes it before the two sums.
void DriverHardwiredTerms(CrankObject* ot, Crank* crnk, int insert, double* err, double* wt,
                          double invScale) {
  EvalHardwiredConstraints(ot, crnk, insert, invScale, err, wt);
}

double Norm3(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The diagonal 3 x 3 block of a frame's position unknowns, with its
// right-hand side: on the D side when the frame's position is carried there.
void PositionBlock(Crank* crnk, const CrankObject* ot, int f, Matrix** A, double** R, int* c0) {
  CrankWork& W = *crnk->work;
  const int pc = ot->posColD ? ot->posColD[f] : -1;
  if (pc >= 0) {
    *A = &W.matD;
    *R = W.rhsD.data;
    *c0 = pc;
  } else {
    // Position follows three other unknowns in the frame's block. oBlk[f] is not checked here;
    // callers rule out a negative one first.
    const int ob = ot->oBlk[f];
    *A = &W.blkA[ob];
    *R = W.blkR[ob].data;
    *c0 = ot->oCol[f] + 3;
  }
}

struct Terms {
  Crank* crnk;
  bool insert;
  double err = 0, wt = 0;
  // Both forms grow the sums, but only insertion touches the equations. Each term counts 1, so its
  // rows and residual must arrive already weighted.
  void Add(int col1, const double* J1, int col2, const double* J2, double r) {
    err += r * r;
    wt += 1;
    if (insert) InsCnsPair(crnk, col1, J1, col2, J2, r);
  }
};

void PathScale(Crank* crnk, CrankObject* ot, double E, Terms* t) {
  auto& hw = ot->hw;
  if (hw.hwF1 < 0 || hw.hwF2 < 0 || !ot->camValid[hw.hwF1] || !ot->camValid[hw.hwF2]) return;
  double v[3];
  for (int k = 0; k < 3; ++k) v[k] = ot->pos[3 * hw.hwF2 + k] - ot->pos[3 * hw.hwF1 + k];
  const double d = Norm3(v);
  if (d != 0)
    for (double& e : v) e /= d;
  // The squared weight is 0.25 per frame: with 400 frames e = 10, so this one term counts as 100.
  const double e = std::sqrt(0.25 * ot->nframe);
  const double r = (hw.hwDist - d) * E;
  t->wt += e * e;
  t->err += e * e * r * r;
  if (!t->insert || !ot->oBlk || ot->oBlk[hw.hwF2] < 0) return;
  Matrix* A;
  double* R;
  int c0;
  PositionBlock(crnk, ot, hw.hwF2, &A, &R, &c0);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) SysAt(*crnk->work, *A, c0 + i, c0 + j) += e * v[i] * e * v[j];
    R[c0 + i] += e * v[i] * e * r;
  }
}

void Anchor(Crank* crnk, CrankObject* ot) {
  CrankWork& W = *crnk->work;
  auto& hw = ot->hw;
  if (!W.blkA) return;
  if (hw.hwFrame == -2) {
    // The choice is stored, so later calls keep the same anchor. Writing -1 first leaves a track
    // without a valid frame unanchored rather than searched again.
    hw.hwFrame = -1;
    for (int f = 0; f < ot->nframe; ++f)
      if (ot->camValid[f]) {
        hw.hwFrame = f;
        break;
      }
  }
  const int f = hw.hwFrame;
  if (f < 0 || !ot->oBlk || ot->oBlk[f] < 0) return;
  Matrix& A = W.blkA[ot->oBlk[f]];
  const int oc = ot->oCol[f];
  if (hw.hwNail & 2) {
    QM_ASSERT(oc >= 0);
    QM_ASSERT(oc + 3 <= A.m);
    QM_ASSERT(oc + 3 <= A.n);
    // A 1 on the diagonal with nothing on the right-hand side pulls this frame's step towards zero
    // and adds no error.
    for (int k = 0; k < 3; ++k) A.At(oc + k, oc + k) += 1;
  }
  if ((hw.hwNail & 4) && !ot->rotOnly) {
    Matrix* P;
    double* R;
    int c0;
    PositionBlock(crnk, ot, f, &P, &R, &c0);
    for (int k = 0; k < 3; ++k) SysAt(W, *P, c0 + k, c0 + k) += 1;
  }
}

void PointTerms(Crank* crnk, CrankObject* ot, CrankTracker* pt, double E, Terms* t) {
  const bool axes = crnk->constrain || ot->mode == kModeIndirectly;
  const int bits = pt->lockBits & 7;
  if (bits && !pt->link && axes)
    for (int k = 0; k < 3; ++k) {
      if (!((bits >> k) & 1)) continue;
      double J[3] = {0, 0, 0};
      J[k] = 1;
      // The row is a plain 1 while the residual carries E, so the unknown is the position step
      // times E. With E = 0.5, lock 6 and position 4 the residual is 1, a step of 2 in the units
      // of pos.
      t->Add(pt->col, J, -1, nullptr, (pt->lockPos[k] - pt->pos[k]) * E);
    }
  if (pt->linkObj >= 0 && pt->link) {
    const CrankTracker* ln = pt->link;
    const double F = E * pt->linkDist;
    // The 0.001 floor bounds the division by F below. At the wanted distance, |g| = F, each of the
    // two rows has length 2 * 0.35355339 = 0.7071, so together they weigh as one unit row.
    if (pt->linkObj == ot->idx && bits != 7 && F >= 0.001 && crnk->constrain) {
      double g[3];
      for (int k = 0; k < 3; ++k) g[k] = E * (pt->pos[k] - ln->pos[k]);
      const double h = 0.35355339 / F;
      const double J1[3] = {2 * h * g[0], 2 * h * g[1], 2 * h * g[2]};
      const double J2[3] = {-J1[0], -J1[1], -J1[2]};
      t->Add(pt->col, J1, ln->col, J2, h * (F - Norm3(g)));
    }
    const int G = ln->col;
    if (bits && axes && G != pt->col && ln->active)
      for (int k = 0; k < 3; ++k) {
        if (!((bits >> k) & 1)) continue;
        double J1[3] = {0, 0, 0};
        if (G >= 0) {
          double J2[3] = {0, 0, 0};
          J1[k] = 0.707107;
          J2[k] = -0.707107;
          // The split row has length 1 and shares the correction. With E = 1 and positions 5 and 3
          // the residual is -1.414, met by steps of -1 and +1 that bring both points to 4.
          t->Add(pt->col, J1, G, J2, -0.707107 * E * (pt->pos[k] - ln->pos[k]));
        } else {
          J1[k] = 1;
          t->Add(pt->col, J1, -1, nullptr, (ln->pos[k] - pt->pos[k]) * E);
        }
      }
  }
  if (pt->isFar) {
    const double J[3] = {E * pt->pos[0], E * pt->pos[1], E * pt->pos[2]};
    t->Add(pt->col, J, -1, nullptr, 0.5 * (1 - Norm3(J)));
  }
}

}  // namespace

HardwiredCnsTermsFn HardwiredCnsTerms = DriverHardwiredTerms;

void InsCnsPair(Crank* crnk, int col1, const double* J1, int col2, const double* J2, double r) {
  CrankWork& W = *crnk->work;
  QM_ASSERT(col1 >= 0);
  QM_ASSERT(col1 + 3 <= W.tBcol);
  auto D = [&W](int64_t i, int64_t j) -> double& { return DAt(W, i, j); };
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) D(col1 + i, col1 + j) += J1[i] * J1[j];
    W.rhsD.data[col1 + i] += J1[i] * r;
  }
  if (col2 < 0) return;
  QM_ASSERT(col1 != col2);
  if (col1 < W.colL && col2 < W.colL) W.ptCoupled = 1;  // the frames' form cannot carry it
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) D(col2 + i, col2 + j) += J2[i] * J2[j];
    W.rhsD.data[col2 + i] += J2[i] * r;
  }
  const bool firstHigh = col1 > col2;
  // The cross block goes below the diagonal, the triangle the Cholesky solvers read, whichever
  // column the caller names first.
  const int hi = firstHigh ? col1 : col2, lo = firstHigh ? col2 : col1;
  const double* Jhi = firstHigh ? J1 : J2;
  const double* Jlo = firstHigh ? J2 : J1;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) D(hi + i, lo + j) += Jhi[i] * Jlo[j];
  if (W.redBkSz == 0) return;
  const int r1 = hi + 2, c1 = lo + 2;
  QM_ASSERT(r1 < W.colL && c1 < W.colL);
  const int sz = W.redBkSz;
  // Three unknowns may straddle a tile border, so a range of tiles is marked: with sz = 48, hi =
  // 94 ends at 96 and touches tile rows 1 and 2. A byte left 0 would tell the factorisation that
  // the block is zero.
  for (int R = hi / sz; R <= r1 / sz; ++R)
    for (int C = lo / sz; C <= c1 / sz; ++C) W.tileMap[R * W.nTile + C] = 2;
}

void InsCns(Crank* crnk, int objIndex, double* errSum, double* wtSum) {
  Terms t{crnk, objIndex < 0};
  const int first = objIndex < 0 ? 0 : objIndex;
  const int end = objIndex < 0 ? crnk->objTracks.Count() : objIndex + 1;
  for (int i = first; i < end; ++i) {
    CrankObject* ot = crnk->objTracks[i];
    if (ot->mode == kModeDisabled || ot->mode == kModeMocap || !ot->active) continue;
    const double E = 1 / ot->posScale;
    HardwiredCnsTerms(ot, crnk, t.insert ? 1 : 0, &t.err, &t.wt, E);
    PathScale(crnk, ot, E, &t);
    if (t.insert) Anchor(crnk, ot);
    CrankWork& W = *crnk->work;
    for (int k = 0; k < ot->trk.Count(); ++k) {
      CrankTracker* pt = ot->trk[k];
      if (pt->active) {
        PointTerms(crnk, ot, pt, E, &t);
        if (t.insert && pt->col >= 0)
          for (int a = 0; a < 3; ++a) {
            // A point that no equation reached would leave a zero pivot. This has to follow
            // PointTerms, since the test looks at what has been added so far.
            double& d = DAt(W, pt->col + a, pt->col + a);
            if (d == 0) d = 1;
          }
      } else if (t.insert && pt->col >= 0) {
        // An inactive point that still has columns gets a 1 on the diagonal to keep them solvable.
        for (int a = 0; a < 3; ++a) DAt(W, pt->col + a, pt->col + a) += 1;
      }
    }
  }
  if (errSum) *errSum += t.err;
  if (wtSum) *wtSum += t.wt;
}
