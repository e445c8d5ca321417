// The stereo pass of a bundle step and the stereo error sums: camera-pair
// terms, identical-FOV terms and linked-object terms.
#include "solver/stereocns.h"
#include "solver/stereocns_pvt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/base/globals.h"
#include "core/matrix.h"
#include "core/parallel.h"
#include "solver/bundle.h"
#include "solver/crank.h"
#include "solver/crank_pvt.h"
#include "solver/partials.h"

namespace {

// Adds the stereo constraints to the normal equations of a bundle step and sums the errors of the
// same terms. AddStereoConstraints handles the identical-FOV terms first, then spreads the frame
// blocks over the pool, where Group sends each left record to the camera-pair or the linked-object
// code. Frame unknowns go to blkA and blkR, their coupling with global unknowns to blkL, and the
// global sums are kept per worker until Merge. The residual functions share the term visitors and
// LinkValues with the step, so a change to a term reaches both.
constexpr double kTwoPi = 2 * 3.14159265358979323846;
constexpr double kTinyBaseline = 1e-12;  // of the world size

// The threads the step may use (as the step's own partials do): the
// Crank's records were made for the pool of its set-up.
int PassThreads(const Crank* crnk) {
  const int T = crnk->work->workThreads;
  // Returns 0, meaning run on the calling thread, when there is no usable pool or the pool has
  // grown past the set-up. A worker number beyond T would index past the per-worker sums.
  if (T == 0 || !ThePool || ThePool->threads <= 0 || ThePool->threads > T) return 0;
  return T;
}

// ---- camera pairs ----

// One channel's term at frame f: its target, weight, unknown column and
// the unknown's coefficient. False when the channel adds nothing there.
struct ChannelTerm {
  // c is the derivative of (measured - target) by the unknown. u stays -1 when the target is a
  // fixed number.
  double target = 0, e = 1, c = 0;
  int u = -1;
};

// Mode 1 gives a target on all frames, mode 3 on frames whose lock bit k is set, and mode 2 ties
// the channel to one solved value. A lock word of 5 (binary 101) turns on channels 0 and 2.
bool ChannelAt(const CrankCamera* B, int k, int f, ChannelTerm* out) {
  // Without a weight table the weight is 1.
  const double w = B->stAxisWt[k] ? B->stAxisWt[k][f] : 1;
  // Distances are divided by the world size to weigh like angles, and the solved distance is
  // counted in units of S. With w = 2 and S = 10, e is 0.2 and c is -10, so the unknown's weighted
  // coefficient is -2, the same as for an angle.
  const double S = B->maxDist;
  const int mode = B->stState[k];
  const bool keyed = mode == 3 && B->stereoLockFrm && ((B->stereoLockFrm[f] >> k) & 1);
  if ((mode == 1 || keyed) && B->stAxisVal[k]) {
    *out = ChannelTerm{B->stAxisVal[k][f], k == 0 ? w / S : w, 0, -1};
  } else if (mode == 2) {
    *out = ChannelTerm{B->stereoVal[k], k == 0 ? w / S : w, k == 0 ? -S : -1, B->stAxisCol[k]};
  } else {
    return false;
  }
  return true;
}

// The hold run's term at f for channel k (0 distance, 3 vergence).
bool HoldAt(const CrankCamera* B, int k, int f, ChannelTerm* out) {
  // A hold run shares one solved value over its frames, so its target is the current estimate, not
  // a user's number. Frames outside a run have index -1 and add nothing.
  const int* spanOf = k == 0 ? B->distSpanOf : B->vergSpanOf;
  const Tab<FrameSpan*>& spans = k == 0 ? B->distHold : B->vergHold;
  if (!spanOf || spanOf[f] < 0) return false;
  const FrameSpan* sp = spans[spanOf[f]];
  if (sp->count <= 0) return false;  // never measured: not solved
  const double w = B->stAxisWt[k] ? B->stAxisWt[k][f] : 1;
  const double S = B->maxDist;
  *out = ChannelTerm{sp->value, k == 0 ? w / S : w, k == 0 ? -S : -1, sp->col};
  return true;
}

double Difference(int k, double target, double measured) {
  // Example: target 3.1 and measured -3.1 differ by 6.2, which becomes about -0.083. Without the
  // wrap the step would turn the camera almost a full circle.
  const double d = target - measured;
  return k == 0 ? d : std::remainder(d, kTwoPi);  // angles the short way round
}

// The pair of left record L at frame f, when it takes part: its partner.
const CrankObject* PairAt(const Crank* crnk, const CrankObject* L, int f) {
  // Accepting left records only makes a pair count once, though both members are in the object
  // list.
  if (!L->active || L->stereo != CRSTEREO_LEFT || !L->stereoActive || L->stereoPartner < 0)
    return nullptr;
  const CrankObject* P = crnk->objTracks[L->stereoPartner];
  if (!P->active || f >= L->nframe || f >= P->nframe || !L->camValid[f] || !P->camValid[f])
    return nullptr;
  return P;
}

// Visits every term of the pair at f: channel k, the term, the measured
// frame. Returns the pair's frame data through pf.
template <typename Visit>
bool ForEachPairTerm(const Crank* crnk, const CrankObject* L, int f, StereoPairFrame* pf,
                     Visit visit) {
  // Step and residual both go through here, which keeps them on the same set of terms.
  const CrankObject* P = PairAt(crnk, L, f);
  if (!P) return false;
  MeasureCrankPair(L, P, f, pf);
  const CrankCamera* B = L->lensTrack;
  for (int k = 0; k < 6; ++k) {
    // Values 0 to 2 depend on the relative position, which a rotation-only record does not solve.
    if (L->rotOnly && k < 3) continue;
    if (!StereoValueUsable(*pf, k, L->posScale)) continue;
    ChannelTerm t;
    if (ChannelAt(B, k, f, &t)) visit(k, t);
  }
  // Hold runs exist for distance and vergence and come on top of the channel terms above.
  for (int k : {0, 3}) {
    if (L->rotOnly && k == 0) continue;
    if (!StereoValueUsable(*pf, k, L->posScale)) continue;
    ChannelTerm t;
    if (HoldAt(B, k, f, &t)) visit(k, t);
  }
  return true;
}

// One scalar term into frame block b: rows aD, aO (already weighted) at
// the two members' offsets, and the unknown's column u with coefficient ec.
void AddStereoTerm(Crank* crnk, int b, const double* aD, int offD, int nD, const double* aO,
                   int offO, int nO, double ec, double ed, int u, double* diag, double* grad) {
  // Adds the products of one weighted row: row times row to A, row times ed to R. With entries 2
  // and -1 and ed = 0.5, A gains 4, -2, -2 and 1, and R gains 1 and -0.5.
  CrankWork& W = *crnk->work;
  Matrix& A = W.blkA[b];
  double* R = W.blkR[b].data;
  const double* rows[2] = {aD, aO};
  const int offs[2] = {offD, offO}, ns[2] = {nD, nO};
  for (int x = 0; x < 2; ++x) {
    for (int i = 0; i < ns[x]; ++i) {
      for (int y = 0; y < 2; ++y)
        for (int j = 0; j < ns[y]; ++j) A.At(offs[x] + i, offs[y] + j) += rows[x][i] * rows[y][j];
      R[offs[x] + i] += rows[x][i] * ed;
    }
  }
  // No solved value behind this term, so the frame block is all it touches.
  if (u < 0) return;
  Matrix& Lb = W.blkL[b];
  // diag and grad start at colL, so u must be a column of the L part. A term has at most one such
  // unknown, which is why a diagonal is enough and no matrix between them is needed.
  const int lc = u - W.colL;
  for (int x = 0; x < 2; ++x)
    for (int i = 0; i < ns[x]; ++i) Lb.At(offs[x] + i, lc) += rows[x][i] * ec;
  diag[lc] += ec * ec;
  grad[lc] += ec * ed;
}

void AddStereoGeometryTerms(Crank* crnk, int objIndex, int f, double* diag, double* grad) {
  const CrankObject* L = crnk->objTracks[objIndex];
  const CrankObject* P = PairAt(crnk, L, f);
  // Both members must lie in the same frame block, because their cross products are stored inside
  // a single blkA.
  if (!P || !L->oBlk || !P->oBlk || L->oBlk[f] < 0 || P->oBlk[f] != L->oBlk[f]) return;
  StereoPairFrame pf;
  MeasureCrankPair(L, P, f, &pf);
  double JD[36], JO[36];
  StereoPairRows(pf, JD, JO);
  // Cleared before the rows are weighted and used, so a held parameter gets no pull from any of
  // the terms.
  ClearHeldColumns(crnk, pf.D, f, JD);
  ClearHeldColumns(crnk, pf.O, f, JO);
  const int b = L->oBlk[f];
  const int offD = pf.D->oCol[f], offO = pf.O->oCol[f];
  // Columns 0 to 2 are rotation and 3 to 5 position, so a rotation-only member uses the first
  // three and has no room for more in the block.
  const int nD = pf.D->rotOnly ? 3 : 6, nO = pf.O->rotOnly ? 3 : 6;
  ForEachPairTerm(crnk, L, f, &pf, [&](int k, const ChannelTerm& t) {
    double aD[6], aO[6];
    for (int i = 0; i < 6; ++i) aD[i] = t.e * JD[k * 6 + i], aO[i] = t.e * JO[k * 6 + i];
    const double ed = t.e * Difference(k, t.target, pf.g[k]);
    AddStereoTerm(crnk, b, aD, offD, nD, aO, offO, nO, t.e * t.c, ed, t.u, diag, grad);
  });
}

// ---- identical field of view ----

// Where one FOV parameter lives: on the D side (global index), in frame
// block b at offset, or nowhere.
struct FovParam {
  int global = -1;
  int block = -1, offset = -1;
};

FovParam GlobalFov(const CrankCamera* c) {
  FovParam p;
  // Needs both columns: the lens block's start and the focal's place inside it.
  if (c->focalCol >= 0 && c->lensBlkCol >= 0) p.global = c->lensBlkCol + c->focalCol;
  return p;
}

FovParam FrameFov(const CrankCamera* c, int j) {
  FovParam p;
  // A zooming lens has one unknown per frame, and -1 in either table means that frame is not
  // solved.
  if (c->zooming && c->lBlk && c->zCol && c->lBlk[j] >= 0 && c->zCol[j] >= 0)
    p.block = c->lBlk[j], p.offset = c->zCol[j];
  return p;
}

bool OneFov(const CrankCamera* c) { return !c->zooming; }

// Adds v to the normal matrix at the crossing of parameters x and y.
void AddAt(CrankWork& W, const FovParam& x, const FovParam& y, double v) {
  if (x.global >= 0 && y.global >= 0) {
    DAt(W, x.global, y.global) += v;
  } else if (x.block >= 0 && y.block >= 0) {
    if (x.block == y.block) W.blkA[x.block].At(x.offset, y.offset) += v;
  } else if (x.block >= 0 && y.global >= 0) {
    if (y.global >= W.colL) W.blkL[x.block].At(x.offset, y.global - W.colL) += v;
  } else if (y.block >= 0 && x.global >= 0) {
    if (x.global >= W.colL) W.blkL[y.block].At(y.offset, x.global - W.colL) += v;
  }
}

void AddGrad(CrankWork& W, const FovParam& x, double v) {
  if (x.global >= 0)
    W.rhsD.data[x.global] += v;
  else if (x.block >= 0)
    W.blkR[x.block].data[x.offset] += v;
}

// Visits the identical-FOV terms of the pair (A left, B right): the
// residual, its weight and the two derivatives with their parameters.
template <typename Visit>
void ForEachFovTerm(const CrankCamera* A, const CrankCamera* B, Visit visit) {
  const double w = A->identiWeight;
  if (OneFov(A) && OneFov(B)) {
    // Both FOVs are solved or neither term pulls.
    const FovParam a = GlobalFov(A), b = GlobalFov(B);
    // If just one of the two FOVs is solved, both derivatives are zero. The term still counts in
    // the error sums but moves nothing.
    const bool both = a.global >= 0 && b.global >= 0;
    visit(w * (A->focal - B->focal), w, a, both ? w : 0, b, both ? -w : 0);
    return;
  }
  const int n = std::min(A->nframe, B->nframe);
  auto counts = [&](int j) {
    // A camera with one FOV has no frames to rule out, so the zooming camera's valid frames
    // decide.
    return (OneFov(A) || A->lensValid[j]) && (OneFov(B) || B->lensValid[j]);
  };
  int m = 0;
  for (int j = 0; j < n; ++j) m += counts(j);
  // Avoids a division by zero below when no frame is usable.
  if (m == 0) return;
  // Keeps the total weight independent of the shot's length. With w = 2 and m = 4, sigma is 1, and
  // the four squared weights add up to 4, which is w squared.
  const double sigma = w / std::sqrt(static_cast<double>(m));
  for (int j = 0; j < n; ++j) {
    if (!counts(j)) continue;
    // The compared value is focal times zoom, so the derivative is the zoom factor when the focal
    // is the unknown and the focal when the frame's zoom is. The zoom table is read for both
    // cameras, also for one that does not zoom.
    const double rho = sigma * (A->focal * A->zoom[j] - B->focal * B->zoom[j]);
    auto side = [&](const CrankCamera* c, FovParam* p) {
      *p = GlobalFov(c);
      if (p->global >= 0) return sigma * c->zoom[j];
      *p = FrameFov(c, j);
      return p->block >= 0 ? sigma * c->focal : 0.0;
    };
    FovParam pa, pb;
    // B enters the difference with a minus sign, hence the negated derivative. Here, unlike in the
    // single-FOV case, one side can be pulled alone.
    const double da = side(A, &pa), db = -side(B, &pb);
    visit(rho, sigma, pa, da, pb, db);
  }
}

bool FovPair(const Crank* crnk, const CrankCamera* A, const CrankCamera** B) {
  // A zero weight drops the pair entirely, so it adds nothing to the error or weight sums either.
  if (A->stereo != CRSTEREO_LEFT || !A->identiFOVActive || A->partner < 0 ||
      A->identiWeight == 0)
    return false;
  *B = crnk->lensTracks[A->partner];
  return true;
}

void AddIdentiFovTerms(Crank* crnk) {
  CrankWork& W = *crnk->work;
  for (const CrankCamera* A : crnk->lensTracks) {
    const CrankCamera* B;
    if (!FovPair(crnk, A, &B)) continue;
    ForEachFovTerm(A, B, [&](double rho, double, const FovParam& pa, double da, const FovParam& pb,
                             double db) {
      // A side with a zero derivative is replaced by a parameter that lives nowhere, and AddAt and
      // AddGrad then do nothing for it.
      const FovParam none;
      const FovParam& a = da != 0 ? pa : none;
      const FovParam& b = db != 0 ? pb : none;
      AddAt(W, a, a, da * da);
      AddAt(W, b, b, db * db);
      AddAt(W, a, b, da * db);
      AddAt(W, b, a, da * db);
      // rho is A minus B, so the right-hand side takes the negated product. The pair terms reach
      // the same sign by using target minus measured.
      AddGrad(W, a, -da * rho);
      AddGrad(W, b, -db * rho);
    });
  }
}

// ---- linked moving objects ----

// A record's world pose from its own rotation and position and its
// camera's (column form, as CrankObject::GetWorldXform).
void WorldPose(int kind, const double* rot, const double* pos, const double* camRot,
               const double* camPos, double* R, double* t) {
  // A camera stores its rotation the other way round from the column form, so it is transposed:
  // R[1] takes rot[3].
  if (kind == OBJ_IS_CAM) {
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) R[i * 3 + k] = rot[k * 3 + i];
    std::memcpy(t, pos, 3 * sizeof(double));
    return;
  }
  if (kind == OBJ_IN_WLD) {
    std::memcpy(R, rot, 9 * sizeof(double));
    std::memcpy(t, pos, 3 * sizeof(double));
    return;
  }
  double cR[9];
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) cR[i * 3 + k] = camRot[k * 3 + i];
  // An object inside a camera is first turned by the camera's transposed rotation, then moved by
  // the camera's position.
  Mul3(R, cR, rot);
  MulVec3(t, cR, pos);
  for (int k = 0; k < 3; ++k) t[k] += camPos[k];
}

// The four records of a link: the object, its partner and their cameras.
struct LinkPose {
  // The poses are copies, so the difference steps in AddStereoObjectTerms can disturb them without
  // touching the solve's records. rot and pos use the same order as rec.
  const CrankObject* rec[4];  // X's camera, P's camera, X, P
  double rot[4][9], pos[4][3];
};

// The 12 link values: (world position of X - of P) / M, then the nine
// rotation elements of X's world rotation minus P's.
void LinkValues(const LinkPose& lp, double M, double* v) {
  // All 12 values are zero when the two objects coincide in the world. Dividing by M puts
  // positions on the scale of rotation elements: coordinates 3 and 1 with M = 4 give 0.5.
  double R[2][9], t[2][3];
  for (int s = 0; s < 2; ++s) {
    const CrankObject* o = lp.rec[2 + s];
    WorldPose(o->kind, lp.rot[2 + s], lp.pos[2 + s], lp.rot[s], lp.pos[s], R[s], t[s]);
  }
  for (int k = 0; k < 3; ++k) v[k] = (t[0][k] - t[1][k]) / M;
  for (int e = 0; e < 9; ++e) v[3 + e] = R[0][e] - R[1][e];
}

bool LinkAt(const Crank* crnk, const CrankObject* X, int f, LinkPose* lp) {
  if (!X->active || X->stereo != CRSTEREO_LEFT || !X->stereoActive || X->stereoPartner < 0)
    return false;
  const CrankObject* P = crnk->objTracks[X->stereoPartner];
  if (!P->active || f >= X->nframe || f >= P->nframe || !X->camValid[f] || !P->camValid[f])
    return false;
  const CrankObject* C = X->lensTrack->camTrk;
  const CrankObject* Q = P->lensTrack->camTrk;
  // A camera that is being solved must have a valid pose at this frame. A disabled one is exempt
  // from the test.
  for (const CrankObject* cam : {C, Q})
    if (cam->mode != kModeDisabled && (f >= cam->nframe || !cam->camValid[f])) return false;
  lp->rec[0] = C, lp->rec[1] = Q, lp->rec[2] = X, lp->rec[3] = P;
  for (int r = 0; r < 4; ++r) {
    std::memcpy(lp->rot[r], lp->rec[r]->rot + 9 * f, sizeof lp->rot[r]);
    std::memcpy(lp->pos[r], lp->rec[r]->pos + 3 * f, sizeof lp->pos[r]);
  }
  return true;
}

double LargestScale(const LinkPose& lp) {
  double M = 0;
  for (const CrankObject* o : lp.rec) M = std::max(M, o->posScale);
  // The fallback of 1 keeps LinkValues from dividing by zero when no record has a positive scale.
  return M > 0 ? M : 1;
}

// Adds J'J and J'r for a range of link rows. An offset of -1 marks a record without columns in
// this block; its poses still shaped the residual, but it gets no entries.
void AddObjectLinkRows(Crank* crnk, int b, const int* off, const int* n, const double (*J)[12 * 6],
                       const double* r, int firstRow, int rows) {
  CrankWork& W = *crnk->work;
  Matrix& A = W.blkA[b];
  double* R = W.blkR[b].data;
  for (int x = 0; x < 4; ++x) {
    if (off[x] < 0) continue;
    for (int i = 0; i < n[x]; ++i) {
      for (int y = 0; y < 4; ++y) {
        if (off[y] < 0) continue;
        for (int j = 0; j < n[y]; ++j) {
          double v = 0;
          for (int q = firstRow; q < firstRow + rows; ++q) v += J[x][q * 6 + i] * J[y][q * 6 + j];
          A.At(off[x] + i, off[y] + j) += v;
        }
      }
      double g = 0;
      for (int q = firstRow; q < firstRow + rows; ++q) g += J[x][q * 6 + i] * r[q];
      R[off[x] + i] += g;
    }
  }
}

void AddStereoObjectTerms(Crank* crnk, int objIndex, int f) {
  const CrankObject* X = crnk->objTracks[objIndex];
  LinkPose lp;
  if (!LinkAt(crnk, X, f, &lp) || !X->oBlk || X->oBlk[f] < 0) return;
  const int b = X->oBlk[f];
  const double M = LargestScale(lp);
  double v0[12], r[12];
  LinkValues(lp, M, v0);
  // Negated so that the sums in R point towards a smaller error, as in the camera-pair terms.
  for (int q = 0; q < 12; ++q) r[q] = -v0[q];
  // Central differences in each record's own parametrisation; a record
  // whose parameters lie in another frame block (or nowhere) is held.
  double J[4][12 * 6] = {};
  int off[4], n[4];
  constexpr double h = 1e-6;
  for (int x = 0; x < 4; ++x) {
    const CrankObject* o = lp.rec[x];
    // All of a record's unknowns must be in block b, since the products below go into that block's
    // matrix alone.
    const bool here = o->oBlk && o->oCol && o->oBlk[f] == b && o->oCol[f] >= 0;
    off[x] = here ? o->oCol[f] : -1;
    n[x] = o->rotOnly ? 3 : 6;
    if (!here) continue;
    // A camera shared by the two objects is one set of parameters.
    if (x == 1 && lp.rec[1] == lp.rec[0]) {
      off[1] = -1;
      continue;
    }
    for (int c = 0; c < n[x]; ++c) {
      double hi[12], lo[12];
      for (int sgn : {1, -1}) {
        LinkPose t = lp;
        if (c < 3) {
          TurnAxes(t.rot[x], c, sgn * h);
        } else {
          // Position unknowns are counted in units of posScale. With posScale = 50 the position
          // moves by 5e-5, and dividing by 2h gives the derivative per unit of the unknown.
          t.pos[x][c - 3] += sgn * h * o->posScale;
        }
        // With a shared camera the step must reach the second copy too, or the derivative would
        // miss the partner's movement.
        if (lp.rec[1] == lp.rec[0] && x == 0) {
          std::memcpy(t.rot[1], t.rot[0], sizeof t.rot[1]);
          std::memcpy(t.pos[1], t.pos[0], sizeof t.pos[1]);
        }
        LinkValues(t, M, sgn > 0 ? hi : lo);
      }
      // The error of a central difference falls with the square of h, so a step of 1e-6 is fine
      // enough for these smooth values.
      for (int q = 0; q < 12; ++q) J[x][q * 6 + c] = (hi[q] - lo[q]) / (2 * h);
    }
    ClearHeldColumns(crnk, o, f, J[x]);
  }
  AddObjectLinkRows(crnk, b, off, n, J, r, 0, 3);
  AddObjectLinkRows(crnk, b, off, n, J, r, 3, 9);
}

// ---- the pass ----

void Group(Crank* crnk, int b, double* diag, double* grad) {
  const BlockEntries& e = crnk->work->blkObs[b];
  // An entry packs the object index in the low 32 bits and the frame in the high 32. The value
  // 0x0000000500000002 is object 2 at frame 5.
  for (int i = 0; i < e.count; ++i) {
    const int idx = static_cast<int>(e.items[i] & 0xffffffffu);
    const int f = static_cast<int>(e.items[i] >> 32);
    const CrankObject* o = crnk->objTracks[idx];
    // The right member's entry is passed over, as its left partner adds the terms for both.
    if (o->stereo != CRSTEREO_LEFT) continue;
    if (o->kind != OBJ_IS_CAM)
      AddStereoObjectTerms(crnk, idx, f);
    else
      AddStereoGeometryTerms(crnk, idx, f, diag, grad);
  }
}

// Workers get separate ranges of blocks, so blkA, blkL and blkR need no lock as long as an entry
// listed under block b really has its unknowns there. The solved stereo values are shared by all
// blocks, so their sums are kept per worker.
class StereoCnsTask : public ParallelTask {
 public:
  StereoCnsTask(Crank* crnk, int workers, int nGlobal)
      : crnk_(crnk), nGlobal_(nGlobal), diag_(workers), grad_(workers) {}
  void Run(int first, int count, int worker) override {
    // Sized on a worker's first range. The minimum of one element keeps an empty vector a sure
    // sign of an unused worker, even when there are no global unknowns.
    if (diag_[worker].empty()) {
      diag_[worker].assign(static_cast<size_t>(std::max(nGlobal_, 1)), 0.0);
      grad_[worker].assign(static_cast<size_t>(std::max(nGlobal_, 1)), 0.0);
    }
    for (int b = first; b < first + count; ++b)
      Group(crnk_, b, diag_[worker].data(), grad_[worker].data());
  }
  // Each worker's sums into the D side's L part, in worker order.
  void Merge() {
    // To be called once, after all blocks are done; a second call would add the same sums again.
    CrankWork& W = *crnk_->work;
    for (size_t t = 0; t < diag_.size(); ++t) {
      if (diag_[t].empty()) continue;
      for (int i = 0; i < nGlobal_; ++i) {
        DAt(W, W.colL + i, W.colL + i) += diag_[t][i];
        W.rhsD.data[W.colL + i] += grad_[t][i];
      }
    }
  }

 private:
  Crank* crnk_;
  int nGlobal_;
  std::vector<std::vector<double>> diag_, grad_;
};

}  // namespace

// ---------------------------------------------------------------------------

void TurnAxes(double* rot, int axis, double angle) {
  // Multiplies a small rotation onto the left of rot. For axis 0, a is 1 and b is 2, so the
  // cosines land in Q[4] and Q[8] and the sines in Q[5] and Q[7]. The pair rows and the link
  // differences assume this same way of turning.
  double Q[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const double c = std::cos(angle), s = std::sin(angle);
  const int a = (axis + 1) % 3, b = (axis + 2) % 3;
  Q[a * 3 + a] = c, Q[a * 3 + b] = -s, Q[b * 3 + a] = s, Q[b * 3 + b] = c;
  Mul3(rot, Q, rot);
}

bool StereoValueUsable(const StereoPairFrame& pf, int k, double worldSize) {
  // Values 3 to 5 come from the relative rotation and do not depend on the baseline.
  if (k > 2) return true;
  const double* p = pf.p;
  const double tiny = kTinyBaseline * std::fabs(worldSize);
  const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  const double rho = std::sqrt(p[0] * p[0] + p[2] * p[2]);
  // The two direction values divide by the length in the 0-2 plane. With p = (0, 5, 0) in a world
  // of size 100 the distance is usable, but neither direction is.
  return k == 0 ? r > tiny : rho > tiny;
}

// Builds the derivatives of the six pair values in two steps: first by the relative pose in J,
// then by the rotation and position unknowns of the members D and O. Rows whose denominator is
// zero stay zero, so nothing is divided by it.
void StereoPairRows(const StereoPairFrame& pf, double* JD, double* JO) {
  const double* R = pf.Rrel;
  const double* p = pf.p;
  const double s = pf.s;
  double J[36] = {};  // columns: relative rotation ω0..2, relative position p0..2
  const double r2 = p[0] * p[0] + p[1] * p[1] + p[2] * p[2], r = std::sqrt(r2);
  const double rho2 = p[0] * p[0] + p[2] * p[2], rho = std::sqrt(rho2);
  if (r > 0)
    for (int k = 0; k < 3; ++k) J[3 + k] = p[k] / r;
  // Rows 1 and 2 are the direction's angle in the 0-2 plane and its elevation above it. For p =
  // (3, 4, 0), r2 is 25 and rho is 3, so the elevation row holds -0.16, 0.12 and 0.
  if (rho > 0) {
    J[6 + 3] = -s * p[2] / rho2;
    J[6 + 5] = s * p[0] / rho2;
    J[12 + 3] = -p[0] * p[1] / (r2 * rho);
    J[12 + 4] = rho / r2;
    J[12 + 5] = -p[1] * p[2] / (r2 * rho);
  }
  // The relative rotation turns as (I + [ω]x)·Rrel; the entries the three
  // angles read change by these rows.
  const double a = R[2], b = R[5], c = R[8], u = R[3], w = R[4];
  const double da[3] = {0, R[8], -R[5]}, db[3] = {-R[8], 0, R[2]}, dc[3] = {R[5], -R[2], 0};
  const double du[3] = {-R[6], 0, R[0]}, dw[3] = {-R[7], 0, R[1]};
  const double ac = a * a + c * c, h = std::sqrt(ac), q2 = ac + b * b, uw = u * u + w * w;
  for (int m = 0; m < 3; ++m) {
    // Rows 3 to 5 are derivatives of arctangents, each divided by the sum of squares of its two
    // arguments.
    if (ac > 0) J[18 + m] = s * (-c * da[m] + a * dc[m]) / ac;
    if (h > 0 && q2 > 0) J[24 + m] = (-h * db[m] + b * (a * da[m] + c * dc[m]) / h) / q2;
    if (uw > 0) J[30 + m] = (w * du[m] - u * dw[m]) / uw;
  }
  // With centred set, value 1 is differentiated less half of value 3. This needs both rows
  // finished and must come before the chaining, which carries the correction over to the members.
  if (pf.centred)
    for (int m = 0; m < 6; ++m) J[6 + m] -= 0.5 * J[18 + m];

  // Chained to the members: T_D = [[I, 0], [-[p]x, -RD]], T_O = [[-Rrel, 0], [0, RD]].
  const double px[9] = {0, -p[2], p[1], p[2], 0, -p[0], -p[1], p[0], 0};
  const double* RD = pf.RD;
  const double sD = pf.D->posScale, sO = pf.O->posScale;
  for (int k = 0; k < 6; ++k) {
    const double* jw = J + k * 6;
    const double* jp = J + k * 6 + 3;
    for (int col = 0; col < 3; ++col) {
      double rotD = jw[col], posD = 0, rotO = 0, posO = 0;
      for (int m = 0; m < 3; ++m) {
        rotD -= jp[m] * px[m * 3 + col];
        posD -= jp[m] * RD[m * 3 + col];
        rotO -= jw[m] * R[m * 3 + col];
        posO += jp[m] * RD[m * 3 + col];
      }
      JD[k * 6 + col] = rotD;
      // Scaled because a member's position unknowns are counted in units of its posScale.
      JD[k * 6 + 3 + col] = posD * sD;
      JO[k * 6 + col] = rotO;
      JO[k * 6 + 3 + col] = posO * sO;
    }
  }
}

void ClearHeldColumns(const Crank* crnk, const CrankObject* o, int f, double* J) {
  int mt, mr;
  LockMasks(crnk, o, f, &mt, &mr);
  for (int c = 0; c < 6; ++c) {
    // Rotation columns test bits 3 to 5 of mr and position columns bits 0 to 2 of mt: column 1
    // looks at bit 4 of mr, column 4 at bit 1 of mt.
    const bool held = c < 3 ? (mr >> (3 + c)) & 1 : (mt >> (c - 3)) & 1;
    if (held)
      for (int k = 0; k < 6; ++k) J[k * 6 + c] = 0;
  }
}

void AddStereoConstraints(Crank* crnk) {
  bool any = false;
  for (const CrankObject* o : crnk->objTracks) any |= o->stereo == CRSTEREO_LEFT;
  if (!any) return;
  // Done on the calling thread before the pool starts, because a FOV term may write to the global
  // part and to blocks that the workers will own.
  AddIdentiFovTerms(crnk);
  CrankWork& W = *crnk->work;
  const int nGlobal = W.tLcol;
  const int T = PassThreads(crnk);
  // One set of sums is needed even without a pool, since the serial run uses worker 0.
  StereoCnsTask task(crnk, std::max(T, 1), nGlobal);
  if (T == 0) {
    task.Run(0, W.nblk, 0);
  } else if (W.nblk > 0) {
    // Rounds up to about eight portions per worker, so that uneven blocks balance out. With 100
    // blocks and 4 threads a portion is 131 / 32 = 4 blocks.
    const int quantum = std::max(1, (W.nblk + 8 * T - 1) / (8 * T));
    ParallelPool::Run(ThePool, &task, 0, W.nblk, quantum);
  }
  task.Merge();
}

// Adds to the caller's sums without clearing them, as do the two functions below, so one pair of
// totals can gather all the stereo terms.
void StereoFOVResidual(Crank* crnk, double* errSum, double* wtSum) {
  for (const CrankCamera* A : crnk->lensTracks) {
    const CrankCamera* B;
    if (!FovPair(crnk, A, &B)) continue;
    ForEachFovTerm(A, B, [&](double rho, double weight, const FovParam&, double, const FovParam&,
                             double) {
      *errSum += rho * rho;
      *wtSum += weight * weight;
    });
  }
}

void StereoGeometryResidual(Crank* crnk, int objIndex, double* errSum, double* wtSum) {
  const CrankObject* L = crnk->objTracks[objIndex];
  // Looks at all frames of the left record. Terms count here even where the members' unknowns are
  // not in a common block and the step adds nothing.
  for (int f = 0; f < L->nframe; ++f) {
    StereoPairFrame pf;
    ForEachPairTerm(crnk, L, f, &pf, [&](int k, const ChannelTerm& t) {
      const double d = t.e * Difference(k, t.target, pf.g[k]);
      *errSum += d * d;
      *wtSum += t.e * t.e;
    });
  }
}

void StereoObjectResidual(Crank* crnk, int objIndex, double* errSum, double* wtSum) {
  const CrankObject* X = crnk->objTracks[objIndex];
  for (int f = 0; f < X->nframe; ++f) {
    LinkPose lp;
    if (!LinkAt(crnk, X, f, &lp)) continue;
    double v[12];
    LinkValues(lp, LargestScale(lp), v);
    // The 12 values carry weight 1 each, which is why the weight sum grows by 12 per usable frame.
    for (double x : v) *errSum += x * x;
    *wtSum += 12;
  }
}
