// Stand-in for the cartoon-line extraction until silhouette and crease
// lines are built: every visible edge of the mesh (by the faces' edge
// flags) becomes a line, in view coordinates.
#pragma once

#include <cstdint>
#include <vector>

#include "core/transform.h"

class PerspMeshEntry;
class QilI;

// `entry` is the mesh loaded at the frame and `meshMatrix` its world
// transform (column-major GL matrix); viewXform maps world to view.
void ToonLines(QilI* scene, const Transform& viewXform, int mesh, int frame, const PerspMeshEntry* entry,
               const float meshMatrix[16], std::vector<float>* vertices, std::vector<uint32_t>* pairs);
