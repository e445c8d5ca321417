// Hit testing of a solid mesh under a view point: the depth of its nearest
// face (and, when its vertices are shown, its nearest vertex) under the
// point, through exactly the projection and culling the drawing uses.
#pragma once

#include <cstdint>

#include "core/parallel.h"
#include "core/base/win32.h"
#include "scene/types/datatypes.h"

class CamView;
class QilI;
class Map3D;
struct SolidMeshSource;

// Per-worker results: the first double of each 32-byte slot is the worker's
// nearest positive depth, 0 when none.
constexpr int kMeshHitSlotDoubles = 4;

class ParallelCSHitTest : public ParallelTask {
 public:
  void Run(int first, int count, int threadIndex) override;

  const Face* faces = nullptr;
  const uint8_t* frontBits = nullptr;  // null: faces with three visible vertices
  const uint8_t* visBits = nullptr;
  const float* projected = nullptr;  // mode 2 triples
  float point[2] = {0, 0};           // view pixels
  double* results = nullptr;
};

class ParallelCSVtxHitTest : public ParallelTask {
 public:
  void Run(int first, int count, int threadIndex) override;

  const float* projected = nullptr;
  const uint8_t* visBits = nullptr;
  int32_t point[2] = {0, 0};
  int tolerance = 4;  // pixels
  double* results = nullptr;
};

// The bounding-box rectangle test shared by the camera view's mesh hit
// tests: sets `map` up for the mesh's world transform and answers false
// when the box is empty, wholly behind the camera, or (all corners in
// front) when the point lies outside its projected rectangle widened by 6
// pixels (min - 6 <= x < max + 6, rows likewise).
bool CamMeshBoxMayHit(const SolidMeshSource& mesh, int frame, Map3D* map, int32_t x, int32_t y);

// The depth along the view axis (the straight-line distance for 360-VR
// shots) of the nearest hit, or 0 when the mesh is not hit. `x`, `y`: view
// pixels.
double HitTestSolidMesh(QilI* scene, int mesh, int frame, int32_t x, int32_t y, Map3D* map);

// The shown mesh nearest the camera under a client point while meshes are
// shown solid: the smallest hit depth over the meshes the solid pass draws
// (ties go to the first drawn), or -1.
int PickSolidMeshInView(CamView* view, int frame, POINT pt);
