// The card plane fit: too few or collinear points, the single triple of
// three, every triple of a few points, and the better of equal counts.
#include "persp/cardplane.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const Vector kCamera{0, 0, 10};

TEST(CardPlaneTest, TooFewOrCollinearPointsGiveNoPlane) {
  Vector n;
  double d = 0;
  std::vector<uint8_t> flags;
  EXPECT_FALSE(FitCardPlane({{0, 0, 0}, {1, 0, 0}}, &n, &d, &flags, kCamera, false, nullptr));
  EXPECT_EQ(flags, std::vector<uint8_t>(2, 0));
  EXPECT_FALSE(FitCardPlane({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, &n, &d, &flags, kCamera, false, nullptr));
  EXPECT_EQ(flags, std::vector<uint8_t>(4, 0));
}

TEST(CardPlaneTest, ThreePointsAreTheirOwnPlane) {
  Vector n;
  double d = 0;
  std::vector<uint8_t> flags;
  ASSERT_TRUE(FitCardPlane({{0, 0, 2}, {1, 0, 2}, {0, 5, 2}}, &n, &d, &flags, kCamera, false, nullptr));
  EXPECT_NEAR(std::fabs(n.z), 1, 1e-12);
  EXPECT_NEAR(d * n.z, 2, 1e-12);
  EXPECT_EQ(flags, std::vector<uint8_t>(3, 1));
}

// Few points: every triple is tried, so the one point off the plane is
// always found, whichever it is.
TEST(CardPlaneTest, AFewPointsTryEveryTriple) {
  for (int off = 0; off < 5; ++off) {
    std::vector<Vector> p = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}, {4, 4, 0.001}, {2, 1, 0}};
    p[off].z = 3;
    Vector n;
    double d = 0;
    std::vector<uint8_t> flags;
    ASSERT_TRUE(FitCardPlane(p, &n, &d, &flags, kCamera, false, nullptr)) << off;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(flags[i], i == off ? 0 : 1) << off << " " << i;
    EXPECT_NEAR(std::fabs(n.z), 1, 1e-3) << off;
  }
}

// Equal inlier counts: the refit with the smaller spread wins; among
// three-point planes, the larger triangle.
TEST(CardPlaneTest, QualityBreaksTies) {
  const std::vector<Vector> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 0.2}, {1, 0, 0.2}};
  const int flat[3] = {0, 1, 2}, tilted[3] = {0, 2, 5};
  Vector n;
  double d = 0, qFlat = 0, qTilted = 0;
  std::vector<uint8_t> flags;
  EXPECT_EQ(EvaluateCardTriple(flat, p, &n, &d, &qFlat, &flags, 0.01), 4);
  EXPECT_NEAR(qFlat, 0, 1e-12);
  EXPECT_EQ(EvaluateCardTriple(tilted, p, &n, &d, &qTilted, &flags, 0.01), 3);
  // Three inliers: minus the area of triangle 0, 2, 5, |(0, 1, 0) x (1, 0, 0.2)| / 2.
  EXPECT_NEAR(qTilted, -std::sqrt(1.04) / 2, 1e-9);
  const int degenerate[3] = {0, 0, 1};
  EXPECT_EQ(EvaluateCardTriple(degenerate, p, &n, &d, &qFlat, &flags, 0.01), 0);
}

}  // namespace
