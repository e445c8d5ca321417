// "Remove and Repair": the faces around the selected vertices are cut out
// of the surface and the hole is closed again by the view triangulation
// of the unselected vertices of those faces. The selected vertices end
// outside the surface, still selected; the face selection ends empty.
// Writes belong to the caller's hold.
#pragma once

#include "core/transform.h"

class QilI;

void RemoveAndRepairMesh(QilI* scene, int mesh, int frame, const Transform& view);
