// The internals of pre-alignment that its tests reach: the problem, the
// collection of constraints, the start rotations and the fit of one start.
//
// Conventions inside: points are row vectors and a rotation R (row-major)
// maps p to p·R; rot(a1, a2, a3) turns about X by a1, then Y by a2, then Z
// by a3 in fixed axes. A candidate aligns p to s·((p - c)·R) + o + t.
#pragma once

#include <vector>

struct Crank;

constexpr double kAlignNoResult = 1.2e30;

struct AlignConstraint {
  double A[3] = {0, 0, 0};  // the solution's point (camera position for a path lock)
  double B[3] = {0, 0, 0};  // what A is compared with
  double d = 0;             // the distance to keep (kind -2)
  int kind = 0;             // axis bits 1 x, 2 y, 4 z; -2 a distance
  int both = 0;             // B belongs to the solution and moves with it
  int far = 0;              // A (and B when it moves or is fully locked) are directions
  int hint = 0;             // polarity bits of a same-object link
  // A path-position lock of a moving object kept in world form: the
  // object's world position on one axis after alignment is
  // worldRow·(aligned A) + B[0], compared with B[1].
  int objInWld = 0;
  double worldRow[3] = {0, 0, 0};
};

struct AlignRotationLock {
  double rot[9];     // the pose's rotation (rows: axes), turned as rot·R
  double pre[9];     // multiplied in front (a moving object's camera), else identity
  double target[3];  // radians, in AnglesFromRotation's order
  int bits = 0;      // 8, 16, 32: the first, second and third angle
  int movingObject = 0;
};

struct AlignHint {
  double pos[3];
  int far = 0;
  int bits = 0;  // 1 "X>0", 2 "Y>0", 4 "Z>0", 16 "X<0", 32 "Y<0", 64 "Z<0"
};

struct AlignProblem {
  Crank* crank = nullptr;
  int rotOnly = 0;
  int nail = 0;       // 1 size, 2 orientation, 4 position unconstrained
  double W = 1;       // working world size
  double invW = 1;
  double ratio = 1;   // working size ÷ world-size setting
  double c[3] = {0, 0, 0};
  double o[3] = {0, 0, 0};
  std::vector<AlignConstraint> cns;
  std::vector<AlignRotationLock> rotLocks;
  std::vector<AlignHint> hints;
  int hintSummary = 0;  // OR of the hint bits; -1 with three or more fully locked points
};

// Appends the constraints of object objRow; partner is the stereo partner
// (its target-point links are skipped) or -1.
void CollectAlignConstraints(AlignProblem* pb, int objRow, int partner);

// The start rotations (angle triples, radians) and the initial estimate R0
// and size estimate (0 for none) from the collected constraints; sets c and
// o as the case needs. fitFlags: bit 1 set means orientation is not fitted.
void AlignStarts(AlignProblem* pb, int fitFlags, std::vector<double>* angles, double* R0,
                 double* sizeEst);

// Refines one start (R, s in and out, t out) with the flags (1 size, 2
// orientation, 4 position held); the objective's minimum, or kAlignNoResult
// when a polarity hint is violated.
double FitAlignCandidate(const AlignProblem& pb, double* R, double* s, double* t, int flags);

// The objective at (R, s, t): sqrt(mean squared residual), 0 without any.
double AlignObjective(const AlignProblem& pb, const double* R, double s, const double* t);

// rot(a1, a2, a3) as above.
void AlignRotation(double* R, double a1, double a2, double a3);
