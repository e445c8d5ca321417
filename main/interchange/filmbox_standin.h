// Stand-in for the mesh service the FBX mesh writer needs: the mesh faces
// with quads pair each triangle (a, b, c) with a following (a, c, d) into
// the quad (a, b, c, d), until the mesh services give the faces with their
// quads.
#pragma once

#include <vector>

#include "core/transform.h"
#include "scene/types/datatypes.h"

class QilI;

// The mesh's faces, a record whose first int is negative being the quad of
// the three vertices and the complement of that int.
void GetMeshQuadFaces(QilI* scene, int mesh, std::vector<Face>* out);
