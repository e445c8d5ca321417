// Moving an object's whole path ("Affect whole path"): every key of its
// path, its trackers and the objects tied to it, by one world transform.
// The work is the phase floor's (phase/interface/wholepath.h), installed at start-up.
#pragma once

#include "core/transform.h"

class QilI;

// Moves every frame of the object's path by delta (world coordinates, applied
// after the pose) and with affectMeshes its attached meshes; nonzero when
// rotation constraints are in place. Nothing moves while none is installed.
int WholePathTransform(QilI* scene, int object, int frame, const Transform& delta, bool affectMeshes, double scale);

using WholePathFn = int (*)(QilI* scene, int object, int frame, const Transform& delta, bool affectMeshes,
                            double scale);
extern WholePathFn TheWholePathTransform;
