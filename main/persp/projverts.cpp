// The plain projection kernel, the shared block loader and the pool split.
#include "persp/projverts.h"

#include <algorithm>
#include <cmath>

#include "camview/meshvtx.h"
#include "core/cpufeatures.h"

// Both precisions are kept: the double matrix serves the double path and the box test, the float
// one the batch transform.
void SetProjectTransform(ProjectParams* p, const Transform& localToCamera) {
  for (int i = 0; i < 12; i++) p->xformD[i] = localToCamera.m[i], p->xformF[i] = float(localToCamera.m[i]);
}

void SetProjectPixels(ProjectParams* p, int width, int height, double zoom, const double offset[2]) {
  const double hw = zoom * width / 2, hh = zoom * height / 2;
  p->kx = float(hw), p->ky = float(hh);
  // The half pixel puts pixel centres on whole numbers: 800 wide with zoom 1 and no offset, -1
  // maps to -0.5 and 1 to 799.5.
  p->ox = float(width / 2.0 - 0.5 - offset[0] * hw);
  p->oy = float(height / 2.0 - 0.5 + offset[1] * hh);
}

void LoadCameraBlock(const ProjectParams* p, int first, int n, float* x, float* y, float* z) {
  const double* md = p->xformD;
  // Transforms in double and narrows only the result, so large coordinates that nearly cancel keep
  // their small difference.
  if (p->verticesD && p->doubleWork) {
    for (int i = 0; i < 64; i++) {
      if (i >= n) {
        x[i] = y[i] = z[i] = 0;
        continue;
      }
      const double* q = p->verticesD + 3 * size_t(first + i);
      x[i] = float(q[0] * md[0] + q[1] * md[3] + q[2] * md[6] + md[9]);
      y[i] = float(q[0] * md[1] + q[1] * md[4] + q[2] * md[7] + md[10]);
      z[i] = float(q[0] * md[2] + q[1] * md[5] + q[2] * md[8] + md[11]);
    }
    return;
  }
  alignas(32) float a[64], b[64], c[64];
  for (int i = 0; i < 64; i++) {
    // Lanes past n repeat the last vertex so nothing is read beyond the array; n must be at least
    // 1. Their results are zeroed below.
    const size_t v = 3 * size_t(first + std::min(i, n - 1));
    if (p->verticesD)
      a[i] = float(p->verticesD[v]), b[i] = float(p->verticesD[v + 1]), c[i] = float(p->verticesD[v + 2]);
    else
      a[i] = p->verticesF[v], b[i] = p->verticesF[v + 1], c[i] = p->verticesF[v + 2];
  }
  MeshTransformBatch(p->xformF, a, b, c, x, y, z);
  for (int i = n; i < 64; i++) x[i] = y[i] = z[i] = 0;
}

void ProjectVerticesPlain(const ProjectParams* p, int first, int count) {
  alignas(64) float x[64], y[64], z[64];
  const int end = first + count;
  // first must be a multiple of 8, because visibility is stored a whole byte at a time. Ranges
  // given to different workers must not share such a byte.
  for (int b = first; b < end; b += 64) {
    const int n = std::min(64, end - b);
    LoadCameraBlock(p, b, n, x, y, z);
    // Rounds up to whole groups, 10 to 16, so the output arrays need room past the last vertex.
    const int lanes = (n + 7) & ~7;
    for (int g = 0; g < lanes; g += 8) {
      uint8_t bits = 0;
      for (int k = 0; k < 8; k++) {
        const int i = g + k;
        const float X = x[i] * p->sx, Y = y[i] * p->sy, d = z[i] * p->sz;
        // Avoids dividing by zero; such a vertex stays hidden while nearLimit is not negative.
        const float r = d == 0 ? 1.0f : 1.0f / d;
        const float px = p->ox + p->kx * X * r, py = p->oy + p->ky * Y * r;
        // A NaN fails these comparisons and so counts as hidden.
        const bool visible = d > p->nearLimit && std::fabs(px) <= kProjectPixelLimit &&
                             py >= -kProjectPixelLimit && py <= kProjectPixelLimit;
        bits |= uint8_t(visible) << k;
        float* s = p->screen + 3 * size_t(b + i);
        s[0] = px, s[1] = py, s[2] = d;
        float* c = p->camera + 4 * size_t(b + i);
        c[0] = x[i], c[1] = y[i], c[2] = z[i], c[3] = 0;
      }
      p->visible[(b + g) / 8] = bits;
    }
  }
}

void ProjectVertices(const ProjectParams* p, int first, int count) {
  // Chosen at run time, so both kernels must fill the same arrays in the same layout.
  if (ProcessorFeatures() & PF_AVX) return ProjectVerticesAVX(p, first, count);
  ProjectVerticesPlain(p, first, count);
}

void RunProjection(ParallelPool* pool, ParallelTask* task, int count) {
  const int threads = pool ? pool->threads : 0;
  ParallelPool::Run(threads > 0 ? pool : nullptr, task, 0, count, MeshVertexQuantum(count, threads));
}
