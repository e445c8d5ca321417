// The perspective view's pick hit tests: primitives a drawing pass hands
// over (HitTestBatch) and meshes, face by face or edge by edge and then
// vertex by vertex (HitTestMesh). The nearest hit is kept in a PickRecord;
// a test replaces it only with a strictly smaller depth (the distance in
// front of the eye along the viewing axis), so the first of equal hits stays.
#pragma once

#include <cstdint>

#include "core/parallel.h"
#include "core/transform.h"
#include "persp/projverts.h"
#include "core/base/win32.h"

class Perspect;
struct SolidMeshSource;

constexpr double kPickNothing = 1e10;
constexpr int kPickHitMesh = 4;         // item mesh row, sub-item face
constexpr int kPickHitMeshVertex = -2;  // item mesh row, sub-item vertex
constexpr int kPickHitPin = -3;         // item mesh row, sub-item pin
constexpr int kPickTagItem = -999999;   // HitTestBatch: the item from the view's tag array

struct PickRecord {
  int kind = 0;
  int item = -1;
  int subItem = -1;
  double depth = kPickNothing;
};

// Scratch of one hit test, zeroed before use; the arrays stay until Release.
struct PickScratch {
  Perspect* view = nullptr;
  ParallelPool* pool = nullptr;  // the mesh tests' pool; null: the process pool
  int width = 0, height = 0;     // the client size, filled by the hit test
  float* screen = nullptr;       // pixel x, pixel y, depth per vertex
  uint8_t* visible = nullptr;    // a bit per vertex
  float* camera = nullptr;       // 4 floats per vertex
  int8_t* marks = nullptr;       // per vertex: bit 0 on a front face, bit 1 on a back face
  static void Release(PickScratch* scratch);
};

// The batch modes.
enum { kBatchPoints = 0, kBatchSegments = 1, kBatchNone = 2, kBatchStrip = 3, kBatchTriangles = 4 };

// Tests vertices first .. first + count - 1 of `vertices` (3 floats each)
// under the view's pick transform (Perspect::pickXform) as points, segment
// pairs, a line strip or triangles; a hit nearer than the record sets it to
// (kind, item, subItem, depth x depthFactor for segments and strips).
void HitTestBatch(PickScratch* scratch, int mode, const float* vertices, int first, int count, int kind,
                  double depthFactor, int item, int subItem, const POINT& mouse, PickRecord* record);
// Tests one mesh at the frame: edgeMode 0 faces, 1 the faces' visible
// edges, 2 all edges; withVertices also its vertices. 1 when the record
// holds a hit afterwards (this one or an earlier one).
int HitTestMesh(PickScratch* scratch, int mesh, int frame, int edgeMode, int withVertices, int mouseX, int mouseY,
                PickRecord* record);

// The screen-space tests, exposed for the mesh visibility builder and tests.
// Whether the mouse lies in the triangle; its barycentric depth.
bool HitTriangle(const float* p0, const float* p1, const float* p2, float mx, float my, double* depth);
// The parameter t of the nearest point of segment a-b to the mouse and the
// squared distance to it.
double SegmentDistance2(const float* a, const float* b, float mx, float my, double* t);
// The pick radius of a mesh vertex for a vertex size (0.6 x size + 2 pixels).
float PickVertexRadius(float vertexSize);
