// Projection partials: for every observation (a point's measured position on
// one frame of one object track) the prediction, the weighted residual and
// its derivatives by the point, the frame's pose, the host camera's pose
// (objects held in the world), the zoom, the lens block (focal, lens
// coefficients, anamorphic distance keys, rolling shutter) and the
// per-frame lens group, added as JᵀJ and Jᵀr to the block-sparse normal
// equations, serially (SerPartials) or by camera blocks over the pool with
// per-thread accumulators (ParPartials). Also the soft-lock and
// distance-lock terms, in evaluation and assembly forms.
//
// Units: position unknowns are positions divided by the observing object's
// posScale; residuals and Jacobian rows are in half-height units (the u row
// times the aspect), the units the lock and constraint terms are balanced
// against.
// An observation whose point projects at depth 0 is left out and counted
// (CrankWork::skippedPartials, skippedRms).
#pragma once

#include "core/matrix.h"
#include "solver/bundle.h"
#include "solver/crank.h"

struct EstimLens;
struct SolverLensEng;

// One frame's projection of an object track's points: c = M·(s·X) + t for
// a moving object, c = s·M·(X − C) for a camera (M·(s·X) for its far
// points: the difference is taken before the rotation, so far from the
// origin nothing cancels), h = (Fz·cx, −Fz·α·cy, −cz),
// u = hx / hz, v = hy / (hz + s·anam) (anam only for near points).
struct ObsFrame {
  const CrankObject* ot;
  const CrankCamera* lt;
  const CrankObject* hc;  // host camera of a world-held object, else null
  int f;
  double s, Fz, alpha;
  double M[9];
  double t[3];
  const double* C;  // a camera's centre
  int hasAnam;
  double anam;
  // The lens engine at the frame for a lens track without a PartiaLens
  // (the advanced models); null otherwise.
  const SolverLensEng* eng;
};
// With `lens` (the caller's, kept over a pass or a pool chunk so that an
// unanimated lens is prepared once) the engine of an advanced lens model is
// prepared for the frame; without it fr->eng stays null.
void SetupObsFrame(const CrankObject* ot, int f, ObsFrame* fr, EstimLens* lens = nullptr);
// c of a point (camera coordinates in the object's length unit).
void CameraVector(const ObsFrame& fr, const CrankTracker* pt, double* c);
// h of a point; false when the depth (the denominator of u or v) is 0 or
// the projection is not finite.
bool ProjectIdeal(const ObsFrame& fr, const CrankTracker* pt, double* h, double* uv);
// The point's image velocity at f for the rolling-shutter correction, from
// the neighbouring observed frames (backward first above the centre line).
void ImageVelocity(const CrankTracker* pt, int f, int frmCount, double* g);

// ∂(rotated q)_i / ∂(rotation variable k) into out (row-major 3 x 3), in
// camera coordinates: the frame's angles when the track keeps them, else a
// small rotation on the left of the current one; for a world-held object
// premultiplied by the host camera's rotation.
void RotPartials(const CrankObject* ot, int f, const double* q, double* out);

// The lock masks of a track on frame f: mt position bits (0-2), mr
// rotation bits (3-5), each only with Constrain on and the track's seed
// positions or angles; noRoll always locks the third rotation.
void LockMasks(const Crank* crnk, const CrankObject* ot, int f, int* mt, int* mr);

// One observation's blocks, two rows each (u, v), weighted.
struct ObsJac {
  double pred[2];  // distorted prediction
  double r[2];     // weighted residual, measured minus predicted
  double Jp[6];    // 2 x 3 point block
  double Jo[12];   // 2 x nJo pose block (rotation, then position)
  int nJo;
  double Jc[12];  // 2 x nJc host camera block, nJc 0 when none
  int nJc;
  double z[2];  // zoom column
  int hasZ;
  Matrix* L;  // 2 x nlCol lens block
  Matrix* Q;  // 2 x nPfLens per-frame lens group (when the frame has one)
};
// 1 computed; 0 nothing to add (inactive point, weight 0); -1 at depth 0.
int ObsJacobian(const Crank* crnk, const ObsFrame& fr, int p, ObsJac* out);

// A two-row block with its first column for AddObsToNormal.
struct ObsBlockRef {
  const double* data;
  int stride;
  int ncol;
  int col;
};
void AddObsToNormal(Crank* crnk, int b, const ObsBlockRef* list1, int len1, const double* Jp,
                    int pcol, const ObsBlockRef* list2, int len2, const double* r,
                    PartialsAcc* acc);
// The observation's blocks (when ObsJacobian computes them) added to the
// normal equations of block ot->oBlk[f].
void ObsPartials(Crank* crnk, const ObsFrame& fr, int p, Matrix* L, Matrix* Q, PartialsAcc* acc);

// Every observation into the normal equations. The caller zeroes matD and
// rhsD (ParPartials zeroes the per-block matrices itself; SerPartials
// expects them zeroed too). Both mirror the points x L part of matD into
// L x points at the end. Need the PartiaLens objects made.
void ParPartials(Crank* crnk);
void SerPartials(Crank* crnk);
// Zeroes matD, rhsD and every block's A, B, L and R.
void ZeroNormalEquations(Crank* crnk);

// Soft path and FOV locks, and distance locks: with both pointers set their
// weighted squared residuals and squared weights are added to the sums;
// with both null their terms go into the normal equations.
void SoftLockTerms(Crank* crnk, double* errSum, double* wtSum);
void DistLockTerms(Crank* crnk, double* errSum, double* wtSum);
