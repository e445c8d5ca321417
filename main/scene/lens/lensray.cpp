/*
 * Turns an image position into a world ray, and a world point into an image position, by walking
 * one chain in opposite directions: camera pose, field of view, shot aspect and lens. Both entry
 * points take the aspect from the same helper and pass through the lens in ThroughLens, which
 * builds a new engine on each call. No state is kept between calls.
 */
#include "scene/lens/lensray.h"

#include <cmath>

#include "core/transform.h"
#include "scene/types/fields.h"
#include "scene/lens/lenseng.h"
#include "scene/qili.h"

namespace {

// The image aspect of the camera's shot, 1 where it has none.
double CameraAspect(QilI* scene, ObjRef camera) {
  const int shot = scene->GetSafeType(A_OBJ, camera.row, ObjF::Shot) == DT_INT ? scene->GetInt(A_OBJ, camera.row, ObjF::Shot) : -1;
  const double aspect = shot >= 0 && scene->GetSafeType(A_SHOT, shot, ShotF::ImageAspect) == DT_DBL
                            ? scene->GetDouble(A_SHOT, shot, ShotF::ImageAspect)
                            : 1;
  // The comparison also sends a NaN aspect to 1, so CameraRayThrough divides by a positive number.
  return aspect > 0 ? aspect : 1;
}

bool IsVrCamera(QilI* scene, ObjRef camera) {
  if (scene->GetSafeType(A_OBJ, camera.row, ObjF::Shot) != DT_INT) return false;
  const int shot = scene->GetInt(A_OBJ, camera.row, ObjF::Shot);
  return shot >= 0 && scene->GetSafeType(A_SHOT, shot, ShotF::VrMode) == DT_INT &&
         (scene->GetInt(A_SHOT, shot, ShotF::VrMode) & 1);
}

// (x, y) in normalised image coordinates through the camera's lens at the
// frame: distorted (ideal to seen) or undistorted (seen to ideal); a lens
// that moves no point leaves it. False when the lens cannot map it.
bool ThroughLens(QilI* scene, ObjRef camera, int frame, double aspect, double focal, bool distort, double* x, double* y) {
  LensParams lens;
  scene->GetObjLens(camera, frame, &lens);
  SolverLensEng engine;
  SolverLensEng::Init(&engine, lens, aspect);
  // Leaves x and y bit for bit as they came.
  if (engine.identity) return true;
  int valid = 1;
  double out[2];
  if (distort) engine.Distort(&valid, *x, *y, focal, out);
  else engine.Undistort(&valid, *x, *y, focal, out);
  *x = out[0], *y = out[1];
  return valid != 0;
}

}  // namespace

bool CameraRayThrough(QilI* scene, ObjRef camera, int frame, double u, double v, Vector* origin, Vector* direction) {
  OldTransformKey pose;
  if (scene->GetObjPose(camera, frame, &pose, kPathSolvedElseSeed) == 0) return false;
  double fov = 0;
  if (scene->GetObjFOV(camera, frame, &fov) == 0) return false;
  const double tau = std::tan(fov / 2);
  // Written as a negation so that NaN is refused along with zero and negative values.
  if (!(tau > 0) || !std::isfinite(tau)) return false;
  const double aspect = CameraAspect(scene, camera);
  ThroughLens(scene, camera, frame, aspect, 1 / tau, false, &u, &v);
  // The camera looks along -z with y up, hence the minus on v. With tau = 1, aspect = 2 and (u, v)
  // = (1, 1), x = 1, y = -0.5 and n = 1.5, so the unit direction is (2/3, -1/3, -2/3).
  const double x = u * tau, y = -v * tau / aspect, n = std::sqrt(x * x + y * y + 1);
  const double inCamera[3] = {x / n, y / n, -1 / n};
  double world[3];
  XformApplyRot(world, inCamera, &pose.xform);
  *origin = Vector{pose.xform.m[9], pose.xform.m[10], pose.xform.m[11]};
  *direction = Vector{world[0], world[1], world[2]};
  return true;
}

int CameraProjectWorld(QilI* scene, ObjRef camera, int frame, const Vector& world, double* u, double* v) {
  // A camera without a path keeps its rest pose, as the views draw it.
  OldTransformKey pose;
  scene->GetObjPose(camera, frame, &pose, kPathSolvedElseSeed);
  Transform inverse;
  XformInvert(&inverse, &pose.xform);
  const double w[3] = {world.x, world.y, world.z};
  double c[3];
  // Row vector times matrix; m[9] to m[11] hold the translation.
  for (int i = 0; i < 3; ++i) c[i] = w[0] * inverse.m[i] + w[1] * inverse.m[3 + i] + w[2] * inverse.m[6 + i] + inverse.m[9 + i];
  if (IsVrCamera(scene, camera)) {
    // Straight ahead gives longitude 0; a point directly to the right gives pi / 2, so u = 0.5.
    const double lon = std::atan2(c[0], -c[2]), lat = std::atan2(c[1], std::sqrt(c[0] * c[0] + c[2] * c[2]));
    *u = lon / M_PI;
    *v = -2 * lat / M_PI;
    return 1;
  }
  double fov = 0;
  // A failed read leaves fov at 0, so tau is 0 and the test below returns 0.
  scene->GetObjFOV(camera, frame, &fov);
  const double tau = std::tan(fov / 2);
  const double depth = -c[2], depthV = depth + scene->GetObjAnamorphicDistance(camera, frame);
  if (depth == 0 || depthV == 0 || tau == 0) return 0;
  const double aspect = CameraAspect(scene, camera), focal = 1 / tau;
  double x = focal * c[0] / depth, y = -aspect * focal * c[1] / depthV;
  const bool valid = ThroughLens(scene, camera, frame, aspect, focal, true, &x, &y);
  *u = x, *v = y;
  // Behind the camera the negative depth mirrors the position; it is written all the same and only
  // the result tells.
  return depth > 0 && depthV > 0 && valid;
}
