// Shared pieces of the estimation routines (point, pose, resection, tripod,
// 360-VR): the frame transform of an object by its kind, the anamorphic
// distance, the lens engine prepared for a camera and frame, and small
// vector helpers.
#pragma once

#include <cmath>

#include "solver/crank.h"
#include "solver/solverlenseng.h"

// The frame transform of object ot at solve frame j: a point X of the
// object's trackers goes to camera space as q = M·X + t. Camera: q = R·(X − C);
// kind 1: q = R·X + P; kind 2: q = Rc·(R·X + P − Cc), Rc, Cc the host camera's.
// A far tracker uses M alone.
struct FrameXf {
  double M[9];
  double t[3];
};
void GetFrameXf(const CrankObject* ot, int j, FrameXf* out);

// The anamorphic distance at solve frame j (0 without the channel).
double AnamorphicAt(const CrankCamera* lt, int j);

// The focal length f at solve frame j: base focal factor times per-frame focal.
inline double FocalAt(const CrankCamera* lt, int j) { return lt->focal * lt->zoom[j]; }

// The lens engine of a camera for the estimation routines and the
// observation model. The standard model (type 1) is prepared once from the
// camera's block; the advanced types from their channels at the frame,
// again at each later frame when a channel is animated.
struct EstimLens {
  const CrankCamera* lt = nullptr;
  SolverLensEng eng;
  bool identity = true;
  int preparedAt = -2;
  // Ready for solve frame j (cheap when nothing changes).
  void Prepare(const CrankCamera* cam, int j);
  // The undistorted position of the observation (u, v) at solve frame j
  // (unchanged for an identity lens, or when the inverse does not settle).
  void Undistort(int j, double u, double v, double* out) const;
  // The same at the focal factor Fz.
  void UndistortAt(double Fz, double u, double v, double* out) const;
  // The distorted position of the ideal (x, y) at solve frame j.
  void Distort(int j, double x, double y, double* out) const;
};

inline double Dot3(const double* a, const double* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline double Norm3(const double* a) { return std::sqrt(Dot3(a, a)); }
inline void Cross3(double* out, const double* a, const double* b) {
  const double r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                       a[0] * b[1] - a[1] * b[0]};
  out[0] = r[0];
  out[1] = r[1];
  out[2] = r[2];
}
// Scales a to unit length; a zero vector stays zero.
inline void Normalize3(double* a) {
  const double l = Norm3(a);
  if (l > 0)
    for (int i = 0; i < 3; ++i) a[i] /= l;
}
// out = mᵀ·v for a 3 x 3 m row by row (out may be v).
inline void MulTVec3(double* out, const double* m, const double* v) {
  const double r[3] = {m[0] * v[0] + m[3] * v[1] + m[6] * v[2],
                       m[1] * v[0] + m[4] * v[1] + m[7] * v[2],
                       m[2] * v[0] + m[5] * v[1] + m[8] * v[2]};
  out[0] = r[0];
  out[1] = r[1];
  out[2] = r[2];
}
inline bool Finite3(const double* a) {
  return std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]);
}

// The estimators give a pose relative to the camera (q = R·X + P; the
// centre for a camera). Only an object held in the world (kind 2) stores
// another form, its world pose: these convert its frame j between the two.
inline void RelativeToStored(CrankObject* ot, int j) {
  if (ot->kind == OBJ_IN_WLD) ot->crank->ToWorldPose(ot->idx, j);
}
inline void StoredToRelative(CrankObject* ot, int j) {
  if (ot->kind == OBJ_IN_WLD) ot->crank->ToCameraPose(ot->idx, j);
}

// Rx(x)·Ry(y)·Rz(z) row by row.
void RotXYZ(double* out, double x, double y, double z);
