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
