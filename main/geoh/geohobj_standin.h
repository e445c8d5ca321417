// Stand-in for what the mesh cache takes of GeoH tracking until meshes are
// deformed for drawing: no mesh is deformed.
#pragma once

class QilI;

// Always 0: no object has GeoH bones.
int IsMeshDeformed(QilI* scene, int mesh);
// Leave the scaled vertices as they are.
void DeformMeshVertices(QilI* scene, int mesh, int frame, float* xyz, int count);
void DeformMeshVerticesD(QilI* scene, int mesh, int frame, double* xyz, int count);
