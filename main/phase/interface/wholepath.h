// The whole-path move of the scene's objects (scene/wholepath.h) carried
// out by ApplyTransform: the object's solved and seed paths, its trackers,
// its stereo partner, linked cameras and moving objects.
#pragma once

#include "core/transform.h"

class QilI;

int ApplyWholePathTransform(QilI* scene, int object, int frame, const Transform& delta, bool affectMeshes,
                            double scale);
