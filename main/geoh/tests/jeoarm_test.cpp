// GeoH tracking of the rendered arm, frame by frame from its one key frame:
// the channel convention against the renderer's matrices, trackers on the
// box corners (2-D projections or 3-D positions), the root beside OpenCV's
// pose from the same corners, image-based tracking of the rendered frames,
// and a garbage spline over the forearm.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "geoh/jeocoverage.h"
#include "geoh/jeonode.h"
#include "geoh/jeosolver.h"
#include "geoh/tests/geohfixture.h"
#include "geoh/tests/renderedarm.h"
#include "roto/access/rotoaccess.h"
#include "roto/spline.h"
#include "tracker/access/trackeraxs.h"
#include "ui/analytics.h"

namespace {

constexpr double kDegree = M_PI / 180;

std::vector<std::vector<double>> SplineCrossings(QilI* scene, int spline, int frame, double tolerance, int w, int h,
                                                 double aspect) {
  return scene::Spline(scene, spline, frame, tolerance).ScanlineCrossings(w, h, aspect);
}

class ArmTest : public GeoHTest {
 protected:
  static void SetUpTestSuite() {
    GeoHTest::SetUpTestSuite();
    InstallShotImages(kShotImagesOfShots);
    std::string error;
    loaded = arm::LoadTruth(&truth, &error);
    if (!loaded) loadError = error;
  }
  void SetUp() override {
    GeoHTest::SetUp();
    ASSERT_TRUE(loaded) << loadError;
    TheGeoHTrackRepeat.current.clear();
    rig.Build(&scene, cam, truth);
  }
  void TearDown() override {
    rig.Close();
    JeoSetCrossingsMaker(nullptr);
    GeoHTest::TearDown();
  }
  int SolveFrame(int frame) {
    JeoNode node(&scene, rig.root.row, nullptr);
    JeoSolver solver(&node, frame, 1, 0);
    return solver.Solve();
  }
  // The renderer's corner positions (mocap) or projections at the frame.
  void Observe(const std::vector<int>& trackers, const std::vector<Vector>& points, const std::vector<Point>& proj,
               bool mocap, int frame) {
    for (size_t i = 0; i < trackers.size(); ++i) {
      if (mocap) {
        const IndividKey rec{1, float(points[i].x), float(points[i].y), float(points[i].z)};
        scene.Set(DT_INDIVIDKEY, &rec, sizeof rec, A_TRACKER, trackers[i], TrkF::PerFramePos, frame);
      } else {
        const TrackerHist e{kTrkValid, float(proj[i].x), float(proj[i].y), 0};
        scene.Set(DT_TRACKERHIST, &e, sizeof e, A_TRACKER, trackers[i], TrkF::Track, frame);
      }
    }
  }
  // Angle errors (radians) of the root and the forearm at the frame.
  double RootError(int f) { return arm::AngleBetween(rig.Pose(rig.root, f), arm::RootPose(truth, f)); }
  double ForeError(int f) { return arm::AngleBetween(rig.Pose(rig.fore, f), arm::ForePose(truth, f)); }

  static inline arm::Truth truth;
  static inline bool loaded = false;
  static inline std::string loadError;
  arm::Scene rig;
};

// Our channels turn about y, then x, then z: the renderer's 'YXZ' order.
// Its matrices are single precision, so they agree to float rounding.
TEST_F(ArmTest, ChannelsComposeAsTheRenderersMatrices) {
  ASSERT_EQ(truth.frames, 40);
  for (int f = 0; f < truth.frames; ++f) {
    const Transform poses[2] = {arm::RootPose(truth, f), arm::ForePose(truth, f)};
    const std::array<double, 16>* world[2] = {&truth.upperWorld[f], &truth.foreWorld[f]};
    for (int k = 0; k < 2; ++k) {
      const std::array<double, 16>& m = *world[k];
      for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
          ASSERT_NEAR(poses[k].m[3 * col + row], m[4 * row + col], 2e-6) << "frame " << f << " object " << k;
        ASSERT_NEAR(poses[k].m[9 + row], m[4 * row + 3], 1e-5) << "frame " << f << " object " << k;
      }
    }
  }
}

// Forward from the key frame, trackers at the box corners hold both boxes
// to the truth: the renderer's own projections or 3-D corner positions.
// With 2-D trackers the root is also where OpenCV's solvePnP puts it from
// the same eight corners. Exact projections leave no residual, so both
// solves are held close: a gradient test that took the tracker cost for
// converged a few thousandths of a pixel short left 1e-3 rad.
TEST_F(ArmTest, TrackersHoldTheRigToTheTruth) {
  const struct {
    bool mocap;
    double tolerance;
    const char* type;
  } cases[] = {{false, 1e-4, "Hybrid2D"}, {true, 1e-6, "HybridMocap"}};
  const double fx = truth.width / 2.0 / std::tan(truth.fov / 2);
  const cv::Matx33d K(fx, 0, truth.width / 2.0 - 0.5, 0, fx, truth.height / 2.0 - 0.5, 0, 0, 1);
  std::vector<cv::Point3d> object;
  for (const Vector& p : truth.upper) object.emplace_back(p.x, p.y, p.z);
  for (const auto& c : cases) {
    rig.BuildRig(truth);
    const std::vector<int> upper = AttachTrackers(rig.root, truth.upper, c.mocap);
    const std::vector<int> fore = AttachTrackers(rig.fore, truth.fore, c.mocap);
    double worst = 0, worstPnP = 0;
    for (int f = 1; f < truth.frames; ++f) {
      Observe(upper, truth.upperPoints[f], truth.upperProj[f], c.mocap, f);
      Observe(fore, truth.forePoints[f], truth.foreProj[f], c.mocap, f);
      ASSERT_EQ(SolveFrame(f), 1) << c.type << " frame " << f;
      worst = std::max({worst, RootError(f), ForeError(f)});
      if (c.mocap) continue;
      std::vector<cv::Point2d> image;
      for (const Point& p : truth.upperProj[f])
        image.emplace_back((p.x + 1) * truth.width / 2 - 0.5, (p.y + 1) * truth.height / 2 - 0.5);
      cv::Vec3d rvec, tvec;
      ASSERT_TRUE(cv::solvePnP(object, image, K, cv::noArray(), rvec, tvec, false, cv::SOLVEPNP_ITERATIVE));
      cv::Matx33d R;
      cv::Rodrigues(rvec, R);
      // OpenCV's camera looks down +z with y down: ours with y and z negated.
      Transform pnp{};
      for (int row = 0; row < 3; ++row) {
        const double flip = row ? -1 : 1;
        for (int col = 0; col < 3; ++col) pnp.m[3 * col + row] = flip * R(row, col);
        pnp.m[9 + row] = flip * tvec[row];
      }
      const Transform solved = rig.Pose(rig.root, f);
      worstPnP = std::max(worstPnP, arm::AngleBetween(solved, pnp));
      EXPECT_LT(arm::Distance(solved, pnp), 5e-3) << "frame " << f;
    }
    EXPECT_LT(worst, c.tolerance) << c.type;
    if (!c.mocap) {
      EXPECT_LT(worstPnP, 1e-5) << "beside solvePnP";
    }
    ASSERT_FALSE(TheGeoHTrackRepeat.current.empty());
    const AnalyticsFields& record = TheGeoHTrackRepeat.current.back();
    EXPECT_STREQ(record.Value(4), c.type);
  }
}

// The rendered frames alone: probes on the boxes' visible surface matched
// against key frame 0 follow the arm at effort 4, without drifting off by
// the last frame. Both boxes turn in the picture, so their patterns turn
// with them (the setting a user picks for a turning part).
TEST_F(ArmTest, ImageBasedTrackingFollowsTheRenderedArm) {
  scene.SetInt(4, A_SCENE, ScnF::GeoEffortReg);
  for (ObjRef o : {rig.root, rig.fore}) scene.SetInt(1, A_OBJ, o.row, ObjF::GeoHSpinny);
  double sum = 0, worst = 0;
  int count = 0;
  for (int f = 1; f < truth.frames; ++f) {
    ASSERT_EQ(SolveFrame(f), 1) << "frame " << f;
    for (double e : {RootError(f), ForeError(f)}) {
      sum += e;
      worst = std::max(worst, e);
      ++count;
    }
  }
  EXPECT_LE(sum / count, 0.3 * kDegree);
  EXPECT_LE(worst, 1 * kDegree);
  const int last = truth.frames - 1;
  EXPECT_LE(std::max(RootError(last), ForeError(last)), 1 * kDegree) << "no drift to the last frame";
  EXPECT_LT(arm::Distance(rig.Pose(rig.root, last), arm::RootPose(truth, last)), 0.05);
  const AnalyticsFields& record = TheGeoHTrackRepeat.current.back();
  EXPECT_STREQ(record.Value(4), "ImageBased");
}

// A garbage spline over the forearm is counted in the record and takes
// the forearm's probes out: the root still tracks, while the forearm has
// nothing left to match and its frame fails.
TEST_F(ArmTest, GarbageSplineOverTheForearm) {
  JeoSetCrossingsMaker(&SplineCrossings);
  scene.SetInt(4, A_SCENE, ScnF::GeoEffortReg);
  const double aspect = double(truth.width) / truth.height;
  double u0 = 1e9;
  for (const Point& p : truth.foreProj[1]) u0 = std::min(u0, p.x);
  const int sp = scene.CreateSpline(0, SplineShape::Box((u0 + 0.02) * aspect, -1.2, 1.2 * aspect, 1.2));
  scene.SetSplineObject(sp, ObjRef{-1});
  scene.SetSplineEnabled(sp, 0, true);
  EXPECT_EQ(SolveFrame(1), 0);
  ASSERT_FALSE(TheGeoHTrackRepeat.current.empty());
  const AnalyticsFields& record = TheGeoHTrackRepeat.current.front();
  EXPECT_STREQ(record.Key(record.Count() - 1), "GarbageSplines");
  EXPECT_STREQ(record.Value(record.Count() - 1), "1");
  EXPECT_LE(RootError(1), 0.3 * kDegree);
  float error = 0;
  scene.Get(DT_FLOAT, &error, 4, A_OBJ, rig.fore.row, ObjF::GeoHFrameError, 1);
  EXPECT_EQ(error, 1.0f);
}

}  // namespace
