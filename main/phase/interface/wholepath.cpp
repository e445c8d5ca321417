/*
 * Moves one object's whole path by a transform: an object row outside the table returns 0,
 * otherwise ApplyTransform does the work in world mode.
 */
#include "phase/interface/wholepath.h"

#include "phase/interface/applytransform.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

int ApplyWholePathTransform(QilI* scene, int object, int frame, const Transform& delta, bool affectMeshes,
                            double scale) {
  if (object < 0 || object >= scene->GetSafeCount(A_OBJ)) return 0;
  const ObjRef obj{object};
  return ApplyTransform(scene, &obj, frame, &delta, kXfWorld, affectMeshes ? 1 : 0, scale);
}
