// The batch kernels of the perspective vertex task and the per-lane rules
// their vector and plain twins share. Both twins run the same operations in
// the same order, so they agree bit for bit.
#pragma once

#include <cmath>
#include <cstdint>

#include "camview/meshvtx.h"

constexpr int kMeshBatch = 64;

struct CMeshBatchParams {
  float k = 0;
  float xscale = 1, yscale = 1, xoffset = 0, yoffset = 0;
  float xfac = 1, yfac = -1, zfac = -1;
  float nearDist = 0;
  float anamorphic = 0;
};

// Camera-space (x, y, z) of 64 float positions: ((p.x m0 + p.y m3) + p.z m6) + m9
// and alike for y and z. All arrays hold 64 floats and are 32-byte aligned.
void MeshTransformBatchPlain(const float m[12], const float* px, const float* py, const float* pz,
                             float* x, float* y, float* z);
void MeshTransformBatchAVX(const float m[12], const float* px, const float* py, const float* pz,
                           float* x, float* y, float* z);
// Projects 64 camera-space positions in place: x and y become view pixels,
// z the depth in front of the camera (z x z factor). Returns the visibility
// bit of each lane.
uint64_t CMeshProjectBatchPlain(const CMeshBatchParams& p, float* x, float* y, float* z);
uint64_t CMeshProjectBatchAVX(const CMeshBatchParams& p, float* x, float* y, float* z);

// The kernels the processor can run (AVX when it has it); MeshTransformBatch
// is in meshvtx.h.
uint64_t CMeshProjectBatch(const CMeshBatchParams& p, float* x, float* y, float* z);

// Steps shared by the perspective lanes. Division by 1 where the depth is
// exactly 0, so nothing divides by zero.
inline float MeshSafeDivisor(float d) { return d == 0.0f ? 1.0f : d; }
// The quadratic model folds back below this factor.
constexpr float kMeshFoldLimit = 0.6666667f;
constexpr float kMeshPixelLimit = 30000.0f;

// Nearest int32, ties to even; NaN and values outside the range give
// INT32_MIN (what the vector conversion gives).
inline int32_t MeshRoundPixel(float v) {
  if (!(v >= -2147483648.0f && v < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(std::nearbyint(v));
}
