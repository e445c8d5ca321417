// Projection of a mesh's vertex array into view pixels on the CPU, through
// the same camera model and lens as the solver, so that meshes line up with
// the distorted image. One parallel task per camera model:
//
//   ParallelCMeshVertex   perspective, at most a quadratic radial term (8-wide
//                         vector arithmetic over 64-vertex batches)
//   ParallelSLMeshVertex  perspective with any other lens (the lens engine's
//                         distortion per vertex)
//   ParallelVRMeshVertex  360-VR shots: equirectangular image coordinates
//
// Inputs: vertex positions as double or float triples (exactly one is
// given); the camera-space transform (12 doubles, Transform layout: x, y, z
// axis rows then translation; camera space looks along -z); the view mapping
// x_view = offset + scale * x_norm. Outputs, each 64-byte aligned and sized
// for the vertex count rounded up to 64 (MeshVertexCapacity): the projected
// vertices in the output mode, the visibility bits (bit i of byte i / 8), and
// camera-space positions (4 floats per vertex, the fourth meaningless).
//
// Workers write only their own vertices' entries; quanta are multiples of 64
// vertices and the perspective tasks write whole bytes of visibility bits, so
// no two workers share a byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "camview/map3d.h"  // Map3DLensEngine
#include "core/parallel.h"
#include "core/transform.h"

enum MeshVertexOutput : int32_t {
  kMeshVtxInt = 0,    // two int32: x, y rounded to nearest, ties to even
  kMeshVtxFloat = 1,  // two floats: x, y
  kMeshVtxDepth = 2,  // three floats: x, y, depth
};

// The diagonal of the perspective projection: x factor 1 / tan(fov / 2),
// y factor -aspect / tan(fov / 2), z factor -1 (fov horizontal).
struct MeshProjRecord {
  double x = 1, y = -1, z = -1;
};
MeshProjRecord MakeMeshProjRecord(double fovRad, double aspect);

// Vertex count rounded up to a whole batch of 64.
inline int MeshVertexCapacity(int count) { return (count + 63) & ~63; }
// Bytes of one projected vertex in a mode.
inline int MeshVertexStride(int mode) { return mode == kMeshVtxDepth ? 12 : 8; }
// Quantum of a vertex run: count / (4 workers), 1024 when that is 1024 or
// less, else rounded up to a multiple of 64.
int MeshVertexQuantum(int count, int workers);
// Quantum of a per-face run: max(1024, count / (div workers)) rounded up to
// a multiple of 64, so that a worker's faces cover whole bytes of a per-face
// bit array.
int MeshFaceQuantum(int count, int workers, int div);

// 64-byte aligned zeroed block of at least `bytes`; free with MeshFree.
void* MeshAlloc(size_t bytes);
void MeshFree(void* block);

// Whether the lens needs the lens engine (anything but a plain quadratic
// term about the centre of a standard lens).
bool MeshLensNeedsEngine(const LensParams& lens);

class ParallelCMeshVertex : public ParallelTask {
 public:
  ParallelCMeshVertex(const double* dverts, const float* fverts, const float scale[2],
                      const float offset[2], const Transform& camXform, double k, double aspect,
                      double nearClip, double anamorphic, const MeshProjRecord& proj,
                      uint8_t* visBits, float* camSpace, void* projected, int mode);
  void Run(int first, int count, int threadIndex) override;

  const double* dverts;
  const float* fverts;
  float k;
  float aspect;
  float xscale, yscale, xoffset, yoffset;  // xscale already divided by the aspect
  double xformD[12];
  float xformF[12];
  float xfac, yfac, zfac;
  float nearDist;  // |z factor| x the near clip
  float anamorphic;
  uint8_t* visBits;
  float* camSpace;
  void* projected;
  int mode;
  int cityModels;  // double vertices are transformed in double precision

 private:
  void LoadBatch(int first, int n, float* x, float* y, float* z) const;
};

class ParallelSLMeshVertex : public ParallelTask {
 public:
  ParallelSLMeshVertex(const double* dverts, const float* fverts, const Map3DLensEngine* lens,
                       const float scale[2], const float offset[2], double focal, double aspect,
                       double nearClip, double anamorphic, const Transform& camXform,
                       const MeshProjRecord& proj, uint8_t* visBits, float* camSpace,
                       void* projected, int mode);
  void Run(int first, int count, int threadIndex) override;

  const double* dverts;
  const float* fverts;
  const Map3DLensEngine* lens;  // null: the identity
  double focal;                 // 1 / tan(fov / 2)
  float aspect;
  float xscale, yscale, xoffset, yoffset;
  double xformD[12];
  float xformF[12];
  float xfac, yfac, zfac;
  float nearDist;
  float anamorphic;
  uint8_t* visBits;
  float* camSpace;
  void* projected;
  int mode;
  int cityModels;
};

// Filled field by field; run with MeshVertexQuantum.
class ParallelVRMeshVertex : public ParallelTask {
 public:
  void Run(int first, int count, int threadIndex) override;

  const double* dverts = nullptr;
  const float* fverts = nullptr;
  float xscale = 1, yscale = 1, xoffset = 0, yoffset = 0;
  double xformD[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  int32_t width = 0, height = 0;  // of the shot's images
  uint8_t* visBits = nullptr;
  float* camSpace = nullptr;
  void* projected = nullptr;
  int mode = kMeshVtxDepth;
};

// Transforms of 64 float positions: ((p.x m0 + p.y m3) + p.z m6) + m9 and
// alike for y and z, 8 lanes at a time when the processor has AVX. All
// arrays hold 64 floats and are 32-byte aligned.
void MeshTransformBatch(const float m[12], const float* px, const float* py, const float* pz,
                        float* x, float* y, float* z);

// Run a task over [0, count): directly on the caller without pool threads,
// else on the pool with MeshVertexQuantum.
void RunCMeshVertexTask(ParallelTask* task, int count);
void RunSLMeshVertexTask(ParallelTask* task, int count);
// The same for any per-vertex task (the 360-VR one among them).
void RunMeshVertexTask(ParallelTask* task, int count);
// A per-face task over [0, count) with MeshFaceQuantum(count, workers, div).
void RunMeshFaceTask(ParallelTask* task, int count, int div);
// Worker count of the pool (1 without one).
int MeshWorkerCount();
