// What solid-mesh drawing and hit testing read of one mesh row at a frame:
// the vertices of the mesh's drawing cache (scaled, deformed where the mesh
// is animated; mesh/data/gmcache.h), its faces and display settings, and its
// world transform (mesh/data/meshrow.h).
#pragma once

#include <cstdint>
#include <vector>

#include "core/transform.h"
#include "scene/types/datatypes.h"

class QilI;

struct SolidMeshSource {
  std::vector<double> vertices;  // scaled positions, 3 per vertex
  // Without the copy (LoadSolidMesh's copyVertices false, main thread): the
  // scene cache entry's own arrays, one of them set, valid until the scene
  // changes or the entry is rebuilt.
  const float* cacheVerticesF = nullptr;
  const double* cacheVerticesD = nullptr;
  int vertexCount = 0;
  const Face* faces = nullptr;   // the row's face records, or `checkedFaces`
  int faceCount = 0;
  std::vector<Face> checkedFaces;  // the usable faces when some index was bad
  int droppedFaces = 0;            // faces left out for an index outside the vertices
  const uint8_t* vertexColors = nullptr;  // 4 bytes per vertex, or null
  int backFace = 0;
  int invertNormal = 0;
  int showVertices = 0;
  int selected = 0;
  double opacity = 1;
  uint32_t displayColor = 0;  // 0x00BBGGRR
  Transform world{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  double scale[3] = {1, 1, 1};
  double boxLow[3] = {0, 0, 0}, boxHigh[3] = {0, 0, 0};  // stored box, unscaled
  int hasVertexCache = 0;
  int deformed = 0;

  // Coordinate a (0..2) of vertex i, from whichever array holds them.
  double Coord(int i, int a) const {
    const size_t k = 3 * static_cast<size_t>(i) + a;
    return cacheVerticesD ? cacheVerticesD[k] : cacheVerticesF ? double(cacheVerticesF[k]) : vertices[k];
  }
};

// False when the row does not exist. Every face index is checked once
// against the vertex count: a face with an index outside [0, vertex count)
// is left out. On the main thread the vertices come from the scene's cache
// entry; any other thread (a long save) builds a private entry instead,
// since the main thread rebuilds the scene's entries meanwhile. A caller on
// the main thread that reads the vertices at once may leave `vertices`
// empty and read the cache entry's arrays instead (copyVertices false).
bool LoadSolidMesh(QilI* scene, int mesh, int frame, SolidMeshSource* out, bool copyVertices = true);
// Whether the mesh is selected (without loading it).
bool SolidMeshSelected(QilI* scene, int mesh);
// The box of the loaded (scaled) vertices; false when there are none.
bool SolidMeshCacheBox(const SolidMeshSource& mesh, double lo[3], double hi[3]);
