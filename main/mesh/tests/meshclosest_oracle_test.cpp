// The closest point of a 10,000-face sphere beside CGAL's AABB tree: inside,
// outside and far from the surface, and near the poles' fans.
#include <random>

#include "mesh/meshclosest.h"
#include "mesh/tests/cgalclosest.h"
#include "mesh/tests/meshfixture.h"

namespace {

using MeshClosestOracleTest = MeshTest;

// Both sides get the same vertices and faces, and CGAL's answer is the reference for distance and
// position. The fixed seed gives the same 300 queries on each run.
TEST_F(MeshClosestOracleTest, MatchesCgalOnASphere) {
  const cgalclosest::Sphere sphere;
  ASSERT_EQ(sphere.faces.size(), 10000u);
  const int m = MeshWith(sphere.vertices, sphere.faces);
  const cgalclosest::Triangles triangles = sphere.Cgal();
  cgalclosest::Tree tree(triangles.begin(), triangles.end());
  tree.accelerate_distance_queries();
  std::mt19937 rng(118);
  std::uniform_real_distribution<double> u(-1, 1), radius(0.2, 3.5);
  for (int k = 0; k < 300; ++k) {
    // Every tenth direction has its z stretched fourfold before it is normalised, which pulls it
    // toward a pole: (0.5, 0.5, 0.8) alone has a unit z of 0.75, but with z = 3.2 it is 0.98.
    double d[3] = {u(rng), u(rng), k % 10 == 0 ? 4 * u(rng) : u(rng)};
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const double r = radius(rng);
    const double p[3] = {0.3 + r * d[0] / len, -0.2 + r * d[1] / len, 0.1 + r * d[2] / len};
    MeshClosestResult got{};
    const double dist = ClosestPointOnMesh(&scene, m, p, &got, 10, TestPool());
    const auto want = tree.closest_point_and_primitive(cgalclosest::K::Point_3(p[0], p[1], p[2]));
    const double wantDist = std::sqrt(CGAL::squared_distance(want.first, cgalclosest::K::Point_3(p[0], p[1], p[2])));
    // A negative distance means that no face was found, and then the point would have nothing to
    // compare.
    ASSERT_GE(dist, 0);
    EXPECT_NEAR(dist, wantDist, 1e-9) << k;
    // Positions are compared rather than face numbers, because a closest point on a shared edge or
    // corner belongs to several faces equally.
    EXPECT_NEAR(got.point[0], want.first.x(), 1e-9) << k;
    EXPECT_NEAR(got.point[1], want.first.y(), 1e-9) << k;
    EXPECT_NEAR(got.point[2], want.first.z(), 1e-9) << k;
  }
}

}  // namespace
