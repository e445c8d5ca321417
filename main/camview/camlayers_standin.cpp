/*
 * Reads a roto spline's control points from the scene's key lists and strings points 2 and up into
 * a closed polygon, stopping at the first point that cannot be read.
 */
#include "camview/camlayers_standin.h"

#include "scene/fields.h"
#include "scene/qili.h"

bool SplineVertexUV(QilI* scene, int spline, int i, int frame, double* u, double* v) {
  if (spline < 0 || spline >= scene->GetSafeCount(A_SPLINEVTX) || i < 0 ||
      i >= scene->GetSafeCount(A_SPLINEVTX, spline))
    return false;
  const int keys = scene->GetSafeCount(A_SPLINEVTX, spline, i);
  if (keys <= 0) return false;
  RotoKey k{0, 0, 0};
  // With 10 keys, frame -3 reads key 0 and frame 25 reads key 9.
  scene->Get(DT_ROTOKEY, &k, sizeof k, A_SPLINEVTX, spline, i, frame < 0 ? 0 : frame < keys ? frame : keys - 1);
  *u = k.x;
  *v = k.y;
  return true;
}

void SplineOutline(QilI* scene, int spline, int frame, double, Tab<Point>* out) {
  out->Clear();
  double u = 0, v = 0;
  for (int i = 2; SplineVertexUV(scene, spline, i, frame, &u, &v); ++i) out->Add(Point{u, v});
  if (out->Count() > 0) out->Add((*out)[0]);
}

