// The rectangle's pose from its corners and back, checked by round trips,
// the flat cases and OpenCV's planar pose (IPPE) as the oracle.
#include "planar/pose/planarpose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/calib3d.hpp>
#include <random>

#include "core/transform.h"
#include "planar/tests/synthetic.h"

namespace {

bool InFront(const PlanarPose& p, double a) {
  double rec[12];
  PlanarCornersFromPose(p, rec, nullptr, a);
  for (int c = 0; c < 4; ++c)
    if (rec[3 * c + 2] <= 0.05) return false;
  return true;
}

void ExpectSamePose(const PlanarPose& want, const PlanarPose& got, double tol) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
  EXPECT_NEAR(got.pitch, want.pitch, tol);
  EXPECT_NEAR(got.yaw, want.yaw, tol);
  EXPECT_NEAR(got.roll, want.roll, tol);
  EXPECT_NEAR(got.height, want.height, tol);
  EXPECT_NEAR(got.recaspect, want.recaspect, tol);
  EXPECT_NEAR(got.rscale, want.rscale, tol);
}

TEST(PlanarPose, ATiltedRectangleComesBackFromItsCorners) {
  struct Case {
    double x, y, a;
  };
  for (Case c : {Case{0, 0, 1}, Case{0.1, -0.05, 16.0 / 9}, Case{-0.2, 0.15, 4.0 / 3}}) {
    const PlanarPose want = MakePose(c.x, c.y, 0.15, -0.43, 0.07, 0.48, 0.75, 0.66);
    double rec[12], uv[8];
    PlanarCornersFromPose(want, rec, uv, c.a);
    PlanarPose got;
    EXPECT_EQ(PlanarPoseFromCorners(uv, c.a, &got), kPosePerspective);
    ExpectSamePose(want, got, 1e-12);
  }
}

TEST(PlanarPose, RandomPosesInFrontOfTheCameraRoundTrip) {
  std::mt19937 rng(20261228);
  std::uniform_real_distribution<double> u01(0, 1);
  auto in = [&](double lo, double hi) { return lo + (hi - lo) * u01(rng); };
  int tried = 0;
  while (tried < 300) {
    const double a = in(0.5, 2.5);
    const PlanarPose want = MakePose(in(-0.6, 0.6), in(-0.4, 0.4), in(-1.3, 1.3), in(-1.3, 1.3),
                                     in(-3.1, 3.1), in(0.05, 1.0), in(0.2, 5), in(0.1, 2));
    if (!InFront(want, a)) continue;
    ++tried;
    double rec[12], uv[8];
    PlanarCornersFromPose(want, rec, uv, a);
    PlanarPose got;
    ASSERT_EQ(PlanarPoseFromCorners(uv, a, &got), kPosePerspective) << tried;
    ExpectSamePose(want, got, 1e-8);
    EXPECT_TRUE(PlanarPoseAcceptable(uv, a));
  }
}

TEST(PlanarPose, FlatCases) {
  // Seen head-on, opposite sides stay parallel: no field of view.
  const double headOn[8] = {-0.5, -0.3, 0.5, -0.3, -0.5, 0.3, 0.5, 0.3};
  PlanarPose p;
  EXPECT_EQ(PlanarPoseFromCorners(headOn, 1.5, &p), kPoseParallel);
  EXPECT_EQ(p.rscale, 1);
  EXPECT_EQ(p.pitch, 0);
  EXPECT_EQ(p.yaw, 0);
  EXPECT_NEAR(p.recaspect, 1.0 / (0.6 / 1.5), 1e-12);

  // A bow tie: TR and BR exchanged. No real focal length: the flat fallback.
  const double bowTie[8] = {-0.5, -0.3, 0.4, 0.35, -0.5, 0.3, 0.6, -0.25};
  PlanarPose f;
  EXPECT_EQ(PlanarPoseFromCorners(bowTie, 1, &f), kPoseNone);
  EXPECT_NEAR(f.x, (-0.5 + 0.4 - 0.5 + 0.6) / 4, 1e-15);
  EXPECT_NEAR(f.y, (-0.3 + 0.35 + 0.3 - 0.25) / 4, 1e-15);
  EXPECT_EQ(f.pitch, 0);
  EXPECT_EQ(f.yaw, 0);
  EXPECT_EQ(f.rscale, 1);
  EXPECT_FALSE(PlanarPoseAcceptable(bowTie, 1));
}

// With focal length 1 / rscale in square units, OpenCV's planar pose of the
// model rectangle gives the same rotation and centre.
TEST(PlanarPose, MatchesOpenCvPlanarPoseOfTheModelRectangle) {
  const double a = 16.0 / 9;
  const PlanarPose poses[] = {TiltedPose(), MakePose(-0.3, 0.2, -0.6, 0.3, 2.2, 0.3, 1.8, 0.4),
                              MakePose(0.2, 0.1, 0.9, -0.2, -1.4, 0.7, 0.5, 1.2)};
  for (const PlanarPose& want : poses) {
    double rec[12], uv[8];
    PlanarCornersFromPose(want, rec, uv, a);
    PlanarPose p;
    ASSERT_EQ(PlanarPoseFromCorners(uv, a, &p), kPosePerspective);
    const double w = p.height * p.recaspect, h = p.height, f = 1 / p.rscale;
    std::vector<cv::Point3d> model = {
        {-w / 2, -h / 2, 0}, {w / 2, -h / 2, 0}, {-w / 2, h / 2, 0}, {w / 2, h / 2, 0}};
    std::vector<cv::Point2d> image;
    for (int c = 0; c < 4; ++c) image.emplace_back(uv[2 * c], uv[2 * c + 1] / a);
    const cv::Matx33d K(f, 0, 0, 0, f, 0, 0, 0, 1);
    cv::Mat rvec, tvec;
    ASSERT_TRUE(cv::solvePnP(model, image, K, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_IPPE));
    cv::Matx33d R;
    cv::Rodrigues(rvec, R);
    Transform x;
    PlanarPoseToTransform(p, &x);
    // Row i of our transform is the image of model axis i: column i of R.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(x.m[3 * i + j], R(j, i), 1e-6) << i << j;
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(x.m[9 + j], tvec.at<double>(j), 1e-6) << j;
  }
}

TEST(PlanarPose, CleanupLeavesAcceptableCornersAlone) {
  const PlanarPose p = TiltedPose();
  double rec[12], uv[8];
  PlanarCornersFromPose(p, rec, uv, 1.5);
  double c[8];
  std::copy(uv, uv + 8, c);
  EXPECT_EQ(ZCleanup3DPose(c, 2, 1.5), 1);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(c[i], uv[i]);
}

TEST(PlanarPose, CleanupMovesOnlyItsCornerToTheNearestValidPlace) {
  const double a = 1.5;
  // A valid quad whose BR is pulled across the diagonal: no pose.
  double c[8] = {-0.4, -0.3, 0.4, -0.3, -0.4, 0.3, 0.4, 0.3};
  c[6] = -0.3;
  c[7] = -0.2;
  ASSERT_FALSE(PlanarPoseAcceptable(c, a));
  double before[8];
  std::copy(c, c + 8, before);
  ASSERT_EQ(ZCleanup3DPose(c, 3, a), 0);  // too far from any valid place
  for (int i = 0; i < 8; ++i) EXPECT_EQ(c[i], before[i]);

  // Just past the edge of validity: BR slightly inside the line TR-BL.
  double d[8] = {-0.4, -0.3, 0.4, -0.3, -0.4, 0.3, -0.02, 0.0};
  ASSERT_FALSE(PlanarPoseAcceptable(d, a));
  double orig[8];
  std::copy(d, d + 8, orig);
  ASSERT_EQ(ZCleanup3DPose(d, 3, a), 1);
  EXPECT_TRUE(PlanarPoseAcceptable(d, a));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(d[i], orig[i]);
  const double moved = std::hypot(d[6] - orig[6], (d[7] - orig[7]) / a);
  EXPECT_GT(moved, 0);
  EXPECT_LT(moved, 0.2);
}

TEST(PlanarPose, ApexLiesOnTheNormalBehindTheCentre) {
  // Head-on at the image centre the normal is the view axis: the apex
  // projects onto the centre, and a yaw moves it away from the turned side.
  PlanarPose p = MakePose(0, 0, 0, 0, 0, 0.5, 1, 0.5);
  double centre[2], apex[2];
  PlanarPoseApex(p, centre, 2, apex);
  EXPECT_NEAR(apex[0], 0, 1e-15);
  EXPECT_NEAR(apex[1], 0, 1e-15);
  p.yaw = 0.4;
  PlanarPoseApex(p, centre, 2, apex);
  double ru[3], rv[3], rn[3];
  PlanarPoseAxes(p, ru, rv, rn);
  const double d = 0.35 * 0.5;
  // The apex in camera space, projected with focal 1 / rscale.
  const double X = p.x - d * rn[0], Z = 1 / p.rscale - d * rn[2];
  EXPECT_NEAR(apex[0], X / Z / p.rscale, 1e-12);
  EXPECT_LT(apex[0], 0);
}

}  // namespace
