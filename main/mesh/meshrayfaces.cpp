#include "mesh/meshrayfaces.h"

#include <cstdint>

#include "core/cpufeatures.h"

namespace {

template <typename T>
void Scan(const MeshFaceRay& r, const T* v, int first, int count, int* bestFace, double* bestT) {
  const double ox = r.origin[0], oy = r.origin[1], oz = r.origin[2];
  const double dx = r.direction[0], dy = r.direction[1], dz = r.direction[2];
  int found = -1;
  double nearest = *bestT;
  for (int i = first; i < first + count; ++i) {
    const Face& f = r.faces[i];
    if (f.v[0] < 0 || f.v[0] >= r.vertexCount || f.v[1] < 0 || f.v[1] >= r.vertexCount || f.v[2] < 0 ||
        f.v[2] >= r.vertexCount)
      continue;
    const T* a = v + 3 * int64_t{f.v[0]};
    const T* b = v + 3 * int64_t{f.v[1]};
    const T* c = v + 3 * int64_t{f.v[2]};
    const double p0x = a[0], p0y = a[1], p0z = a[2];
    const double p1x = b[0], p1y = b[1], p1z = b[2];
    const double p2x = c[0], p2y = c[1], p2z = c[2];
    // The plane's normal need not be of unit length for t or for the sides
    // of the edges.
    const double e1x = p1x - p0x, e1y = p1y - p0y, e1z = p1z - p0z;
    const double e2x = p2x - p0x, e2y = p2y - p0y, e2z = p2z - p0z;
    const double nx = e1y * e2z - e1z * e2y, ny = e1z * e2x - e1x * e2z, nz = e1x * e2y - e1y * e2x;
    const double nd = nx * dx + ny * dy + nz * dz;
    if (nd == 0) continue;
    const double t = ((p0x - ox) * nx + (p0y - oy) * ny + (p0z - oz) * nz) / nd;
    if (!(t >= 0) || !(t < nearest)) continue;
    const double hx = ox + t * dx, hy = oy + t * dy, hz = oz + t * dz;
    // Strictly inside all three edges: (n x edge) . (hit - start) > 0, the
    // in-plane normal of each edge pointing at the third vertex, which for
    // n = (P1 - P0) x (P2 - P0) it always does, whichever way the face is
    // wound. A point on a shared edge belongs to neither face.
    const auto inside = [&](double sx, double sy, double sz, double ex, double ey, double ez) {
      const double cx = ny * ez - nz * ey, cy = nz * ex - nx * ez, cz = nx * ey - ny * ex;
      return cx * (hx - sx) + cy * (hy - sy) + cz * (hz - sz) > 0;
    };
    if (!inside(p0x, p0y, p0z, e1x, e1y, e1z)) continue;
    if (!inside(p1x, p1y, p1z, p2x - p1x, p2y - p1y, p2z - p1z)) continue;
    if (!inside(p2x, p2y, p2z, p0x - p2x, p0y - p2y, p0z - p2z)) continue;
    found = i;
    nearest = t;
  }
  if (found < 0) return;
  *bestFace = found;
  *bestT = nearest;
}

}  // namespace

void NearestFaceHitPlain(const MeshFaceRay& ray, int first, int count, int* face, double* t) {
  if (ray.verticesD) Scan(ray, ray.verticesD, first, count, face, t);
  else Scan(ray, ray.verticesF, first, count, face, t);
}

void NearestFaceHit(const MeshFaceRay& ray, int first, int count, int* face, double* t) {
  if (ProcessorFeatures() & PF_AVX2) NearestFaceHitAVX2(ray, first, count, face, t);
  else NearestFaceHitPlain(ray, first, count, face, t);
}
