// The pinning solve on synthetic pins: marks projected from a known
// placement, the fit started from a disturbed one.
#include "solver/ruveve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#ifdef QM_HAVE_OPENCV
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#endif

namespace {

constexpr double kDeg = M_PI / 180;

const PinPoint kMeshPoints[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0.5}, {-0.7, 0.4, 0.9},
                                {0.3, -0.8, 0.2}};

// The image of a mesh point at the placement (mesh to camera).
PinMark Project(const PinPoint& p, const Transform& t, double f, double aspect) {
  const double* m = t.m;
  const double cx = p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9];
  const double cy = p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10];
  const double cz = p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11];
  return {f * cx / -cz, -f * aspect * cy / -cz};
}

Transform Placement(double ax, double ay, double az, double tx, double ty, double tz) {
  Transform t;
  const double angles[3] = {ax, ay, az};
  XformFromAngles(&t, angles);
  t.m[9] = tx, t.m[10] = ty, t.m[11] = tz;
  return t;
}

// A solve of `pins` pins projected from `truth` at fov, started from `from`.
void Fill(Ruveve& r, int pins, int flags, const Transform& truth, const Transform& from, double fov,
          double aspect = 1.5) {
  r.pinFlags = flags;
  r.aspect = aspect;
  r.start = from;
  r.fov = fov;
  const double f = 1 / std::tan(fov / 2);
  for (int i = 0; i < pins; ++i) {
    r.points.Add(kMeshPoints[i]);
    r.marks.Add(Project(kMeshPoints[i], truth, f, aspect));
  }
}

TEST(Ruveve, ParametersFollowTheFlagsAndTheEquationsLeft) {
  enum { DX, DY, ROLL, K, S, TA, TB, SX, SY, SZ, FOV };
  const int kAllScales = kPinScaleX | kPinScaleY | kPinScaleZ;
  const struct {
    int pins, flags;
    std::vector<int> want;
  } kCases[] = {
      {0, 0x7b, {}},
      {1, 0x7b, {DX, DY}},
      {1, 0, {DX, DY}},
      {2, kPinRollFree | kPinTiltsFree, {DX, DY, ROLL, K}},
      {3, kPinRollFree | kPinTiltsFree, {DX, DY, ROLL, K, TA, TB}},
      {3, kAllScales, {DX, DY, SX, SY, SZ}},
      {2, kAllScales | kPinFovFree, {DX, DY, S}},
      {3, kAllScales | kPinTiltsFree, {DX, DY, S, TA, TB}},
      {2, kPinFovFree, {DX, DY, K, FOV}},
      {2, kPinScaleX | kPinFovFree, {DX, DY, K, SX}},
      {2, kPinScaleX | kPinScaleZ | kPinFovFree, {DX, DY, K}},
      {6, kPinRollFree | kPinTiltsFree | kPinFovFree, {DX, DY, ROLL, K, TA, TB, FOV}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.pins << " pins, flags " << c.flags);
    Ruveve r;
    const Transform t = Placement(0.1, 0.2, 0.3, 0.2, -0.1, -8);
    Fill(r, c.pins, c.flags, t, t, 40 * kDeg);
    r.Solve();
    double* const fields[] = {&r.dx, &r.dy, &r.roll, &r.k, &r.s, &r.tiltA, &r.tiltB, &r.sx, &r.sy, &r.sz, &r.fov};
    ASSERT_EQ(r.ParamCount(), static_cast<int>(c.want.size()));
    for (int i = 0; i < r.ParamCount(); ++i) EXPECT_EQ(r.addresses[i], fields[c.want[i]]) << i;
  }
}

TEST(Ruveve, OnePinMovesOnlyTheDirectionOfTheOrigin) {
  Ruveve r;
  const Transform truth = Placement(0.1, 0.2, 0.3, 0.6, -0.4, -8);
  const Transform from = Placement(0.1, 0.2, 0.3, 0.2, 0.1, -7.5);
  Fill(r, 1, 0x7b, truth, from, 40 * kDeg);
  ASSERT_NE(r.Solve(), 0);
  for (int i = 0; i < 9; ++i) EXPECT_DOUBLE_EQ(r.current.m[i], from.m[i]);
  const double dist = std::hypot(r.current.m[9], r.current.m[10], r.current.m[11]);
  EXPECT_NEAR(dist, std::hypot(0.2, 0.1, 7.5), 1e-12) << "the distance is kept";
  const PinMark got = Project(kMeshPoints[0], r.current, 1 / std::tan(20 * kDeg), 1.5);
  EXPECT_NEAR(got.u, r.marks[0].u, 1e-6);
  EXPECT_NEAR(got.v, r.marks[0].v, 1e-6);
}

TEST(Ruveve, TwoPinsFitRollAndDistanceButNoTilts) {
  Ruveve r;
  const Transform truth = Placement(0, 0, 0.25, 0.3, -0.2, -6);
  const Transform from = Placement(0, 0, 0, 0.1, 0.1, -7);
  Fill(r, 2, kPinRollFree | kPinTiltsFree, truth, from, 40 * kDeg);
  ASSERT_NE(r.Solve(), 0);
  EXPECT_EQ(r.tiltA, 0);
  EXPECT_EQ(r.tiltB, 0);
  EXPECT_LT(r.fval, 1e-12);
}

TEST(Ruveve, AStartInTheCamerasZeroPlaneFailsWithoutAnswer) {
  Ruveve r;
  const Transform truth = Placement(0, 0, 0, 0.3, -0.2, -6);
  Fill(r, 3, kPinRollFree | kPinTiltsFree, truth, Placement(0, 0, 0, 1, 2, 0), 40 * kDeg);
  EXPECT_EQ(r.Solve(), 0);
  for (double v : r.current.m) EXPECT_TRUE(std::isfinite(v));
}

TEST(Ruveve, SixPinsRecoverTheFieldOfViewWhenItIsFree) {
  Ruveve r;
  // Close by, so that depth shows in the image and the field of view
  // cannot trade against distance.
  const Transform truth = Placement(0.15, -0.1, 0.2, 0.4, -0.3, -2.5);
  const Transform from = Placement(0.05, 0, 0.1, 0.2, -0.1, -3);
  Fill(r, 6, kPinRollFree | kPinTiltsFree | kPinFovFree, truth, from, 50 * kDeg);
  r.fov = 40 * kDeg;  // the start guess; the marks were made at 50
  ASSERT_NE(r.Solve(), 0);
  EXPECT_NEAR(r.fov, 50 * kDeg, 1e-6);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(r.current.m[i], truth.m[i], 1e-5) << i;
}

#ifdef QM_HAVE_OPENCV
// Six pins with roll and tilts free at a fixed field of view fit the full
// pose; OpenCV's iterative pose from points minimises the same residuals
// when its image points are (u·a, v) with focal lengths F·a.
TEST(Ruveve, SixPinsMatchOpenCVsPoseFromPoints) {
  const double aspect = 1.5, fov = 45 * kDeg, f = 1 / std::tan(fov / 2);
  Ruveve r;
  const Transform truth = Placement(0.2, -0.15, 0.3, 0.5, -0.2, -6);
  const Transform from = Placement(0.1, -0.05, 0.1, 0.3, 0.1, -6.5);
  Fill(r, 6, kPinRollFree | kPinTiltsFree, truth, from, fov, aspect);
  // Marks a little off, so the answer is a true least-squares one.
  const double noise[6][2] = {{2e-3, -1e-3}, {-1.5e-3, 0.5e-3}, {1e-3, 2e-3}, {0, -2e-3}, {-1e-3, 1e-3}, {0.5e-3, 0}};
  for (int i = 0; i < 6; ++i) r.marks[i].u += noise[i][0], r.marks[i].v += noise[i][1];
  ASSERT_NE(r.Solve(), 0);

  std::vector<cv::Point3d> obj;
  std::vector<cv::Point2d> img;
  for (int i = 0; i < 6; ++i) {
    obj.emplace_back(kMeshPoints[i].x, kMeshPoints[i].y, kMeshPoints[i].z);
    img.emplace_back(r.marks[i].u * aspect, r.marks[i].v);
  }
  const cv::Matx33d cam(f * aspect, 0, 0, 0, f * aspect, 0, 0, 0, 1);
  // OpenCV's camera looks along +z with y down: (x, -y, -z) of ours. Start
  // it from the truth, converted.
  cv::Matx33d rcv;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) rcv(i, j) = (i == 0 ? 1 : -1) * truth.m[3 * j + i];
  cv::Mat rvec, tvec = (cv::Mat_<double>(3, 1) << truth.m[9], -truth.m[10], -truth.m[11]);
  cv::Rodrigues(rcv, rvec);
  ASSERT_TRUE(cv::solvePnP(obj, img, cam, cv::noArray(), rvec, tvec, true, cv::SOLVEPNP_ITERATIVE));
  cv::Matx33d got;
  cv::Rodrigues(rvec, got);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR((i == 0 ? 1 : -1) * got(i, j), r.current.m[3 * j + i], 1e-6);
  EXPECT_NEAR(tvec.at<double>(0), r.current.m[9], 1e-6);
  EXPECT_NEAR(-tvec.at<double>(1), r.current.m[10], 1e-6);
  EXPECT_NEAR(-tvec.at<double>(2), r.current.m[11], 1e-6);
}
#endif

}  // namespace
