// Axis modes and pose conversions: see the header.
#include "scene/handed.h"

#include <cmath>

#include "core/base/assert.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/str.h"
#include "scene/types/fields.h"
#include "scene/scene.h"

namespace {

// Elements 0 to 8 are the rotation by rows, 9 to 11 the translation, which is cleared here.
void SetRot(Transform* t, const double (&r)[9]) {
  for (int i = 0; i < 9; ++i) t->m[i] = r[i];
  t->m[9] = t->m[10] = t->m[11] = 0;
}

constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// With row vectors, (x, y, z) times this gives (x, z, -y): (1, 2, 3) becomes (1, 3, -2). The next
// matrix is its transpose and takes (1, 3, -2) back to (1, 2, 3).
constexpr double kZUpToYUp[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
constexpr double kYUpToZUp[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
// Exchanges y and z, so it is its own inverse. Its determinant is -1, which is what makes mode 2
// left-handed.
constexpr double kSwapYZ[9] = {1, 0, 0, 0, 0, 1, 0, 1, 0};

// out = p·M (rotation part only).
void RowTimes(const double* p, const Transform* m, double* out) {
  // Collected in a local first, so out may be the same array as p.
  double r[3];
  for (int j = 0; j < 3; ++j) r[j] = p[0] * m->m[j] + p[1] * m->m[3 + j] + p[2] * m->m[6 + j];
  for (int j = 0; j < 3; ++j) out[j] = r[j];
}

// Row (u, v, w) of a Y-up rotation becomes (u, -w, v): the product with
// yUpToZUp written out.
void CarryToZUp(const double* a, double* r) {
  // The arrays must not overlap: element 3i+1 of r is written before element 3i+1 of a is read.
  for (int i = 0; i < 3; ++i) {
    r[3 * i] = a[3 * i];
    r[3 * i + 1] = -a[3 * i + 2];
    r[3 * i + 2] = a[3 * i + 1];
  }
}

// The inverse: (u, v, w) becomes (u, w, -v), the product with zUpToYUp.
void CarryToYUp(const double* r, double* b) {
  for (int i = 0; i < 3; ++i) {
    b[3 * i] = r[3 * i];
    b[3 * i + 1] = r[3 * i + 2];
    b[3 * i + 2] = -r[3 * i + 1];
  }
}

// Angles are tilt, pan, roll. A pan of 90° alone gives row 0 = (0, 1, 0), so local X turns to +Y.
// ObjectAngles reads exactly these elements back, so the two must change together.
void ObjectRotation(const double* ang, double* r) {
  double st = std::sin(ang[0]), ct = std::cos(ang[0]);
  double sp = std::sin(ang[1]), cp = std::cos(ang[1]);
  double sr = std::sin(ang[2]), cr = std::cos(ang[2]);
  r[0] = cp * cr - st * sp * sr;
  r[1] = sp * cr + st * cp * sr;
  r[2] = -ct * sr;
  r[3] = -ct * sp;
  r[4] = ct * cp;
  r[5] = st;
  r[6] = cp * sr + st * sp * cr;
  r[7] = sp * sr - st * cp * cr;
  r[8] = ct * cr;
}

// The matrix is built Y up in a, then carried over. At zero angles a is the identity and row 2 of
// the result is (0, -1, 0): the view along local -Z points to +Y.
void CameraRotation(const double* ang, double* r) {
  double st = std::sin(ang[0]), ct = std::cos(ang[0]);
  double sp = std::sin(ang[1]), cp = std::cos(ang[1]);
  double sr = std::sin(ang[2]), cr = std::cos(ang[2]);
  const double a[9] = {cp * cr + st * sp * sr,
                       ct * sr,
                       st * cp * sr - sp * cr,
                       st * sp * cr - cp * sr,
                       ct * cr,
                       sp * sr + st * cp * cr,
                       ct * sp,
                       -st,
                       ct * cp};
  CarryToZUp(a, r);
}

// The length h is |cos tilt|. Near zero, pan and roll turn about the same axis and cannot be told
// apart, so roll is set to 0 and pan takes both: tilt 90°, pan 30°, roll 20° comes back as 90°,
// 50°, 0°.
void ObjectAngles(const double* r, double* ang) {
  double h = std::sqrt(r[3] * r[3] + r[4] * r[4]);
  if (std::fabs(h) < 1e-8) {
    ang[0] = std::atan2(r[5], 0.0);
    ang[1] = std::atan2(r[1], r[0]);
    ang[2] = 0;
  } else {
    ang[0] = std::atan2(r[5], h);
    ang[1] = std::atan2(-r[3], r[4]);
    ang[2] = std::atan2(-r[2], r[8]);
  }
}

// Undoes the carry to Z up, then reads the elements CameraRotation built. At tilt +90° only pan
// minus roll is determined: pan 30° and roll 20° come back as 10° and 0°.
void CameraAngles(const double* r, double* ang) {
  double b[9];
  CarryToYUp(r, b);
  double h = std::sqrt(b[1] * b[1] + b[4] * b[4]);
  if (std::fabs(h) < 1e-8) {
    ang[0] = std::atan2(-b[7], 0.0);
    ang[1] = std::atan2(-b[2], b[0]);
    ang[2] = 0;
  } else {
    ang[0] = std::atan2(-b[7], h);
    ang[1] = std::atan2(b[6], b[8]);
    ang[2] = std::atan2(b[1], b[4]);
  }
}

}  // namespace

int32_t GetAxisModeTransform(Scene* scene, Transform* toInternal, Transform* toDisplay, int mode) {
  // The scene is touched for mode -1 only; an explicit mode works without reading it.
  if (mode == -1) mode = scene->GetInt(A_SCENE, ScnF::AxisMode);
  const double* in = mode == 0 ? kIdentity : mode == 1 ? kYUpToZUp : mode == 2 ? kSwapYZ : nullptr;
  const double* out = mode == 0 ? kIdentity : mode == 1 ? kZUpToYUp : mode == 2 ? kSwapYZ : nullptr;
  if (toInternal) {
    if (!in) AssertFailAt("0", "handed", 41);
    for (int i = 0; i < 9; ++i) toInternal->m[i] = in[i];
    toInternal->m[9] = toInternal->m[10] = toInternal->m[11] = 0;
  }
  if (toDisplay) {
    if (!out) AssertFailAt("0", "handed", 63);
    for (int i = 0; i < 9; ++i) toDisplay->m[i] = out[i];
    toDisplay->m[9] = toDisplay->m[10] = toDisplay->m[11] = 0;
  }
  return mode;
}

// The scene's mode is read once, here. A Handedness does not follow a later change of the setting
// and needs another Init.
void Handedness::Init(Scene* scene, int camera, int mode) {
  isCamera = camera;
  requestedMode = mode;
  axisMode = GetAxisModeTransform(scene, &toInternal, &toDisplay, mode);
  SetRot(&zUpToYUp, kZUpToYUp);
  SetRot(&yUpToZUp, kYUpToZUp);
}

// Only the half that is passed gets written, so with one null argument the caller must have filled
// the other half of xform. In mode 1 the position (1, 2, 3) is stored as (1, -3, 2), and
// MatrixToPose turns it back.
void PoseToMatrix(const Handedness* h, Transform* xform, const double* position,
                  const double* angles) {
  if (angles) {
    if (h->isCamera)
      CameraRotation(angles, xform->m);
    else
      ObjectRotation(angles, xform->m);
  }
  if (position) RowTimes(position, &h->toInternal, &xform->m[9]);
}

void MatrixToPose(const Handedness* h, const Transform* xform, double* position, double* angles) {
  if (position) RowTimes(&xform->m[9], &h->toDisplay, position);
  if (angles) {
    if (h->isCamera)
      CameraAngles(xform->m, angles);
    else
      ObjectAngles(xform->m, angles);
  }
}

void AxisPoseToMatrix(Scene* scene, Transform* xform, int isCamera, const double* position,
                      const double* angles, int mode) {
  Handedness h;
  h.Init(scene, isCamera, mode);
  PoseToMatrix(&h, xform, position, angles);
}

void AxisMatrixToPose(Scene* scene, const Transform* xform, int isCamera, double* position,
                      double* angles, int mode) {
  Handedness h;
  h.Init(scene, isCamera, mode);
  MatrixToPose(&h, xform, position, angles);
}

// The request value -1 counts as invalid here too and becomes 0, so it must not be passed through
// this check.
int ValidAxisMode(int mode, const char* where) {
  if (mode >= 0 && mode <= 2) return mode;
  Str msg;
  msg.Printf("Axis mode %d in %s is not 0, 1 or 2; Z up is used.", mode,
             where ? where : "the scene");
  if (TheErrorLog) ErrorLog::Message(TheErrorLog, msg.Text());
  return 0;
}
