// The card plane's inliers beside Open3D's SegmentPlane with the same
// tolerance, on 50 seeded clouds with 30 % outliers.
#include <gtest/gtest.h>

#include <open3d/geometry/PointCloud.h>
#include <open3d/utility/Random.h>

#include <set>

#include "core/parallel.h"
#include "persp/cardplane.h"
#include "persp/tests/cardplanecloud.h"

namespace {

// Fits 50 seeded clouds with FitCardPlane and with Open3D and compares the inliers as sets of
// point indices. The fit must find exactly the points made on the plane in every cloud, while
// Open3D may disagree with it on two.
ParallelPool* Pool() {
  static ParallelPool* pool = [] {
    auto* p = new ParallelPool;
    ParallelPool::Init(p, 4);
    return p;
  }();
  return pool;
}

TEST(CardPlaneOracleTest, InliersMatchSegmentPlane) {
  // Fixes Open3D's random sampling, so that the count of matches can be repeated.
  open3d::utility::random::Seed(118);
  int matching = 0;
  for (unsigned seed = 1; seed <= 50; ++seed) {
    // 60 points give 60 * 3 / 10 = 18 outliers and 42 on the plane.
    const cardplanecloud::Cloud c = cardplanecloud::Make(seed, 60);
    Vector n;
    double d = 0;
    std::vector<uint8_t> flags;
    ASSERT_TRUE(FitCardPlane(c.points, &n, &d, &flags, c.camera, false, Pool())) << seed;
    std::set<size_t> ours;
    for (size_t i = 0; i < flags.size(); ++i)
      if (flags[i]) ours.insert(i);
    open3d::geometry::PointCloud cloud;
    for (const Vector& p : c.points) cloud.points_.emplace_back(p.x, p.y, p.z);
    const auto [model, inliers] = cloud.SegmentPlane(c.tolerance, 3, 1000);
    const std::set<size_t> theirs(inliers.begin(), inliers.end());
    std::set<size_t> truth;
    for (size_t i = 0; i < c.onPlane.size(); ++i)
      if (c.onPlane[i]) truth.insert(i);
    EXPECT_EQ(ours, truth) << seed;
    matching += ours == theirs;
  }
  EXPECT_GE(matching, 48);
}

}  // namespace
