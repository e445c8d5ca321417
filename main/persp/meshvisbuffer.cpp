/*
 * Keeps a depth image of the view in plain memory and tells whether a vertex is hidden in it. Each
 * added mesh is projected to client pixels and its triangles are rasterised with the nearest depth
 * kept, so occlusion builds up over calls. The per-vertex and per-face arrays are replaced each
 * time and describe the last mesh added. Occluders therefore go in first and the mesh being
 * queried last, before any vertex is tested.
 */
#include "persp/meshvisbuffer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "persp/perspect.h"
#include "persp/perspsample.h"
#include "scene/datatypes.h"
#include "scene/fields.h"
#include "scene/qili.h"

namespace {

// Bounds the pixel coordinates of usable vertices on both sides, which also keeps the conversions
// to int in the rasteriser within range.
constexpr double kPixelLimit = 30000;

// The nearest integer, ties to even.
long Nearest(double v) { return std::lrint(v); }

}  // namespace

// Infinity marks a pixel nothing has covered: any drawn depth replaces it and any vertex there
// passes the test.
MeshVisBuffer::MeshVisBuffer(Perspect* view) : view(view) {
  width = std::max(view->clientWidth, 0);
  height = std::max(view->clientHeight, 0);
  stride = width;
  depth.assign(static_cast<size_t>(width) * height, std::numeric_limits<float>::infinity());
}

void MeshVisBuffer::AddMesh(int mesh, int frame) {
  QilI* s = view->scene;
  Transform toCamera, proj, world{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}}, local;
  view->ViewProjection(frame, &toCamera, &proj);
  // Without the hook the mesh keeps the identity, so its coordinates are taken as world
  // coordinates.
  if (ThePerspMeshWorldTransform) ThePerspMeshWorldTransform(s, mesh, frame, &world);
  XformMul(&local, &world, &toCamera);
  Vector S{1, 1, 1};
  s->Get(DT_VECTOR, &S, sizeof S, A_MESH, mesh, MeshF::Scale);
  // Camera coordinates to client pixels: the inverse of the view's pixel
  // ray (the lasso plane through the 2-D zoom and pan).
  const double t = std::tan(view->ViewFov(frame) / 2);
  // An empty view still gets a divisor of 1, and a zero zoom doesn't collapse every vertex onto
  // the centre.
  const double w = width > 0 ? width : 1, h = height > 0 ? height : 1;
  const double z = view->zoom2D != 0 ? view->zoom2D : 1;
  const double vScale = t * h / (w * view->aspectScale);
  const int n = s->GetSafeCount(A_MESH, mesh, MeshF::Vertices);
  vertexX.assign(n, 0), vertexY.assign(n, 0), vertexDepth.assign(n, 0), vertexUsable.assign(n, 0);
  std::vector<double> camera(3 * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    Vector v;
    s->Get(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::Vertices, i);
    const double p[3] = {v.x * S.x, v.y * S.y, v.z * S.z};
    double* c = &camera[3 * i];
    XformApplyRot(c, p, &local);
    for (int j = 0; j < 3; ++j) c[j] += local.m[9 + j];
    const double d = -c[2];
    // A vertex level with or behind the eye can't be divided by depth. It stays unusable, yet its
    // camera position is kept for the facing test below.
    if (!(d > 0)) continue;
    const double a = c[0] / d, b = c[1] / d;
    // The final half pixel puts pixel centres on whole numbers: with width 800, zoom 1 and no pan,
    // a = 0 lands at 399.5 and a = t at 799.5. Rows subtract b because they run downwards.
    const double px = ((a / t - view->offset2D[0]) * z + 1) * w / 2 - 0.5;
    const double py = ((view->offset2D[1] - b / vScale) * z + 1) * h / 2 - 0.5;
    vertexX[i] = static_cast<float>(px), vertexY[i] = static_cast<float>(py), vertexDepth[i] = static_cast<float>(d);
    vertexUsable[i] = d > view->nearClip && std::fabs(px) <= kPixelLimit && std::fabs(py) <= kPixelLimit;
  }
  const int nf = s->GetSafeCount(A_MESH, mesh, MeshF::Faces);
  faceFacing.assign(nf, 0);
  for (int f = 0; f < nf; ++f) {
    Face face;
    s->Get(DT_FACE, &face, sizeof face, A_MESH, mesh, MeshF::Faces, f);
    bool ok = true;
    for (int k : face.v) ok = ok && k >= 0 && k < n;
    // A face with a bad index keeps its slot, marked as not facing, so face numbers still match
    // the scene's.
    if (!ok) continue;
    const double* p0 = &camera[3 * face.v[0]];
    const double* p1 = &camera[3 * face.v[1]];
    const double* p2 = &camera[3 * face.v[2]];
    const double e1[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const double e2[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    const double nrm[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    // The eye is the camera's origin.
    faceFacing[f] = -(nrm[0] * p0[0] + nrm[1] * p0[1] + nrm[2] * p0[2]) > 0;
    // Facing is already stored, so such a face is only left out of the image. It is dropped whole,
    // with no clipping at the near plane.
    if (!vertexUsable[face.v[0]] || !vertexUsable[face.v[1]] || !vertexUsable[face.v[2]]) continue;
    // Screen-space triangle, depth interpolated as 1 / depth.
    const double x[3] = {vertexX[face.v[0]], vertexX[face.v[1]], vertexX[face.v[2]]};
    const double y[3] = {vertexY[face.v[0]], vertexY[face.v[1]], vertexY[face.v[2]]};
    // The reciprocal of depth varies linearly across the screen, while depth does not: halfway
    // between depths 1 and 3 the surface is at 1.5, not 2.
    const double inv[3] = {1.0 / vertexDepth[face.v[0]], 1.0 / vertexDepth[face.v[1]], 1.0 / vertexDepth[face.v[2]]};
    // Twice the signed area. Dividing the weights by it makes them positive inside the triangle
    // for either winding.
    const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    if (area == 0) continue;
    // Only whole-number pixel centres inside the bounds are visited: 2.3 to 5.8 gives 3 to 5. A
    // triangle off the image yields an empty range.
    const int x0 = std::max(0, static_cast<int>(std::ceil(std::min({x[0], x[1], x[2]}))));
    const int x1 = std::min(width - 1, static_cast<int>(std::floor(std::max({x[0], x[1], x[2]}))));
    const int y0 = std::max(0, static_cast<int>(std::ceil(std::min({y[0], y[1], y[2]}))));
    const int y1 = std::min(height - 1, static_cast<int>(std::floor(std::max({y[0], y[1], y[2]}))));
    for (int py = y0; py <= y1; ++py)
      for (int px = x0; px <= x1; ++px) {
        const double w0 = ((x[1] - px) * (y[2] - py) - (x[2] - px) * (y[1] - py)) / area;
        const double w1 = ((x[2] - px) * (y[0] - py) - (x[0] - px) * (y[2] - py)) / area;
        const double w2 = 1 - w0 - w1;
        // Weights of exactly 0 are kept, so a pixel on a shared edge is covered by both faces and
        // the minimum settles its depth.
        if (w0 < 0 || w1 < 0 || w2 < 0) continue;
        const float d = static_cast<float>(1 / (w0 * inv[0] + w1 * inv[1] + w2 * inv[2]));
        float& slot = depth[static_cast<size_t>(py) * stride + px];
        slot = std::min(slot, d);
      }
  }
}

bool MeshVisBuffer::VertexSeen(int i) const {
  if (i < 0 || i >= static_cast<int>(vertexUsable.size()) || !vertexUsable[i]) return false;
  const long x = Nearest(vertexX[i]), y = Nearest(vertexY[i]);
  // Cast to unsigned, a negative coordinate becomes huge, so one comparison checks both ends.
  if (static_cast<unsigned long>(x) >= static_cast<unsigned long>(width) ||
      static_cast<unsigned long>(y) >= static_cast<unsigned long>(height))
    return false;
  return depth[static_cast<size_t>(y) * stride + x] >= 0.99999f * vertexDepth[i];
}
