// The refits of a 3-D planar tracker's corners to a field of view, an aspect
// and an apex.
#include "planar/pose/planarfit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "planar/pose/planarpose.h"
#include "planar/tests/synthetic.h"

namespace {

// The tests project a synthetic tilted pose to eight doubles, x and y for corners 0 to 3, and pass
// them to a refit call that edits them in place. The outcome is read by recovering a pose from the
// new corners, or from the pose the call updates. The two targets are a field of view in radians,
// then an aspect: a positive value is a goal, 0 sets none and a negative one holds the present
// value.
constexpr double kA = 16.0 / 9;
constexpr double kDeg = 3.14159265358979323846 / 180;

void CornersOf(const PlanarPose& p, double* uv) {
  double rec[12];
  PlanarCornersFromPose(p, rec, uv, kA);
}

TEST(PlanarFit, NoTargetsGiveTheCornersBack) {
  struct Case {
    const char* what;
    std::function<int(double*)> run;
  };
  const Case cases[] = {
      {"set", [](double* c) { return PlanarSetFOVAspect(c, 0, 0, kA); }},
      {"adjust", [](double* c) { return PlanarAdjustFOVByCorner(1, c, 0, 0, kA); }},
      {"refit",
       [](double* c) {
         PlanarPose p = TiltedPose();
         return PlanarRefitPose(c, &p, 0, 0, kA);
       }},
  };
  for (const Case& k : cases) {
    double uv[8], c[8];
    CornersOf(TiltedPose(), uv);
    // The calls write into c, so uv keeps the untouched corners to compare with.
    std::copy(uv, uv + 8, c);
    EXPECT_EQ(k.run(c), 1) << k.what;
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(c[i], uv[i], 1e-6) << k.what << " " << i;
  }
}

TEST(PlanarFit, SetFieldOfViewGivesCornersWithThatFieldOfView) {
  double c[8];
  CornersOf(TiltedPose(), c);
  ASSERT_EQ(PlanarSetFOVAspect(c, 40 * kDeg, 0, kA), 1);
  PlanarPose p;
  ASSERT_EQ(PlanarPoseFromCorners(c, kA, &p), kPosePerspective);
  // rscale is the tangent of half the field of view: 40 degrees gives tan(20 deg), about 0.364.
  EXPECT_NEAR(2 * std::atan(p.rscale), 40 * kDeg, 1e-9);
  EXPECT_NEAR(p.recaspect, 0.75, 1e-9);

  CornersOf(TiltedPose(), c);
  ASSERT_EQ(PlanarSetFOVAspect(c, -1, 1.25, kA), 1);
  ASSERT_EQ(PlanarPoseFromCorners(c, kA, &p), kPosePerspective);
  EXPECT_NEAR(p.recaspect, 1.25, 1e-9);
  EXPECT_NEAR(p.rscale, 0.66, 1e-9);
}

TEST(PlanarFit, CornerAdjustMovesOneCornerTowardsTheTargets) {
  double uv[8], c[8];
  CornersOf(TiltedPose(), uv);
  std::copy(uv, uv + 8, c);
  // Corner 3 is c[6] and c[7], so the first six values must stay bit for bit the same. Its two
  // coordinates are just enough for two conditions, the new field of view and the held aspect.
  ASSERT_EQ(PlanarAdjustFOVByCorner(3, c, 45 * kDeg, -1, kA), 1);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(c[i], uv[i]);
  PlanarPose p;
  ASSERT_NE(PlanarPoseFromCorners(c, kA, &p), kPoseNone);
  EXPECT_NEAR(2 * std::atan(p.rscale), 45 * kDeg, 1e-3);
  EXPECT_NEAR(p.recaspect, 0.75, 1e-3);
}

TEST(PlanarFit, NegativeFieldOfViewHoldsTheScale) {
  double c[8];
  CornersOf(TiltedPose(), c);
  c[6] += 0.02;  // a dragged corner
  PlanarPose p = TiltedPose();
  ASSERT_EQ(PlanarRefitPose(c, &p, -1, 0, kA), 1);
  EXPECT_NEAR(p.rscale, 0.66, 1e-15);  // held: only the bounds' normalisation rounds it
  PlanarPose q = TiltedPose();
  ASSERT_EQ(PlanarRefitPose(c, &q, 0, -1, kA), 1);
  EXPECT_NEAR(q.recaspect, 0.75, 1e-15);
}

TEST(PlanarFit, FarApexKeepsTheShapeWithinBounds) {
  const double apexes[][2] = {{50, -40}, {-1e3, 1e3}, {0, 0}};
  for (const double* apex : apexes) {
    double c[8];
    CornersOf(TiltedPose(), c);
    PlanarPose p = TiltedPose();
    PlanarMoveApex(apex, c, &p, 0, 0, kA);
    // At a bound the normalisation may round by an ulp or so.
    EXPECT_GE(p.recaspect, 0.01 * (1 - 1e-12));
    EXPECT_LE(p.recaspect, 100 * (1 + 1e-12));
    // In angles, an rscale of 0.001 is a field of view of about 0.11 degrees, and 10 is about 169
    // degrees.
    EXPECT_GE(p.rscale, 0.001 * (1 - 1e-12));
    EXPECT_LE(p.rscale, 10 * (1 + 1e-12));
    for (double v : c) EXPECT_TRUE(std::isfinite(v));
  }
}

TEST(PlanarFit, ApexMovesTowardsItsTarget) {
  double c[8];
  CornersOf(TiltedPose(), c);
  PlanarPose p = TiltedPose();
  double before[2], after[2];
  // This must be taken before the move, which rewrites p.
  PlanarPoseApex(p, nullptr, kA, before);
  const double target[2] = {before[0] + 0.05, before[1] - 0.03};
  ASSERT_EQ(PlanarMoveApex(target, c, &p, 0, 0, kA), 1);
  PlanarPoseApex(p, nullptr, kA, after);
  // The start is hypot(0.05, 0.03), about 0.058, from the target, so the apex must end within
  // about 0.029 of it.
  EXPECT_LT(std::hypot(after[0] - target[0], after[1] - target[1]),
            0.5 * std::hypot(before[0] - target[0], before[1] - target[1]));
}

TEST(PlanarFit, CornersWithoutAPoseAreLeftAlone) {
  const double bowTie[8] = {-0.5, -0.3, 0.4, 0.35, -0.5, 0.3, 0.6, -0.25};
  double c[8];
  std::copy(bowTie, bowTie + 8, c);
  // The top right and bottom right corners are exchanged, so no pose exists to refit; failure must
  // return 0 with no partial edit left in c.
  EXPECT_EQ(PlanarSetFOVAspect(c, 40 * kDeg, 0, 1), 0);
  EXPECT_EQ(PlanarAdjustFOVByCorner(0, c, 40 * kDeg, 0, 1), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(c[i], bowTie[i]);
}

}  // namespace
