/*
 * Projects each mesh vertex to the image, bends it by the camera's lens where there is one, and
 * grows a rectangle around the results.
 */
#include "persp/perprojuv.h"

#include <algorithm>

#include "persp/permeshentry.h"
#include "scene/lens/lenseng.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

bool ProjectedUVBox(QilI* scene, int mesh, int camera, int frame, const float P[16], double focal, double uv[4]) {
  PerspMeshEntry e;
  if (!e.Load(scene, mesh, frame)) return false;
  const int shot = scene->GetInt(A_OBJ, camera, ObjF::Shot);
  double aspect = scene->GetSafeType(A_SHOT, shot, ShotF::ImageAspect) == DT_DBL
                      ? scene->GetDouble(A_SHOT, shot, ShotF::ImageAspect)
                      : 1;
  // Written as a negation so that a NaN aspect also falls back to 1.
  if (!(aspect > 0)) aspect = 1;
  LensParams lens;
  scene->GetObjLens(ObjRef{camera}, frame, &lens);
  SolverLensEng eng;
  SolverLensEng::Init(&eng, lens, aspect);
  bool any = false;
  // An inside-out box, which the first vertex replaces; it stays so when the function returns
  // false after loading the mesh.
  uv[0] = uv[1] = 1e30, uv[2] = uv[3] = -1e30;
  for (int i = 0; i < e.VertexCount(); ++i) {
    double p[3];
    e.Vertex(i, p);
    auto plane = [&p](const float* k) { return k[0] * p[0] + k[1] * p[1] + k[2] * p[2] + k[3]; };
    const double q = plane(P + 8);
    // Vertices at or behind the camera plane would divide by zero or come out mirrored.
    if (!(q > 0)) continue;
    double u = plane(P) / q, v = plane(P + 4) / q;
    if (!eng.identity) {
      // The planes give the pinhole position in 0..1 with v up; the lens
      // works in -1..1 with v down.
      double seen[2];
      // For example, u 0.75 and v 0.25 go in as 0.5 and 0.5, right of and below the centre.
      eng.Distort(nullptr, 2 * u - 1, 1 - 2 * v, focal, seen);
      u = (seen[0] + 1) / 2, v = (1 - seen[1]) / 2;
    }
    uv[0] = std::min(uv[0], u), uv[1] = std::min(uv[1], v), uv[2] = std::max(uv[2], u), uv[3] = std::max(uv[3], v);
    any = true;
  }
  return any;
}
