// Texels of one span of a facet projected into the frame, a run at a time:
// the facet's point behind each texel, its frame position and whether the
// camera sees it. The texture extraction's inner loop spends most of its
// time in these divisions; the AVX form takes four texels together through
// the same operations as the plain form, so the two agree bit for bit.
#pragma once

#include <cstdint>

struct MTGVertex;

// What stays fixed along one texture row of one facet of a pinhole camera.
struct MTGSpanSetup {
  // Sets everything from the facet's corners, the row and the camera.
  void Set(const MTGVertex& v0, const MTGVertex& v1, const MTGVertex& v2, int row, double focal,
           double aspect, double anamorphic, int imageWidth, int imageHeight);

  float texX0;        // corner 0's texel column
  double e1ty, e2ty;  // texel row steps of edges 1 and 2 (v1 - v0, v2 - v0)
  double r1, r2;      // the row's parts of the two barycentric numerators
  double det;         // twice the facet's signed texel area; not 0
  double p0[3], e1[3], e2[3];  // corner 0 and the two edges in camera space
  double focal, vScale, anamorphic, width, height;
};

// A run of texels of one span, one array per quantity.
constexpr int kMTGRun = 64;
struct MTGTexelRun {
  double x[kMTGRun], y[kMTGRun], z[kMTGRun];  // the camera-space point
  double u[kMTGRun], v[kMTGRun];              // its projection
  double px[kMTGRun], py[kMTGRun];            // frame position, pixel centres at integers
  // 1 when the point lies off the camera centre, in front of it and
  // projects to finite u, v; else 0 and the rest of that texel means nothing.
  uint8_t seen[kMTGRun];
};

// Texels x0 .. x0 + n - 1 (n <= kMTGRun) of the span into out.
void ProjectTexelRun(const MTGSpanSetup& s, int x0, int n, MTGTexelRun* out);

namespace plain {
void ProjectTexelRun(const MTGSpanSetup& s, int x0, int n, MTGTexelRun* out);
}  // namespace plain

// Texel i of a run at column x: the operations both forms run for each.
inline void ProjectTexel(const MTGSpanSetup& s, int x, int i, MTGTexelRun* r) {
  const double dx = double(float(x) - s.texX0);
  const double b1 = (dx * s.e2ty - s.r1) / s.det, b2 = (s.r2 - dx * s.e1ty) / s.det;
  const double px = s.p0[0] + b1 * s.e1[0] + b2 * s.e2[0];
  const double py = s.p0[1] + b1 * s.e1[1] + b2 * s.e2[1];
  const double pz = s.p0[2] + b1 * s.e1[2] + b2 * s.e2[2];
  r->x[i] = px, r->y[i] = py, r->z[i] = pz;
  const double dist2 = px * px + py * py + pz * pz;
  const double w = -pz, wa = w + s.anamorphic;
  const double u = s.focal * px / w, v = s.vScale * py / wa;
  r->u[i] = u, r->v[i] = v;
  r->px[i] = (1 + u) * 0.5 * s.width - 0.5;
  r->py[i] = (1 + v) * 0.5 * s.height - 0.5;
  // Finite exactly when u - u is 0 (NaN for infinities and NaN).
  r->seen[i] = dist2 > 0 && w > 0 && wa > 0 && u - u == 0 && v - v == 0;
}
