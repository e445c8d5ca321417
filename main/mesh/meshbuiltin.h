// The built-in table meshes of the creation tool: a standing figure ("Guy"),
// a teapot and a dummy camera, in mesh coordinates (Z up). Unlike the
// procedural primitives they have no segment counts, normals or texture
// coordinates. Writes belong to the caller's hold.
#pragma once

#include <vector>

#include "scene/types/datatypes.h"

class QilI;

// One table: float vertices and face records.
struct BuiltInMeshTable {
  std::vector<FVector> vertices;
  std::vector<Face> faces;
};

// The table of kPrimGuy, kPrimTeapot or kPrimDummyCam; null for any other
// kind. Built once, on first use.
const BuiltInMeshTable* GetBuiltInMeshTable(int kind);

// Appends the kind's table to the mesh (vertices after its last vertex,
// faces after its last face, their vertex numbers moved past the vertices
// already there) and stores the bounding box; the primitive-type field is
// left to the caller. Asserts on a kind without a table.
void LoadBuiltInMesh(QilI* scene, int mesh, int kind);
