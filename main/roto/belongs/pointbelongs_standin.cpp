/*
 * Goes through the shot's splines from the top down and lets the first active one that holds the
 * point decide alone: if it belongs to another object the answer is 0, whatever lies beneath.
 */
#include "roto/belongs/pointbelongs_standin.h"

#include <cstdint>
#include <vector>

#include "core/winding.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// The low 31 bits of an entry are its frame, and the last entry at or before the asked frame wins,
// so entries must be in rising order. With on at 0 and off at 50, frame 49 is on and 50 is off.
// Before the first entry the spline is off.
bool SplineOnAt(QilI* s, int spline, int frame) {
  const int n = s->GetSafeCount(A_SPLINE, spline, SplF::Enables);
  bool on = false;
  for (int i = 0; i < n; ++i) {
    uint32_t w = 0;
    s->Get(DT_ENABLE, &w, 4, A_SPLINE, spline, SplF::Enables, i);
    if (static_cast<int>(w & 0x7FFFFFFFu) > frame) break;
    on = EnableState(w);
  }
  return on;
}

bool Holds(QilI* s, int spline, int frame, double x, double y) {
  if (spline >= s->GetSafeCount(A_SPLINEVTX) || s->GetSafeType(A_SPLINEVTX, spline) != DT_NOD) return false;
  const int n = s->GetCount(A_SPLINEVTX, spline);
  if (n < 5) return false;  // centre, handle and at least three outline points
  std::vector<double> xy;
  for (int k = 2; k < n; ++k) {
    double u, v;
    s->GetSplineVertexUV(spline, k, frame, false, &u, &v);
    xy.push_back(u), xy.push_back(v);
  }
  // Repeats the first point to close the polygon; the count passed, n - 2, leaves the repeat out.
  xy.push_back(xy[0]), xy.push_back(xy[1]);
  return PolygonWindingNumber(xy.data(), n - 2, x, y) != 0;
}

}  // namespace

int PointBelongsToObject(QilI* scene, int shot, int object, int frame, double u, double v) {
  if (!scene || shot < 0 || shot >= scene->GetSafeCount(A_SHOT)) return 0;
  double aspect = 1;
  if (scene->GetSafeType(A_SHOT, shot, ShotF::ImageAspect) == DT_DBL)
    aspect = scene->GetDouble(A_SHOT, shot, ShotF::ImageAspect);
  const int n = scene->GetSafeCount(A_SHOT, shot, ShotF::Splines);
  // Later splines of the list lie on top.
  for (int k = n - 1; k >= 0; --k) {
    const int sp = scene->GetInt(A_SHOT, shot, ShotF::Splines, k);
    if (sp < 0 || sp >= scene->GetSafeCount(A_SPLINE)) continue;
    if (scene->GetSafeType(A_SPLINE, sp, SplF::Ignored) == DT_INT && scene->GetInt(A_SPLINE, sp, SplF::Ignored))
      continue;
    if (!SplineOnAt(scene, sp, frame) || !Holds(scene, sp, frame, u * aspect, v)) continue;
    return scene->GetInt(A_SPLINE, sp, SplF::Object) == object;
  }
  return 0;
}
