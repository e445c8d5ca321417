// The perspective view's cartoon lines: the mesh's contour (outline, open
// borders, sharp creases) in view coordinates, made on the CPU.
#pragma once

#include <cstdint>
#include <vector>

#include "core/transform.h"

class PerspMeshEntry;
class QilI;

// `entry` is the mesh loaded at the frame and `meshMatrix` its world
// transform (column-major GL matrix); viewXform maps world to view. A mesh
// the contour cannot be built for (no unique numbering) gives every shown
// edge instead, as the camera view's plain wireframe does, rather than
// vanishing.
void ToonLines(QilI* scene, const Transform& viewXform, int mesh, int frame, const PerspMeshEntry* entry,
               const float meshMatrix[16], std::vector<float>* vertices, std::vector<uint32_t>* pairs);
