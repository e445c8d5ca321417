// One mesh in an orthographic viewport: its shown edges with back faces
// culled (unless the mesh shows them), its vertices as dots when it shows
// them and, for the mesh being edited, its selected vertices as bigger
// dots; drawn into the viewport's fragment renderer, with GDI pens or with
// OpenGL, and hit-tested against a click. All share one vertex stage
// (ParallelVMeshVertex) and one face check (ParallelVFaceCheck).
//
// The projection: a view-space point (x', y', z') = p T (T the mesh's world
// transform followed by the view transform) lands at the client pixel
// (ox + kx x', oy + ky y') with kx = k, ky = -k, ox = w/2 - k cx and
// oy = h/2 + k cy (integer halves; the factors stored as float).
#pragma once

#include <cstdint>

#include "core/parallel.h"
#include "core/transform.h"
#include "core/base/win32.h"
#include "scene/types/datatypes.h"

class FragRenderer;
class Map3DVpt;
class QilI;
class Viewport;

// Screen factors and the view transform of a viewport.
struct VptProjection {
  float kx = 1, ky = -1, ox = 0, oy = 0;
  Transform view{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
};
VptProjection VptProjectionOf(const Viewport* view);

// Vertices in batches of 64: view-space points (4 floats each, the fourth
// 0) and screen points (2 floats, or 2 int32 rounded to nearest).
class ParallelVMeshVertex : public ParallelTask {
 public:
  void Run(int first, int count, int threadIndex) override;

  const double* dverts = nullptr;  // exactly one source is set
  const float* fverts = nullptr;
  float kx = 1, ky = -1, ox = 0, oy = 0;
  double xformD[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  float xformF[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  float* viewSpace = nullptr;
  void* screen = nullptr;
  int32_t floatOutput = 0;
  int32_t cityModels = 0;  // double positions through the double transform
};

// Sets bit i when face i is seen from the front: s n_z >= 0 with n the
// view-space normal and s = -1 for inverted normals (edge-on faces count).
class ParallelVFaceCheck : public ParallelTask {
 public:
  void Run(int first, int count, int threadIndex) override;

  const Face* faces = nullptr;
  uint8_t* visBits = nullptr;
  const float* viewSpace = nullptr;
  float direction[4] = {0, 0, -1, 0};  // (0, 0, -s, 0)
};

class ParallelVWFragl : public ParallelTask {
 public:
  void Run(int first, int count, int threadIndex) override;

  FragRenderer* renderer = nullptr;
  const Face* faces = nullptr;
  const uint8_t* visBits = nullptr;  // null: every face
  const int32_t* screen = nullptr;
  uint32_t colour = 0;
};

class ParallelVWVtxFragl : public ParallelTask {
 public:
  void Run(int first, int count, int threadIndex) override;

  FragRenderer* renderer = nullptr;
  const uint32_t* vertexColours = nullptr;  // as stored, or null
  const int32_t* screen = nullptr;
  uint32_t colour = 0;
  int32_t dotSize = 1;
  const int32_t* indices = nullptr;  // null: every vertex in the range
};

// Hits are OR-ed into the first int32 of the worker's 32-byte slot.
class ParallelVHitTest : public ParallelTask {
 public:
  void Run(int first, int count, int threadIndex) override;

  const Face* faces = nullptr;
  const uint8_t* visBits = nullptr;
  const int32_t* screen = nullptr;
  POINT point{};
  int32_t* results = nullptr;
};

class ParallelVVtxHitTest : public ParallelTask {
 public:
  void Run(int first, int count, int threadIndex) override;

  const int32_t* screen = nullptr;
  POINT point{};
  int tolerance = 4;
  int32_t* results = nullptr;
};

// Into the viewport's renderer, cleared and later presented by the caller.
void DrawViewportMeshSoftware(QilI* scene, int mesh, int frame, Map3DVpt* map, FragRenderer* renderer);
// With GDI pens.
void DrawViewportMeshGDI(QilI* scene, int mesh, int frame, HDC dc, Map3DVpt* map);
// Into the viewport's current OpenGL context in client pixels; point sizes
// are multiplied by `backingScale`.
void DrawViewportMeshGL(Viewport* view, int mesh, int frame, float backingScale = 1);
// Nonzero when the client point hits the mesh's wires, or its vertices
// alone when it shows them.
int HitTestViewportMesh(QilI* scene, int mesh, int frame, POINT point, Map3DVpt* map);

// The double twin of MeshTransformBatch: 64 double positions, 4 lanes at a
// time when the processor has AVX; the same operations in the same order.
void VptTransformBatchD(const double m[12], const double* px, const double* py, const double* pz,
                        double* x, double* y, double* z);
void VptTransformBatchDPlain(const double m[12], const double* px, const double* py,
                             const double* pz, double* x, double* y, double* z);
void VptTransformBatchDAVX(const double m[12], const double* px, const double* py,
                           const double* pz, double* x, double* y, double* z);
