// Stand-in for the mesh accessor until meshes are built: the calls the
// selection items make, each the plain field write without locks, GPU
// caches or attached-tracker updates.
#pragma once

#include "core/transform.h"

class QilI;

void DeleteMesh(QilI* scene, int mesh);
void SetMeshLocalTransform(QilI* scene, int mesh, const Transform& local);
void SetMeshScale(QilI* scene, int mesh, const double scale[3]);
// Adds the mesh to the selected meshes (kept ascending) and clears the
// single selected item.
void SetMeshSelected(QilI* scene, int mesh);
// Whether the mesh is in the selected meshes (scene field 63).
bool IsMeshSelected(QilI* scene, int mesh);
// Adds the mesh to the selected meshes (as SetMeshSelected) or takes it off.
void SetMeshSelectedState(QilI* scene, int mesh, bool on);
// A copy of the mesh row with a new unique id and the name "<name>_1",
// appended and parented like the original; its row.
int CloneMesh(QilI* scene, int mesh);
// The mesh's owner (field 1) := object (-1 none); the mesh's unique id
// leaves the old owner's ascending mesh list (object field 105) and joins
// the new one's. The local transform is kept.
void SetMeshParent(QilI* scene, int mesh, int object);
