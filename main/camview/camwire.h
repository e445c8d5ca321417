// Meshes as wireframes over the shot in the camera view: the shown edges of
// the drawn faces and, when the mesh shows its vertices, a dot at each
// visible vertex. One front half (the camera view's vertex stage and, when
// back faces are hidden, ParallelCFaceCheck) feeds three output forms: a
// fragment renderer, a device context and OpenGL. The hit test of the
// camera view (camwirehit.h) uses the same front half.
//
// Face selection, shared by every form: with front-face bits a face is
// drawn when its bit is set; without them (back faces shown) when all three
// of its vertices projected validly. Face flag bits 1, 2, 4 show the edges
// A-B, B-C, C-A, drawn in that order.
#pragma once

#include <cstdint>
#include <functional>

#include "camview/solidmesh.h"
#include "core/parallel.h"
#include "core/base/win32.h"
#include "scene/types/datatypes.h"

class CamView;
class FragRenderer;
class Map3D;
class QilI;

// The working arrays of one mesh (screen positions as the form asks,
// visibility bits, camera-space positions, front-face bits when back faces
// are hidden) with the mesh as loaded; freed on destruction.
using MeshProjection = SolidMeshWork;

// Sets bit i of the front-face bits when the three vertices of face i are
// visible and m . n <= 0 (m the centroid, n the face normal, negated when
// inverted): faces turned away, and those whose product is not a number,
// stay unset; edge-on faces are drawn.
class ParallelCFaceCheck : public ParallelTask {
 public:
  void Run(int first, int count, int threadIndex) override;

  const Face* faces = nullptr;
  uint8_t* frontBits = nullptr;
  const uint8_t* visBits = nullptr;
  const float* camSpace = nullptr;  // 4 floats per vertex
  int32_t invert = 0;
};

// Flat lines of the shown edges of the drawn faces, FRAG_NO_DEPTH.
class ParallelCWFragl : public ParallelTask {
 public:
  void Run(int first, int count, int threadIndex) override;

  FragRenderer* renderer = nullptr;
  const Face* faces = nullptr;
  const uint8_t* frontBits = nullptr;
  const int32_t* screen = nullptr;  // x, y per vertex
  const uint8_t* visBits = nullptr;
  uint32_t colour = 0;
  int32_t widest = 0;  // faces wider than this in x are left out; 0 no limit
};

// Flat dots at the visible vertices, FRAG_NO_DEPTH.
class ParallelCWVtxFragl : public ParallelTask {
 public:
  void Run(int first, int count, int threadIndex) override;

  FragRenderer* renderer = nullptr;
  const uint32_t* vertexColours = nullptr;  // as stored, or null: `colour`
  const int32_t* screen = nullptr;
  const uint8_t* visBits = nullptr;
  uint32_t colour = 0;
  int32_t dotSize = 1;
};

// The front half: loads the mesh (face indices checked once against the
// vertex count), sets `map` up for its world transform, projects the
// vertices in `vertexMode` (kMeshVtxInt or kMeshVtxFloat) and runs the face
// check when back faces are hidden. False when the mesh does not exist.
bool ProjectCamMeshWire(QilI* scene, int mesh, int frame, Map3D* map, int vertexMode,
                        MeshProjection* out);
// The face check over the projected mesh (front bits already allocated).
void RunCamFaceCheck(MeshProjection* work);

// Into a cleared renderer; `alpha` is OR-ed into the line colour. Returns
// with everything rendered (lines first, then dots over them). On a 360-
// degree shot faces wider than 3/4 of the renderer (they wrap around the
// seam) are left out.
void DrawCamMeshWireFrags(QilI* scene, const int* mesh, int frame, Map3D* map,
                          FragRenderer* renderer, uint32_t alpha);
// With pens on the device context; its pen is restored.
void DrawCamMeshWireDC(QilI* scene, const int* mesh, int frame, HDC dc, Map3D* map);
// Into the view's current OpenGL context in view pixels; leaves the vertex
// array disabled and the point size at the view's line scale.
void DrawCamMeshWireGL(CamView* view, const int* mesh, int frame);

// The shown edges of the drawn faces as index pairs in batches: a batch is
// handed on once 4090 or more indices are pending after a face, and the
// rest at the end. Indices are 16-bit when vertexCount <= 65535, else 32-bit.
// Without either bit set every face is drawn.
void ForEachWireBatch(const Face* faces, int faceCount, int vertexCount,
                      const uint8_t* frontBits, const uint8_t* visBits,
                      const std::function<void(const void* indices, int count, bool wide)>& draw);
// Every maximal run of consecutive visible vertices (first, length).
void ForEachVisibleRun(const uint8_t* visBits, int count,
                       const std::function<void(int first, int length)>& run);
// Clips a segment to the square of half-side `limit` about the origin;
// false when nothing is left (the device context's fixed point overflows
// past 2^23).
bool ClipSegmentToSquare(double limit, double* x0, double* y0, double* x1, double* y1);
