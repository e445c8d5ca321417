// What of a mesh the brush and lasso modes of the perspective view can see:
// per vertex its pixel position and depth, its camera-space position and
// whether it is in front of the eye and on screen; per face whether it faces
// the viewer; and a software depth image of every face added since the
// record's first build, so that several meshes can occlude one another.
//
// Calling pattern: Build with projectOnly 0 for each occluding mesh, then
// Build for the mesh worked on; read the arrays (which describe that last
// mesh) and the depth image; Release at the end of the operation. The depth
// image keeps the size of the first build: one record never spans a change
// of the view's size or camera. Main thread; the work runs on the pool.
#pragma once

#include <cstdint>
#include <vector>

#include "core/parallel.h"
#include "scene/types/datatypes.h"

class Perspect;
class QilI;
class FragRenderer;

struct MeshVisibility {
  explicit MeshVisibility(Perspect* view) : view(view) {}
  ~MeshVisibility() { Release(this); }
  MeshVisibility(const MeshVisibility&) = delete;
  MeshVisibility& operator=(const MeshVisibility&) = delete;

  // (Re)computes the arrays for the mesh at the frame and, unless
  // projectOnly, marks its front faces and adds its faces to the depth
  // image. A mesh row that does not exist leaves empty arrays.
  static void Build(MeshVisibility* vis, int mesh, int frame, int projectOnly);
  // Destroys the renderer and frees the arrays; the record stays usable.
  static void Release(MeshVisibility* vis);

  bool VertexVisible(int i) const { return i >= 0 && i < vertexCount && (vertexBits[i >> 3] >> (i & 7) & 1); }
  bool FaceFront(int f) const { return f >= 0 && f < faceCount && (faceBits[f >> 3] >> (f & 7) & 1); }
  // Whether vertex i passes the depth test: visible, its nearest pixel in
  // the image, and nothing nearer there than 0.99999 of its depth.
  bool VertexUnoccluded(int i) const;
  // The same test with the depth allowed slack[i] nearer (see
  // OwnSurfaceSlack).
  bool VertexSeen(int i, const float* slack) const;
  // The depth image (FragRenderer's far depth where nothing was drawn).
  const float* Depth() const;
  int DepthStride() const;

  Perspect* view;
  int width = 0, height = 0;
  FragRenderer* renderer = nullptr;
  // Of the last build; vertex arrays sized for the count rounded up to 64.
  int mesh = -1;
  int vertexCount = 0, faceCount = 0;
  float* screen = nullptr;     // pixel x, pixel y, depth per vertex
  float* camera = nullptr;     // camera x, y, z (and one spare) per vertex
  uint8_t* vertexBits = nullptr;
  uint8_t* faceBits = nullptr;
  // The mesh's faces as read at the build; a face with an index outside
  // the vertices has all three indices -1 and is never front or drawn.
  std::vector<Face> faces;
  int culls = 0;  // the mesh hides its back faces (backFace 0)
};

// Face bits: front-facing with all three vertices visible. Ranges start at
// a multiple of 8 faces so that no two workers share a byte.
class ParallelPEMVFace : public ParallelTask {
 public:
  explicit ParallelPEMVFace(MeshVisibility* vis, int invert) : vis(vis), invert(invert) {}
  void Run(int first, int count, int threadIndex) override;
  MeshVisibility* vis;
  int invert;
};

// Adds the drawable faces (front faces of a culling mesh, every face with
// three visible vertices otherwise) to the depth image as depth-only
// triangles, into the worker's own span lists.
class ParallelPEMVFragl : public ParallelTask {
 public:
  explicit ParallelPEMVFragl(MeshVisibility* vis) : vis(vis) {}
  void Run(int first, int count, int threadIndex) override;
  MeshVisibility* vis;
};

// The occluders of a surface selection: every other shown plane mesh
// (type 2) without a vertex-cache file and not deformed by GeoH bones,
// each built into the record with occlusion on.
void BuildPlaneOccluders(QilI* scene, MeshVisibility* vis, int except, int frame);

// Per vertex of the last build, how much nearer than the vertex its own
// surface may appear at the vertex's pixel: rasterising moves each corner
// to its nearest pixel centre and, on a mesh denser than the pixels,
// several vertices share a pixel, so on a sloped surface the depth within a
// pixel varies far beyond the 0.99999 tolerance. The slack is two pixels of
// the steepest depth slope of the vertex's faces, at most four times a
// face's depth range (a face seen edge-on gives its range). A covering
// surface is nearer than that, except within a pixel or two of a
// silhouette.
void OwnSurfaceSlack(const MeshVisibility& vis, std::vector<float>* slack);
