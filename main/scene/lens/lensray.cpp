#include "scene/lens/lensray.h"

#include <cmath>

#include "core/transform.h"
#include "scene/types/fields.h"
#include "scene/lens/lenseng.h"
#include "scene/qili.h"

bool CameraRayThrough(QilI* scene, ObjRef camera, int frame, double u, double v, Vector* origin, Vector* direction) {
  OldTransformKey pose;
  if (scene->GetObjPose(camera, frame, &pose, kPathSolvedElseSeed) == 0) return false;
  double fov = 0;
  if (scene->GetObjFOV(camera, frame, &fov) == 0) return false;
  const double tau = std::tan(fov / 2);
  if (!(tau > 0) || !std::isfinite(tau)) return false;
  const int shot = scene->GetSafeType(A_OBJ, camera.row, ObjF::Shot) == DT_INT ? scene->GetInt(A_OBJ, camera.row, ObjF::Shot) : -1;
  double aspect = shot >= 0 && scene->GetSafeType(A_SHOT, shot, ShotF::ImageAspect) == DT_DBL
                      ? scene->GetDouble(A_SHOT, shot, ShotF::ImageAspect)
                      : 1;
  if (!(aspect > 0)) aspect = 1;
  LensParams lens;
  scene->GetObjLens(camera, frame, &lens);
  SolverLensEng engine;
  SolverLensEng::Init(&engine, lens, aspect);
  if (!engine.identity) {
    double ideal[2];
    engine.Undistort(nullptr, u, v, 1 / tau, ideal);
    u = ideal[0], v = ideal[1];
  }
  const double x = u * tau, y = -v * tau / aspect, n = std::sqrt(x * x + y * y + 1);
  const double inCamera[3] = {x / n, y / n, -1 / n};
  double world[3];
  XformApplyRot(world, inCamera, &pose.xform);
  *origin = Vector{pose.xform.m[9], pose.xform.m[10], pose.xform.m[11]};
  *direction = Vector{world[0], world[1], world[2]};
  return true;
}
