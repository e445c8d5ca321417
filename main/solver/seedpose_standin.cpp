// Stand-ins for the seeding's pose conversions and path locks.
#include "solver/seedpose_standin.h"

#include <cstring>

#include "solver/crank_pvt.h"
#include "solver/estim_pvt.h"

// Only an object held in the world is converted, in place, at frame j. Calling this twice without
// EstimToCameraPose in between would apply the camera twice.
void EstimToWorldPose(CrankObject* ot, int j) {
  if (ot->kind != OBJ_IN_WLD) return;
  const CrankObject* cam = ot->lensTrack->camTrk;
  const double* Rc = cam->rot + 9 * j;
  double* R = ot->rot + 9 * j;
  double* P = ot->pos + 3 * j;
  // q = Rc·(R·X + P − Cc) = R'·X + P': R = Rcᵀ·R', P = Rcᵀ·P' + Cc.
  double Rt[9], out[9];
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) Rt[a * 3 + b] = Rc[b * 3 + a];
  Mul3(out, Rt, R);
  std::memcpy(R, out, sizeof out);
  MulTVec3(P, Rc, P);
  // The camera centre is added after the rotation because it is already in world axes.
  for (int k = 0; k < 3; ++k) P[k] += cam->pos[3 * j + k];
  // Angles are derived again so that they agree with the new rotation.
  if (ot->ang) AnglesFromRotation(ot->ang + 3 * j, R, 1);
}

// Subtracts the camera centre first and rotates second, the reverse order of EstimToWorldPose. The
// angles aren't updated here, so they don't follow the new rotation.
void EstimToCameraPose(CrankObject* ot, int j) {
  if (ot->kind != OBJ_IN_WLD) return;
  const CrankObject* cam = ot->lensTrack->camTrk;
  const double* Rc = cam->rot + 9 * j;
  double* R = ot->rot + 9 * j;
  double* P = ot->pos + 3 * j;
  Mul3(R, Rc, R);
  double d[3];
  for (int k = 0; k < 3; ++k) d[k] = P[k] - cam->pos[3 * j + k];
  MulVec3(P, Rc, d);
}

// Bits 0 to 2 lock position coordinates and bits 3 to 5 lock angles: 0x12 locks the second
// coordinate (0x02) and the second angle (0x10).
void EstimApplyPathLocks(CrankObject* ot, int j) {
  if (!ot->lockBits) return;
  const int bits = ot->lockBits[j];
  if (ot->seedPos)
    for (int k = 0; k < 3; ++k)
      if (bits & (1 << k)) ot->pos[3 * j + k] = ot->seedPos[3 * j + k];
  if (ot->seedAng && ot->ang && (bits & 0x38)) {
    for (int k = 0; k < 3; ++k)
      if (bits & (8 << k)) ot->ang[3 * j + k] = ot->seedAng[3 * j + k];
    // Unlocked angles also feed the rebuilt rotation, so they must be current before the call.
    RotationFromAngles(ot->rot + 9 * j, ot->ang + 3 * j, ot->IsMoving());
  }
}
