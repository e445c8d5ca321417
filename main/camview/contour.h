// Contour lines of a mesh ("Cartoon wireframe"): of its shown edges only
// those where it turns from facing the camera to facing away, its open
// borders and its sharp creases, worked out per unique position so that
// split vertices leave no seams. Built in camera coordinates for any
// world-to-camera transform; drawn and hit-tested here for the camera view.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "core/parallel.h"
#include "core/transform.h"
#include "core/base/win32.h"
#include "scene/types/datatypes.h"

class CamView;
class Map3DCamView;
class QilI;

// The mesh's unique-position numbering and shown edges between unique
// numbers. Edges: {a < b, face0, face1}; face1 -1 for a border, both -1
// for an edge of three or more faces.
struct ContourEdge {
  int32_t a, b, face0, face1;
};
struct ContourTopology {
  int vertexCount = 0;
  const int32_t* unique = nullptr;          // per vertex
  const int32_t* representative = nullptr;  // per unique number, -1 none
  int uniqueCount = 0;
  const ContourEdge* edges = nullptr;
  int edgeCount = 0;
};
// The mesh subsystem provides the topology through a hook installed at
// start-up; without one (or for a mesh it cannot number) nothing is built.
using ContourTopologyHook = bool (*)(QilI* scene, int mesh, ContourTopology* out);
void InstallContourTopology(ContourTopologyHook hook);

// Per face: unit normal times the sign, and the facing value (<= 0: the
// front turned to the camera).
struct ContourFace {
  float n[3];
  float facing;
};

class ToonVertexDataTask : public ParallelTask {
 public:
  void Run(int first, int count, int threadIndex) override;
  const double* dverts = nullptr;
  const float* fverts = nullptr;
  double xform[12] = {};
  const int32_t* representative = nullptr;
  float* points = nullptr;
  uint8_t* inFront = nullptr;
};

class ToonFaceDataTask : public ParallelTask {
 public:
  void Run(int first, int count, int threadIndex) override;
  const float* points = nullptr;
  const Face* faces = nullptr;
  double sign = 1;
  const int32_t* unique = nullptr;
  ContourFace* out = nullptr;
};

class ToonSegDataTask : public ParallelTask {
 public:
  explicit ToonSegDataTask(int workers);
  void Run(int first, int count, int threadIndex) override;
  void Flush();  // the workers' remaining segments, worker by worker

  const ContourEdge* edges = nullptr;
  const uint8_t* inFront = nullptr;
  int32_t backFaces = 0;
  const ContourFace* faces = nullptr;
  std::vector<int32_t>* segments = nullptr;

 private:
  static constexpr int kBuffer = 2048;
  void Append(const int32_t* values, int count);
  std::vector<std::vector<int32_t>> buffers_;
  std::recursive_mutex mutex_;
};

// Points: three floats per unique number (camera coordinates); segments:
// pairs of unique numbers. Both are replaced. False when the mesh has no
// numbering to work on (nothing built).
bool BuildContourSegments(QilI* scene, const Transform& worldToCamera, int mesh, int frame,
                          std::vector<float>* points, std::vector<int32_t>* segments);
// Camera view: a mesh that shows its vertices, or that has no numbering to
// build contours on, is drawn and hit as a plain wireframe instead.
void DrawContourGDI(QilI* scene, int mesh, int frame, HDC dc, Map3DCamView* map);
int HitTestContour(QilI* scene, int mesh, int frame, POINT point, Map3DCamView* map);
// The OpenGL camera view's form, in its current context in client pixels;
// line widths scaled by the view's backing scale.
void DrawContourGL(CamView* view, int mesh, int frame);
