// The perspective view's vertex projection: local positions to camera space,
// then to the view's pixel grid with a depth and a visibility bit. Blocks of
// 64 vertices, eight lanes at a time; an AVX kernel (projverts_avx.cpp) and
// a plain twin give identical results. Shared by the pick hit tests and the
// brush modes' mesh visibility.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/parallel.h"
#include "core/transform.h"

// Vertices within this many pixels of the view are visible.
constexpr float kProjectPixelLimit = 30000;

struct ProjectParams {
  const float* verticesF = nullptr;   // 3 per vertex, or
  const double* verticesD = nullptr;  // 3 per vertex
  int vertexCount = 0;
  int doubleWork = 0;     // double input transformed in double precision (city-sized models)
  double xformD[12] = {}; // local to camera (the camera looks along -z)
  float xformF[12] = {};
  float sx = 1, sy = 1, sz = -1;  // the projection's diagonal
  float nearLimit = 0;
  float kx = 0, ky = 0, ox = 0, oy = 0;  // pixel mapping
  float* screen = nullptr;    // out: pixel x, pixel y, depth per vertex
  float* camera = nullptr;    // out: 4 floats per vertex, camera x, y, z first
  uint8_t* visible = nullptr; // out: bit i % 8 of byte i / 8
};

// Sets both copies of the transform.
void SetProjectTransform(ProjectParams* p, const Transform& localToCamera);
// The pixel mapping of a view of `width` x `height` points at a 2-D zoom and offset.
void SetProjectPixels(ProjectParams* p, int width, int height, double zoom, const double offset[2]);

// Projects vertices first .. first + count - 1; `first` is a multiple of 64.
// The output arrays hold the vertex count rounded up to 64.
void ProjectVertices(const ProjectParams* p, int first, int count);
// The two kernels: ProjectVertices picks the AVX one when the processor has it.
void ProjectVerticesPlain(const ProjectParams* p, int first, int count);
void ProjectVerticesAVX(const ProjectParams* p, int first, int count);

// One block's camera positions in structure-of-arrays form (64 each, 32-byte
// aligned; zeros past the block's `n` vertices); shared by both kernels.
void LoadCameraBlock(const ProjectParams* p, int first, int n, float* x, float* y, float* z);

// The projection over the pool.
class ParallelPVPrepVertex : public ParallelTask {
 public:
  explicit ParallelPVPrepVertex(const ProjectParams& params) : params(params) {}
  void Run(int first, int count, int threadIndex) override { ProjectVertices(&params, first, count); }
  ProjectParams params;
};
// The same projection for the brush modes' mesh visibility.
class ParallelPEMVVertex : public ParallelTask {
 public:
  explicit ParallelPEMVVertex(const ProjectParams& params) : params(params) {}
  void Run(int first, int count, int threadIndex) override { ProjectVertices(&params, first, count); }
  ProjectParams params;
};

// Runs a projection task over its vertices: quanta of count / (4N), at
// least 1024, rounded up to 64 so that no two workers share a bit byte.
void RunProjection(ParallelPool* pool, ParallelTask* task, int count);
