// Stand-in for what meshes take of GeoH tracking until it is built: an
// object's ascending list of child-mesh unique ids (objects field 105), and
// the deformation of a mesh by its parent's GeoH bones, of which there are
// none yet, so no mesh is deformed.
#pragma once

#include <cstdint>

class QilI;

// Inserts the id at its ascending place (not twice); makes the list when
// the object has none.
void AddChildMesh(QilI* scene, int object, int64_t meshId);
// Takes the id out of the list when it is there.
void RemoveChildMesh(QilI* scene, int object, int64_t meshId);
// Always 0: no object has GeoH bones.
int IsMeshDeformed(QilI* scene, int mesh);
// Leave the scaled vertices as they are.
void DeformMeshVertices(QilI* scene, int mesh, int frame, float* xyz, int count);
void DeformMeshVerticesD(QilI* scene, int mesh, int frame, double* xyz, int count);
