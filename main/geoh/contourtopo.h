// The contour lines' view of a mesh's topology: its unique-position
// numbering and shown unique edges, installed for the camera view at
// start-up (camview/contour.h).
#pragma once

#include "camview/contour.h"

bool MeshContourTopology(QilI* scene, int mesh, ContourTopology* out);
