// The plain batch kernels, and the choice between them and the AVX twins.
#include "camview/meshvtx_pvt.h"

#include "core/cpufeatures.h"

// m is laid out for row vectors: m[0] to m[8] hold the three rows, m[9] to m[11] the translation.
// The brackets fix the order of the float additions; regrouping them can change the last bit and
// break the match with the AVX twin.
void MeshTransformBatchPlain(const float m[12], const float* px, const float* py, const float* pz,
                             float* x, float* y, float* z) {
  for (int i = 0; i < kMeshBatch; ++i) {
    float a = px[i], b = py[i], c = pz[i];
    x[i] = ((a * m[0] + b * m[3]) + c * m[6]) + m[9];
    y[i] = ((a * m[1] + b * m[4]) + c * m[7]) + m[10];
    z[i] = ((a * m[2] + b * m[5]) + c * m[8]) + m[11];
  }
}

uint64_t CMeshProjectBatchPlain(const CMeshBatchParams& p, float* x, float* y, float* z) {
  uint64_t bits = 0;
  for (int i = 0; i < kMeshBatch; ++i) {
    float xs = x[i] * p.xfac, ys = y[i] * p.yfac, zs = z[i] * p.zfac;
    bool vis = zs > p.nearDist;
    float inv = 1.0f / MeshSafeDivisor(zs);
    float xn = xs * inv, yn;
    if (p.anamorphic == 0.0f) {
      yn = ys * inv;
    } else {
      float za = zs + p.anamorphic;
      vis = vis && za > p.nearDist;
      yn = ys / MeshSafeDivisor(za);
    }
    if (p.k != 0.0f) {
      float f = 1.0f + p.k * (xn * xn + yn * yn);
      xn = xn * f;
      yn = yn * f;
      // A negative k shrinks the factor with the radius: k = -0.1 at xn = 2, yn = 0 gives f = 0.6,
      // which is under the limit, so the lane is hidden.
      if (p.k < 0.0f) vis = vis && f >= kMeshFoldLimit;
    }
    float vx = p.xoffset + p.xscale * xn, vy = p.yoffset + p.yscale * yn;
    // A NaN fails these comparisons and hides the lane, but x, y and z are still written for it,
    // so callers must go by the bits.
    vis = vis && std::fabs(vx) <= kMeshPixelLimit && vy >= -kMeshPixelLimit && vy <= kMeshPixelLimit;
    x[i] = vx;
    y[i] = vy;
    z[i] = zs;
    if (vis) bits |= uint64_t{1} << i;
  }
  return bits;
}

void MeshTransformBatch(const float m[12], const float* px, const float* py, const float* pz,
                        float* x, float* y, float* z) {
  if (ProcessorFeatures() & PF_AVX) return MeshTransformBatchAVX(m, px, py, pz, x, y, z);
  MeshTransformBatchPlain(m, px, py, pz, x, y, z);
}

uint64_t CMeshProjectBatch(const CMeshBatchParams& p, float* x, float* y, float* z) {
  if (ProcessorFeatures() & PF_AVX) return CMeshProjectBatchAVX(p, x, y, z);
  return CMeshProjectBatchPlain(p, x, y, z);
}
