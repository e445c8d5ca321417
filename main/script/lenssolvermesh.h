// The grid mesh of a lens solver: a grid of the shot image's points laid on
// their output rays, parented to the solver's object, for viewing the lens.
#pragma once

class QmLensSolver;

constexpr int kLensGridMeshMax = 4096;  // columns and rows

// Builds the mesh on the first call (named "Grid", scaled to a fifth of the
// object's world size) and lays its vertices, normals and texture
// coordinates; a call with another size rebuilds the faces. Fewer than two
// columns or rows give no vertices and no faces. False (nothing changed)
// without a lens model or above kLensGridMeshMax per axis.
bool MakeLensGridMesh(QmLensSolver& s, int columns, int rows);
