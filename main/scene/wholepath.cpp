/*
 * Forwards a whole-path move to whichever function is installed, answering 0 when none is.
 */
#include "scene/wholepath.h"

WholePathFn TheWholePathTransform = nullptr;

int WholePathTransform(QilI* scene, int object, int frame, const Transform& delta, bool affectMeshes, double scale) {
  return TheWholePathTransform ? TheWholePathTransform(scene, object, frame, delta, affectMeshes, scale) : 0;
}
