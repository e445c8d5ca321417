// Numberings that see through a mesh's repeated vertices: the mesh list is
// split wherever normals or texture coordinates differ, and imported meshes
// keep their source file's numbers. Four maps, each computed on first
// request and kept as a scratch record on one list of the mesh row
// (mesh/data/meshscratch.h): never saved, never undone, gone with its list.
//
// A map is reused while the counts it was built from hold, so moving a
// vertex in place keeps the old map until a caller asks for a rebuild or a
// mesh operation drops the maps (DropScratchMaps). The arrays handed out
// belong to the scratch: valid until the map is dropped or rebuilt.
//
// Positions and normals are equal when x, y and z are exactly equal (0 and
// -0 are equal; a NaN equals nothing); classes are numbered in ascending
// (z, y, x), texture coordinates in ascending (second, first).
#pragma once

#include <cstdint>

class QilI;

// Kinds of a number map, in this order.
enum : int { kMapVertex = 0, kMapNormal = 1, kMapTexture = 2, kMapKinds = 3 };

struct MeshNumberMaps {
  int32_t vertexCount = 0;
  // Per kind: to[k][v] for each vertex, from[k][c] for each of fromCount[k]
  // numbers (the highest vertex with that number, -1 none); null and 0 for
  // a kind the mesh lacks.
  const int32_t* to[kMapKinds] = {};
  const int32_t* from[kMapKinds] = {};
  int32_t fromCount[kMapKinds] = {};
};

// An edge between unique vertices a < b, with the faces that show it:
// face1 -1 for an edge of one face, both -1 for an edge of three or more.
struct MeshEdge {
  int32_t a, b, face0, face1;
};

// Per vertex: ring, the next vertex at the same position (a closed cycle
// through all of them; -1 when alone) and group, the position class; per
// class, representative, its highest vertex. Any output may be null. The
// class count; 0 and no scratch for a mesh without vertices.
int GetMeshRepeatMap(QilI* scene, int mesh, int rebuild, const int32_t** ring,
                     const int32_t** group, const int32_t** representative);
// Unique classes of positions, normals and texture coordinates; the vertex
// count (0 with a zeroed record for a mesh without vertices).
int GetMeshUniqueMaps(QilI* scene, int mesh, MeshNumberMaps* maps, int rebuild);
// The original numbers (fields 64-66, each only when it holds one number
// per vertex); negative numbers map to nothing.
int GetMeshOriginalMaps(QilI* scene, int mesh, MeshNumberMaps* maps, int rebuild);
// The shown edges between unique vertices, sorted by (a, b), one record per
// pair; the count.
int GetMeshUniqueEdgeFaces(QilI* scene, int mesh, const MeshEdge** edges, int rebuild);
// The same, cached until a count changes (the mesh code's name for it).
inline int GetMeshEdges(QilI* scene, int mesh, const MeshEdge** edges) {
  return GetMeshUniqueEdgeFaces(scene, mesh, edges, 0);
}
// Drops the four maps of the mesh (DropDerivedMaps).
void DropScratchMaps(QilI* scene, int mesh);
