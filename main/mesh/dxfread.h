// The triangles of ASCII DXF files read into a mesh row: polyface meshes
// (VERTEX entities: their vertices, then face records naming them) and
// 3DFACE entities, whose corners are shared between faces when they are
// exactly equal. Coordinates are stored as read; every face has edge flags 7.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/types/datatypes.h"

class QilI;

// Reads `path` (text mode "r") into *mesh when it holds a row >= 0, else
// into a new row, written back through mesh (may be null) as soon as it is
// made. Groups the entities do not use, and face records naming no vertex,
// are counted and reported once ("%d unrecognized elements"). 0 only when
// the file cannot be opened (nothing changes then), else 1. Writes belong to
// the caller's open hold.
int ReadDXF(QilI* scene, const char* path, int* mesh);

// Finds vertices by exact coordinates (0.0 and -0.0 equal) through a chained
// hash table over all 64 bits of each coordinate, growing with the vertices.
class DxfVertexTable {
public:
  DxfVertexTable();
  // The index of the vertex equal to p among those added, or -1.
  int Find(const Vector& p, const std::vector<Vector>& vertices) const;
  // Vertex `index` (vertices[index] == p) joins the table.
  void Add(const Vector& p, int index, const std::vector<Vector>& vertices);
  static uint32_t Hash(const Vector& p);

private:
  void Grow(const std::vector<Vector>& vertices);
  std::vector<int32_t> heads;  // per bucket, -1 empty
  std::vector<int32_t> links;  // per vertex, -1 end (or not in the table)
  int entries = 0;
};
