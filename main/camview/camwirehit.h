// Whether a camera-view point lies on a mesh's wireframe as camwire.h draws
// it: near a shown edge of a drawn face or, when the mesh shows its
// vertices, near one of them (the vertices alone count then). A screen
// rectangle of the mesh's bounding box, widened by 6 pixels, rejects far
// clicks after eight projections.
#pragma once

#include <cstdint>

#include "core/parallel.h"
#include "core/base/win32.h"
#include "scene/types/datatypes.h"

class Map3D;
class QilI;

// Per-thread result slots of the hit tasks: the first int32 of each 32-byte
// slot collects its worker's hits.
constexpr int kWireHitSlotInts = 8;

class ParallelCHitTest : public ParallelTask {
 public:
  void Run(int first, int count, int threadIndex) override;

  const Face* faces = nullptr;
  const uint8_t* frontBits = nullptr;  // null: faces with three visible vertices
  const uint8_t* visBits = nullptr;
  const int32_t* screen = nullptr;  // x, y per vertex
  POINT point{};
  int32_t* results = nullptr;
};

// Hit when |x - px| < tol and |y - py| < tol for a visible vertex.
class ParallelCWVtxHitTest : public ParallelTask {
 public:
  void Run(int first, int count, int threadIndex) override;

  const int32_t* screen = nullptr;
  const uint8_t* visBits = nullptr;
  POINT point{};
  int tolerance = 4;
  int32_t* results = nullptr;
};

// The line hit tolerance of the preferences (0 to 20 pixels), also made
// the one the segment test uses.
int CurrentLineHitTolerance();

// 1 when the view pixel lies on the mesh's wireframe, else 0; `map` (the
// camera view's) is left set up for the mesh.
int HitTestCamMeshWire(QilI* scene, const int* mesh, int frame, POINT point, Map3D* map);
