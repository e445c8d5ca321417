// Projected texture box stand-in: see the header.
#include "persp/perprojuv_standin.h"

#include <algorithm>

#include "persp/permeshcache_standin.h"

bool ProjectedUVBox(QilI* scene, int mesh, int frame, const float P[16], double uv[4]) {
  PerspMeshEntry e;
  if (!e.Load(scene, mesh, frame)) return false;
  bool any = false;
  // Starts inside out so that the first vertex sets all four sides. Callers must check the result,
  // since the box keeps these values when no vertex counts.
  uv[0] = uv[1] = 1e30, uv[2] = uv[3] = -1e30;
  for (int i = 0; i < e.VertexCount(); ++i) {
    double p[3];
    e.Vertex(i, p);
    auto plane = [&p](const float* k) { return k[0] * p[0] + k[1] * p[1] + k[2] * p[2] + k[3]; };
    const double q = plane(P + 8);
    // Q is the divisor below; zero or negative means the vertex isn't in front.
    if (!(q > 0)) continue;
    const double u = plane(P) / q, v = plane(P + 4) / q;
    uv[0] = std::min(uv[0], u), uv[1] = std::min(uv[1], v), uv[2] = std::max(uv[2], u), uv[3] = std::max(uv[3], v);
    any = true;
  }
  return any;
}
