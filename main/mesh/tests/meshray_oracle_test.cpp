// The nearest-facet search against Embree 3's rtcIntersect1: a camera's
// rays at a sphere of 32,768 triangles, on the same float vertices. Every
// ray must agree on hit or miss and on the distance to 1e-6 of it, and on
// the face unless the hit lies on an edge, where either face may answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/globals.h"
#include "mesh/gmcache.h"
#include "mesh/meshray.h"
#include "mesh/tests/embreemesh.h"
#include "mesh/tests/meshfixture.h"

namespace {

constexpr int kRings = 128, kSegments = 128;  // 2 * 128 * 127 triangles plus the caps' 256
constexpr int kRaysAcross = 64;

class MeshRayOracle : public MeshTest {
protected:
  // A unit sphere round (0.1, -0.2, -5), poles on z.
  int Sphere() {
    std::vector<Vector> v;
    std::vector<Face> f;
    SphereMesh({0.1, -0.2, -5}, 1, kRings, kSegments, &v, &f);
    return MeshWith(v, f);
  }
};

// The smallest barycentric weight of p in face f of the float vertices: 0
// on an edge.
double EdgeWeight(const float* v, const Face& f, const double p[3]) {
  double a[3][3];
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 3; ++c) a[k][c] = v[3 * f.v[k] + c];
  double b[3];
  SolveBarycentric({a[0][0], a[0][1], a[0][2]}, {a[1][0], a[1][1], a[1][2]}, {a[2][0], a[2][1], a[2][2]},
                   {p[0], p[1], p[2]}, b);
  return std::min({b[0], b[1], b[2]});
}

TEST_F(MeshRayOracle, CameraRaysAtASphereMatchEmbree) {
  const int m = Sphere();
  GMCache* c = GetGMCache(&scene, m, 0);
  c->UpdateVertices(0);
  ASSERT_NE(c->verticesF, nullptr);
  const auto* faces = static_cast<const Face*>(scene.GetElemPtr(DT_FACE, sizeof(Face), A_MESH, m, MeshF::Faces, 0));

  RTCDevice device = rtcNewDevice(nullptr);
  RTCScene es = NewEmbreeScene(device, c->verticesF, c->vertexCount, faces, c->faceCount);

  ThePool = TestPool();
  int hits = 0, edgeFaces = 0;
  // From (0, 0, 0) through a square that just holds the sphere, so some
  // rays graze it and the corners miss.
  for (int j = 0; j < kRaysAcross; ++j) {
    for (int i = 0; i < kRaysAcross; ++i) {
      const double d[3] = {0.02 + 0.25 * (2 * (i + 0.5) / kRaysAcross - 1),
                           -0.04 + 0.25 * (2 * (j + 0.5) / kRaysAcross - 1), -1};
      Vector n;
      int face = -1;
      const double t = IntersectRay(&scene, m, 0, -1, {0, 0, 0}, {d[0], d[1], d[2]}, &n, &face);
      const RTCRayHit rh = EmbreeCastFromOrigin(es, d);
      const bool theirs = rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
      SCOPED_TRACE(testing::Message() << "ray " << i << ", " << j);
      if (t < 0 || !theirs) {
        // Only a ray through an edge on the silhouette may be a hit for one side alone.
        if (theirs) {
          EXPECT_LT(std::min({rh.hit.u, rh.hit.v, 1 - rh.hit.u - rh.hit.v}), 1e-5f);
        }
        if (t >= 0) {
          const double p[3] = {t * d[0], t * d[1], t * d[2]};
          EXPECT_LT(EdgeWeight(c->verticesF, faces[face], p), 1e-5);
        }
        continue;
      }
      ++hits;
      EXPECT_LE(std::fabs(t - rh.ray.tfar), 1e-6 * t);
      if (static_cast<unsigned>(face) != rh.hit.primID) {
        ++edgeFaces;
        const double p[3] = {t * d[0], t * d[1], t * d[2]};
        EXPECT_LT(EdgeWeight(c->verticesF, faces[face], p), 1e-5);
      }
    }
  }
  ThePool = nullptr;
  rtcReleaseScene(es);
  rtcReleaseDevice(device);
  EXPECT_GT(hits, kRaysAcross * kRaysAcross * 2 / 5);  // the sphere covers about half the square
  EXPECT_LT(edgeFaces, kRaysAcross);
}

}  // namespace
