// The mesh snapshot of the kinds that drop trackers onto a mesh: the mesh's
// scaled vertices, its faces and the inverse of its world transform at one
// frame, read through a phase (so a parent object's pose is the solution
// reaching it), and the nearest face a ray meets.
#pragma once

#include <vector>

#include "core/transform.h"
#include "scene/types/datatypes.h"

class Phase;

struct MeshSnapshot {
  int faceCount = 0;
  int vertexCount = 0;
  std::vector<Vector> vertices;  // scaled, in the mesh's own space
  Vector scale{1, 1, 1};
  std::vector<Face> faces;
  Transform inverse{};  // world to mesh space
};

// The mesh row's snapshot at frame f as the phase sees its parent.
void BuildMeshSnapshot(Phase* phase, int mesh, int f, MeshSnapshot* out);

// The inverse of a transform by cofactors: a rotation part without a
// determinant gives zeros.
Transform InvertByCofactors(const Transform& m);

// The ray parameter of the nearest face hit by the world ray o + t·d, or -1
// when none: t >= 0, points strictly inside a face only (an edge or a
// vertex is no hit), of equal distances the earlier face, whose number
// goes to `face` (may be null). A face naming a vertex outside the list is
// skipped.
double NearestMeshHit(const MeshSnapshot& mesh, const Vector& o, const Vector& d,
                      int* face = nullptr);
