// The contour edges of a mesh seen from one camera at one frame: the edges
// where a face turned towards the camera meets one turned away, and every
// edge that does not have exactly two faces (open borders, non-manifold
// edges). Only edges whose flag bit is set in their face count. Positions
// that repeat (texture seams, split normals) weld, so faces that touch
// through separate vertex rows still share their edge.
#pragma once

#include <cstdint>

#include "core/base/tab.h"
#include "core/transform.h"
#include "scene/types/datatypes.h"

class QilI;

// cameraInverse maps world to camera coordinates (the camera looks along
// -z). Both outputs are overwritten: the used vertices in camera
// coordinates, in order of first appearance, and two indices per edge, the
// smaller first, ascending. The mesh is read on the main thread
// (duzeruzur/vsmesh.h).
void MeshContourEdges(QilI* scene, const Transform& cameraInverse, int mesh, int frame, Tab<FVector>* vertices,
                      Tab<int32_t>* edges);
