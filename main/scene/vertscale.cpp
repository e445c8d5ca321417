/*
 * Computes an object's vertical zoom-squash scale at one frame from its stored reference view and
 * slope plus that frame's field of view, falling back to 1 when the result is not finite.
 */
#include "scene/vertscale.h"

#include <cmath>

#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

double GetObjectVertScale(QilI* scene, ObjRef object, int frame) {
  const double reference = scene->GetDouble(A_OBJ, object.row, ObjF::ZoomSquashFov);
  const double slope = scene->GetDouble(A_OBJ, object.row, ObjF::ZoomSquashSlope);
  double fov = 0;
  scene->GetObjFOV(object, frame, &fov);
  const double c0 = 1 / std::tan(reference / 2), c1 = 1 / std::tan(fov / 2);
  const double scale = ((c0 - c1) * slope + c1) / c0;
  return std::isfinite(scale) ? scale : 1;
}
