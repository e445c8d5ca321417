// The rules a mesh row's geometry keeps wherever it enters the program
// (scene files, binary mesh files, scripts, the command listener): faces
// name existing vertices, the per-vertex lists (normals, texture
// coordinates, colours) are empty or hold one entry per vertex, the
// selected vertices and faces are strictly ascending and name existing
// ones, and a mesh has at most kMaxMeshVertices vertices. The mesh code
// relies on them without checking again.
#pragma once

#include <cstdint>

#include "scene/types/datatypes.h"

class Scene;
class Str;

constexpr int kMaxMeshVertices = 1 << 24;

struct MeshGeometryView {
  int vertexCount = 0;
  const Face* faces = nullptr;
  int faceCount = 0;
  int normalCount = 0, texCoordCount = 0, colorCount = 0;
  const int32_t* selVertices = nullptr;
  int selVertexCount = 0;
  const int32_t* selFaces = nullptr;
  int selFaceCount = 0;
};

// True when the geometry keeps the rules; else false with the first
// problem in *why ("face 7 names vertex 12 of 10").
bool CheckMeshGeometry(const MeshGeometryView& mesh, Str* why);
// The same for mesh row `mesh` of the scene, also refusing a geometry list
// of another element type; *why names the mesh. Reads only through paths
// it has checked.
bool CheckMeshRow(Scene* db, int mesh, Str* why);
