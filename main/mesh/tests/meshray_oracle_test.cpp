// The nearest-facet search against two independent ray casters, Embree 3's
// rtcIntersect1 and the first intersection in CGAL's AABB tree: a camera's
// rays at a sphere of 32,768 triangles, on the same float vertices. Every ray must agree on
// hit or miss and on the distance to 1e-6 of it, and on the face unless the
// hit lies on an edge, where either face may answer.
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Simple_cartesian.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "core/base/globals.h"
#include "mesh/data/gmcache.h"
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

// One ray's answer: hit, distance, face, and the least barycentric weight
// of the hit point (0 on an edge).
struct RayAnswer {
  bool hit = false;
  double t = 0;
  unsigned face = 0;
  double edge = 1;
};

// From (0, 0, 0) through a square that just holds the sphere, so some rays
// graze it and the corners miss.
std::vector<std::array<double, 3>> CameraRays() {
  std::vector<std::array<double, 3>> rays;
  for (int j = 0; j < kRaysAcross; ++j)
    for (int i = 0; i < kRaysAcross; ++i)
      rays.push_back({0.02 + 0.25 * (2 * (i + 0.5) / kRaysAcross - 1),
                      -0.04 + 0.25 * (2 * (j + 0.5) / kRaysAcross - 1), -1});
  return rays;
}

// Ours against an oracle's answers to the same rays.
void ExpectAgreement(const char* oracle, const std::vector<RayAnswer>& ours, const std::vector<RayAnswer>& theirs) {
  ASSERT_EQ(ours.size(), theirs.size());
  int hits = 0, edgeFaces = 0;
  for (size_t k = 0; k < ours.size(); ++k) {
    const RayAnswer &a = ours[k], &b = theirs[k];
    SCOPED_TRACE(testing::Message() << oracle << ", ray " << k);
    if (!a.hit || !b.hit) {
      // Only a ray through an edge on the silhouette may be a hit for one side alone.
      if (b.hit) {
        EXPECT_LT(b.edge, 1e-5);
      }
      if (a.hit) {
        EXPECT_LT(a.edge, 1e-5);
      }
      continue;
    }
    ++hits;
    EXPECT_LE(std::fabs(a.t - b.t), 1e-6 * a.t);
    if (a.face != b.face) {
      ++edgeFaces;
      EXPECT_LT(a.edge, 1e-5);
    }
  }
  EXPECT_GT(hits, kRaysAcross * kRaysAcross * 2 / 5) << oracle;  // the sphere covers about half the square
  EXPECT_LT(edgeFaces, kRaysAcross) << oracle;
}

TEST_F(MeshRayOracle, CameraRaysAtASphereMatchEmbreeAndCGAL) {
  const int m = Sphere();
  GMCache* c = GetGMCache(&scene, m, 0);
  c->UpdateVertices(0);
  ASSERT_NE(c->verticesF, nullptr);
  const auto* faces = static_cast<const Face*>(scene.GetElemPtr(DT_FACE, sizeof(Face), A_MESH, m, MeshF::Faces, 0));
  const std::vector<std::array<double, 3>> rays = CameraRays();

  ThePool = TestPool();
  std::vector<RayAnswer> ours(rays.size());
  for (size_t k = 0; k < rays.size(); ++k) {
    const double* d = rays[k].data();
    Vector n;
    int face = -1;
    const double t = IntersectRay(&scene, m, 0, -1, {0, 0, 0}, {d[0], d[1], d[2]}, &n, &face);
    if (t < 0) continue;
    const double p[3] = {t * d[0], t * d[1], t * d[2]};
    ours[k] = {true, t, static_cast<unsigned>(face), EdgeWeight(c->verticesF, faces[face], p)};
  }
  ThePool = nullptr;

  RTCDevice device = rtcNewDevice(nullptr);
  RTCScene es = NewEmbreeScene(device, c->verticesF, c->vertexCount, faces, c->faceCount);
  std::vector<RayAnswer> embree(rays.size());
  for (size_t k = 0; k < rays.size(); ++k) {
    const RTCRayHit rh = EmbreeCastFromOrigin(es, rays[k].data());
    if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) continue;
    embree[k] = {true, rh.ray.tfar, rh.hit.primID, std::min({rh.hit.u, rh.hit.v, 1 - rh.hit.u - rh.hit.v})};
  }
  rtcReleaseScene(es);
  rtcReleaseDevice(device);
  ExpectAgreement("Embree", ours, embree);

  // Open3D's ray-casting scene would be a third, but as packaged here it
  // leaves its rays' mask 0 over an Embree built with masks: it hits nothing.
  using K = CGAL::Simple_cartesian<double>;
  using Triangles = std::vector<K::Triangle_3>;
  using Tree = CGAL::AABB_tree<CGAL::AABB_traits<K, CGAL::AABB_triangle_primitive<K, Triangles::const_iterator>>>;
  Triangles triangles;
  auto at = [&](int v) { return K::Point_3(c->verticesF[3 * v], c->verticesF[3 * v + 1], c->verticesF[3 * v + 2]); };
  for (int i = 0; i < c->faceCount; ++i) triangles.emplace_back(at(faces[i].v[0]), at(faces[i].v[1]), at(faces[i].v[2]));
  Tree tree(triangles.begin(), triangles.end());
  std::vector<RayAnswer> cgal(rays.size());
  for (size_t k = 0; k < rays.size(); ++k) {
    const double* d = rays[k].data();
    const auto hit = tree.first_intersection(K::Ray_3(K::Point_3(0, 0, 0), K::Vector_3(d[0], d[1], d[2])));
    if (!hit) continue;
    const K::Point_3* p = boost::get<K::Point_3>(&hit->first);
    if (!p) continue;  // a ray lying in a face's plane: none here
    const double q[3] = {p->x(), p->y(), p->z()};
    const unsigned face = static_cast<unsigned>(hit->second - triangles.cbegin());
    cgal[k] = {true, std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]) / std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]),
               face, EdgeWeight(c->verticesF, faces[face], q)};
  }
  ExpectAgreement("CGAL", ours, cgal);
}

}  // namespace
