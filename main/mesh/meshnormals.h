// Per-vertex shading data derived from a mesh's faces: smooth normals for
// the whole mesh, the normal of one vertex for orienting things placed on
// it, and whether the mesh carries a texture image. Writes belong to the
// caller's hold.
#pragma once

#include "scene/types/datatypes.h"

class QilI;

// Replaces field 13 by the mean of the unit normals of the faces that use
// each vertex (not re-normalised; (0, 0, 0) for a vertex no face uses; a
// degenerate face adds a zero normal but still counts), as one list node.
// The original normal numbers (field 65) are emptied and the derived maps
// dropped.
void CreateSmoothNormals(QilI* scene, int mesh);

// The vertex's unit normal in mesh coordinates, corrected for the scale
// (a normal n under scale S becomes (n.x S.y S.z, n.y S.x S.z, n.z S.x S.y)).
// From the stored normals when there are any (past their end, the list's
// default (1, 0, 0)); otherwise from the unit normals of the faces that use
// the vertex, summed. 1 when the vertex has a normal; 0 when it has none
// (no stored normals and no face, or faces whose normals cancel), with
// (0, 0, 1) written.
int GetMeshVertexNormal(QilI* scene, int mesh, int vertex, Vector* out);

// 1 when the mesh holds texture image data, full or compact.
int MeshHasTexture(QilI* scene, int mesh);
