// Shared pieces of the estimation routines: frame transforms, the
// anamorphic distance, the lens engine for a frame.
#include <cstring>

#include "solver/crank_pvt.h"
#include "solver/estim_pvt.h"

// Gives M and t so that M·X + t takes a point X of the object into camera space. A camera's own
// pose is inverted, so a centre at (0, 0, 5) without rotation gives t = (0, 0, -5); a moving
// object is chained through its camera.
void GetFrameXf(const CrankObject* ot, int j, FrameXf* out) {
  const double* R = ot->rot + 9 * j;
  const double* P = ot->pos + 3 * j;
  if (ot->kind == OBJ_IS_CAM) {
    std::memcpy(out->M, R, sizeof out->M);
    MulVec3(out->t, R, P);
    for (double& v : out->t) v = -v;
  } else if (ot->kind == OBJ_ON_CAM) {
    std::memcpy(out->M, R, sizeof out->M);
    std::memcpy(out->t, P, sizeof out->t);
  } else {
    const CrankObject* cam = ot->lensTrack->camTrk;
    const double* Rc = cam->rot + 9 * j;
    Mul3(out->M, Rc, R);
    double d[3];
    for (int k = 0; k < 3; ++k) d[k] = P[k] - cam->pos[3 * j + k];
    MulVec3(out->t, Rc, d);
  }
}

double AnamorphicAt(const CrankCamera* lt, int j) {
  return lt->anamDist ? lt->anamDist->ValueAt(j) : 0;
}

void EstimLens::Prepare(const CrankCamera* cam, int j) {
  const bool standard = cam->lensModel == 1;
  // The engine is reused for the same camera unless an animated, non-standard lens moves to
  // another frame.
  if (cam == lt && (standard || !cam->anyAnimated || preparedAt == j)) return;
  lt = cam;
  preparedAt = j;
  LensParams p = CameraLensParams(cam);
  if (!standard) {
    // Channels whose parameter index is outside 0 to 22 are ignored.
    for (const LensChannel* c : cam->advChans)
      if (c->param >= 0 && c->param < 23) p.params[c->param] = c->ValueAt(j);
  }
  SolverLensEng::Init(&eng, p, cam->aspect);
  identity = eng.identity;
}

void EstimLens::Undistort(int j, double u, double v, double* out) const {
  UndistortAt(FocalAt(lt, j), u, v, out);
}

// The input is returned unchanged when the lens is the identity or the engine reports no valid
// result. Prepare must have run first.
void EstimLens::UndistortAt(double Fz, double u, double v, double* out) const {
  out[0] = u;
  out[1] = v;
  if (identity) return;
  double r[2];
  int valid = 0;
  eng.Undistort(&valid, u, v, Fz, r);
  if (valid) {
    out[0] = r[0];
    out[1] = r[1];
  }
}

void EstimLens::Distort(int j, double x, double y, double* out) const {
  out[0] = x;
  out[1] = y;
  if (!identity) eng.Distort(nullptr, x, y, FocalAt(lt, j), out);
}

// The product Rx·Ry·Rz, so the z rotation acts first on a vector.
void RotXYZ(double* out, double x, double y, double z) {
  const double sx = std::sin(x), cx = std::cos(x), sy = std::sin(y), cy = std::cos(y),
               sz = std::sin(z), cz = std::cos(z);
  const double r[9] = {cy * cz,
                       -cy * sz,
                       sy,
                       cx * sz + sx * sy * cz,
                       cx * cz - sx * sy * sz,
                       -sx * cy,
                       sx * sz - cx * sy * cz,
                       sx * cz + cx * sy * sz,
                       cx * cy};
  std::memcpy(out, r, sizeof r);
}
