// What the re-projection code reads of one mesh row at a frame: its display
// flags, its vertices as the mesh's drawing cache gives them (mesh scale,
// vertex-cache animation and deformation applied; mesh/data/gmcache.h), its
// faces, texture coordinates and world transform, all copied.
//
// Mesh caches and contour edges are built on a run's worker while the main
// thread repaints from the scene's drawing-cache entries and frees them, so
// the copy is always made on the main thread: directly there, through the
// send queue from any other thread (which then waits; the main thread must
// keep serving the queue, as every wait of the program does).
#pragma once

#include <vector>

#include "core/transform.h"
#include "scene/types/datatypes.h"

class QilI;

struct DuzeRuzurMesh {
  int show = 0;
  int backFace = 0;
  int invertNormal = 0;
  int vertexCount = 0;
  std::vector<double> positions;  // 3 per vertex, in the mesh's coordinates
  std::vector<double> texCoords;  // 2 per vertex when asked for; pairs the row lacks read (0, 0)
  std::vector<Face> faces;        // the faces whose three indices name vertices
  int droppedFaces = 0;           // faces left out for an index outside the vertices
  Transform world{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
};

enum : int {
  kReadTexCoords = 1,  // fill texCoords
  kReadHidden = 2,     // read a mesh whose show flag is off too
};
// False (and an empty record) for a row outside the mesh table. The
// vertices are read only for a mesh with faces that is shown (or with
// kReadHidden).
bool ReadDuzeRuzurMesh(QilI* scene, int mesh, int frame, int flags, DuzeRuzurMesh* out);
