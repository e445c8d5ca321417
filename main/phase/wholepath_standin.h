// Stand-in for the phase framework's whole-path transform until it is
// built: it moves nothing and reports no rotation constraints.
#pragma once

#include "core/transform.h"

class QilI;

// Moves every frame of the object's path by delta (and with affectMeshes
// its attached meshes); nonzero when rotation constraints are in place.
int WholePathTransform(QilI* scene, int object, int frame, const Transform& delta,
                       bool affectMeshes, double scale);
