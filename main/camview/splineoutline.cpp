/*
 * Guards reads of roto splines: indices are checked against the scene's counts before the accessor
 * or the installed outline hook runs.
 */
#include "camview/splineoutline.h"

#include <vector>

#include "roto/access/rotohooks.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

bool SplineVertexUV(QilI* scene, int spline, int i, int frame, double* u, double* v) {
  // Each index is checked before it selects the next count; on false, u and v stay untouched.
  if (spline < 0 || spline >= scene->GetSafeCount(A_SPLINEVTX) || i < 0 ||
      i >= scene->GetSafeCount(A_SPLINEVTX, spline) || scene->GetSafeCount(A_SPLINEVTX, spline, i) <= 0)
    return false;
  scene->GetSplineVertexUV(spline, i, frame, false, u, v);
  return true;
}

void SplineOutline(QilI* scene, int spline, int frame, double tolerance, Tab<Point>* out, Tab<double>* params) {
  // Clearing precedes the early return, so a bad row leaves no stale points.
  out->Clear();
  if (params) params->Clear();
  const RotoHooks& hooks = GetRotoHooks();
  if (!hooks.outline || spline < 0 || spline >= scene->GetSafeCount(A_SPLINE)) return;
  std::vector<double> uv, at;
  hooks.outline(scene, spline, frame, tolerance, &uv, &at);
  // Flat u, v pairs: four values give two points, and an odd last value is dropped.
  for (size_t j = 0; j + 1 < uv.size(); j += 2) out->Add(Point{uv[j], uv[j + 1]});
  if (params)
    for (double p : at) params->Add(p);
}
