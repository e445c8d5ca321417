// The error caches: pixel errors on ordinary footage against OpenCV's
// projection, the statistics over a tracker set, angles on 360-degree
// footage, when the caches rebuild, and rows that do not depend on the
// thread count.
#include "graph/errorcurve.h"

#include <cstring>
#include <random>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "graph/channel.h"
#include "graph/tests/chanscene.h"

namespace {

class ErrorCurveTest : public ChanScene {
 protected:
  // A tracker solved at p whose track lies `du` pixels right of where p
  // projects, on frames [from, to].
  int Offset(const Vector& p, double duPx, int from, int to) {
    const int t = Tracked(from, to);
    Solve(t, p.x, p.y, p.z);
    for (int f = from; f <= to; ++f) {
      double u, v;
      EXPECT_TRUE(scene.ProjectSolved(t, f, &u, &v));
      scene.SetPos2D(t, f, 7, u + duPx / 960.0, v, true, 0.5);
    }
    return t;
  }
  ChannelData* Curve(int first, int last) {
    ChannelData* d = new ChannelData;
    d->Size(first, last - first + 1);
    curves.push_back(std::unique_ptr<ChannelData>(d));
    return d;
  }
  std::vector<std::unique_ptr<ChannelData>> curves;
};

TEST_F(ErrorCurveTest, AThousandthOfTheWidthIsNinetySixHundredthsOfAPixelAt1920) {
  EXPECT_NEAR(FlatErrorPx(0.001, 0, 0, 0, 16.0 / 9.0, 1920), 0.96, 1e-12);
  EXPECT_NEAR(FlatErrorPx(0, 0.001, 0, 0, 16.0 / 9.0, 1920), 0.54, 1e-12);
  const int t = Offset({0.3, 0.1, -4}, 0.96, 0, 9);
  TkErrorCache cache(&scene);
  ChannelData* row = Curve(0, 9);
  cache.SetData(t, 0, 9, row);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(row->status[i], 1);
    EXPECT_NEAR(row->values[i], 0.96, 1e-4);
  }
}

TEST_F(ErrorCurveTest, TheStatisticsOfErrors122AreMax2AndRmsRoot3) {
  Offset({0, 0, -5}, 1, 0, 20);
  Offset({0.4, 0.2, -3}, 2, 0, 20);
  Offset({-0.5, 0.1, -6}, -2, 0, 10);  // not tracked after frame 10
  Tracked(0, 20);                      // never solved: not counted
  ErrorCurve curve(&scene);
  ChannelData* rms = Curve(0, 30);
  ChannelData* big = Curve(0, 30);
  curve.SetData(cam.row, 0, 30, 0, 0, rms);
  curve.SetData(cam.row, 0, 30, 0, 1, big);
  EXPECT_EQ(curve.trackers.Count(), 3);
  EXPECT_EQ(curve.counted[5], 3);
  EXPECT_NEAR(big->values[5], 2, 1e-4);
  EXPECT_NEAR(rms->values[5], std::sqrt(3.0), 1e-4);
  EXPECT_NEAR(rms->values[15], std::sqrt(2.5), 1e-4);
  EXPECT_EQ(rms->status[15], 1);
  // No tracker valid after 20: no sample on either curve.
  EXPECT_EQ(rms->status[25], 0);
  EXPECT_EQ(big->status[25], 0);
  EXPECT_EQ(big->values[25], 0);
}

TEST_F(ErrorCurveTest, AnUnsolvedTrackerHasARowWithoutSamples) {
  const int t = Tracked(0, 20);
  TkErrorCache cache(&scene);
  ChannelData* row = Curve(0, 20);
  cache.SetData(t, 0, 20, row);
  ASSERT_EQ(cache.errors.Count(), 1);
  for (int i = 0; i < 21; ++i) {
    EXPECT_EQ(cache.errors[0][i], -1.0f);
    EXPECT_EQ(row->status[i], 0);
  }
}

// Our normalised mapping against OpenCV's pinhole projection of the same
// camera: fx = fy = f W / 2 with f = 1 / tan(hfov / 2), the principal point
// at the centre, OpenCV's camera axes (x right, y down, z ahead) being ours
// with y and z flipped.
TEST_F(ErrorCurveTest, PinholeErrorsMatchOpenCvProjectPoints) {
  const double angles[3] = {0.2, -0.35, 0.1};
  Transform camToWorld;
  XformFromAngles(&camToWorld, angles);
  camToWorld.m[9] = 0.5, camToWorld.m[10] = -0.25, camToWorld.m[11] = 2;
  const double hfov = 1.1;
  for (int f = 0; f <= 99; ++f) {
    SetPose(cam, f, camToWorld);
    scene.SetObjFOV(cam, f, 1, hfov);
  }
  OldTransformKey stored;
  scene.GetObjPose(cam, 0, &stored, kPathSolved);  // what the mapping reads back

  const int W = 1920;
  const double aspect = 16.0 / 9.0, H = W / aspect, fpx = W / 2.0 / std::tan(hfov / 2);
  cv::Matx33d R;  // world to camera, columns
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) R(r, c) = stored.xform.m[3 * r + c] * (r == 0 ? 1 : -1);
  const cv::Vec3d t0(stored.xform.m[9], stored.xform.m[10], stored.xform.m[11]);
  const cv::Vec3d tvec = -(R * t0);
  cv::Vec3d rvec;
  cv::Rodrigues(R, rvec);
  const cv::Matx33d K(fpx, 0, W / 2.0, 0, fpx, H / 2.0, 0, 0, 1);

  std::mt19937 rng(7);
  std::uniform_real_distribution<double> spread(-1, 1), noise(-3, 3);
  TkErrorCache cache(&scene);
  for (int i = 0; i < 12; ++i) {
    // A point ahead of the camera, and a track some pixels off its image.
    const double c[3] = {spread(rng), spread(rng) * 0.5, -3 - 2 * (spread(rng) + 1)};
    double w[3];
    XformApplyRot(w, c, &stored.xform);
    const Vector world{w[0] + t0[0], w[1] + t0[1], w[2] + t0[2]};
    const int t = Tracked(0, 99);
    Solve(t, world.x, world.y, world.z);
    std::vector<cv::Point3d> obj{{world.x, world.y, world.z}};
    std::vector<cv::Point2d> img;
    cv::projectPoints(obj, rvec, tvec, K, cv::noArray(), img);
    const cv::Point2d aim(img[0].x + noise(rng), img[0].y + noise(rng));
    for (int f = 0; f <= 99; ++f)
      scene.SetPos2D(t, f, 7, aim.x / (W / 2.0) - 1, aim.y / (H / 2.0) - 1, true, 0.5);
    // The track as stored (single precision), in OpenCV's pixels.
    double u, v;
    TrackHistoryAt(&scene, t, 37, &u, &v, nullptr);
    const cv::Point2d track((u + 1) * W / 2.0, (v + 1) * H / 2.0);
    ChannelData* row = Curve(0, 99);
    cache.SetData(t, 0, 99, row);
    const double expect = cv::norm(img[0] - track);
    EXPECT_EQ(row->status[37], 1) << i;
    EXPECT_NEAR(cache.errors[i][37], expect, 1e-6) << i;
  }
}

// 360-degree footage: the error is the angle between the two viewing
// directions. Its squared sine, which the statistics once used, would fold
// 135 degrees back onto 45.
TEST_F(ErrorCurveTest, On360FootageBothCachesMeasureTheAngleAlsoPastNinetyDegrees) {
  scene.SetInt(1, A_SHOT, 0, ShotF::VrMode);
  const int t = Tracked(0, 9);
  Solve(t, 0, 0, -4);  // straight ahead: longitude 0, latitude 0
  const struct {
    double u, v, degrees;
  } cases[] = {{0.75, 0, 135}, {-0.25, 0, 45}, {0, 0.5, 45}, {0.5, 0.5, 90}};
  for (const auto& c : cases) {
    for (int f = 0; f <= 9; ++f) scene.SetPos2D(t, f, 7, c.u, c.v, true, 0.5);
    const double px = c.degrees / 360 * 1920;
    TkErrorCache rows(&scene);
    ChannelData* row = Curve(0, 9);
    rows.SetData(t, 0, 9, row);
    EXPECT_NEAR(row->values[4], px, 1e-3) << c.u << " " << c.v;
    ErrorCurve stats(&scene);
    ChannelData* big = Curve(0, 9);
    stats.SetData(cam.row, 0, 9, 0, 1, big);
    EXPECT_NEAR(big->values[4], px, 1e-3) << c.u << " " << c.v;
  }
}

TEST_F(ErrorCurveTest, ASubrangeIsServedButAWiderRangeOrAnAcceptedChangeRebuilds) {
  const int t = Offset({0, 0, -5}, 1, 0, 99);
  ErrorCurve curve(&scene);
  TkErrorCache rows(&scene);
  auto ask = [&](int first, int last) {
    curve.SetData(cam.row, first, last, 0, 0, Curve(first, last));
    rows.SetData(t, first, last, Curve(first, last));
  };
  ask(0, 100);
  ASSERT_EQ(curve.builds, 1);
  ASSERT_EQ(rows.computed, 1);
  ask(10, 20);
  EXPECT_EQ(curve.builds, 1);
  EXPECT_EQ(rows.computed, 1);
  curve.SetData(cam.row, 10, 20, 1, 0, Curve(10, 20));  // another tracker set
  EXPECT_EQ(curve.builds, 2);
  ask(0, 101);
  EXPECT_EQ(curve.builds, 3);
  EXPECT_EQ(rows.computed, 2);

  // An accepted change: the next request sees the new track.
  scene.mondoDepth--;
  scene.Begin(QM_BEGIN_TAG);
  scene.SetPos2D(t, 50, 7, 0.5, 0.5, true, 0.5);
  EXPECT_TRUE(scene.holding);
  ask(10, 20);  // a change is open: no cache holds
  EXPECT_EQ(curve.builds, 4);
  scene.Accept("Move a track");
  scene.mondoDepth++;
  ChannelData* after = Curve(50, 50);
  rows.SetData(t, 50, 50, after);
  EXPECT_EQ(rows.computed, 4);
  EXPECT_GT(after->values[0], 100);
  ask(50, 50);
  EXPECT_EQ(curve.builds, 5);
}

TEST_F(ErrorCurveTest, RowsAreBitIdenticalOnOneAndFifteenThreads) {
  std::vector<int> ts;
  for (int i = 0; i < 6; ++i) ts.push_back(Offset({0.1 * i, -0.05 * i, -3.0 - i}, 0.3 * i + 0.1, 0, 99));
  static ParallelPool one, fifteen;
  static bool started = false;
  if (!started) {
    ParallelPool::Init(&one, 1);
    ParallelPool::Init(&fifteen, 15);
    started = true;
  }
  ParallelPool* const saved = ThePool;
  struct Result {
    std::vector<float> rows, rms, max;
  };
  auto run = [&](ParallelPool* pool) {
    ThePool = pool;
    Result r;
    TkErrorCache cache(&scene);
    for (int t : ts) cache.SetData(t, 0, 99, Curve(0, 99));
    for (int i = 0; i < cache.errors.Count(); ++i) r.rows.insert(r.rows.end(), cache.errors[i], cache.errors[i] + 100);
    ErrorCurve curve(&scene);
    curve.SetData(cam.row, 0, 99, 0, 0, Curve(0, 99));
    r.rms = curve.rmsError;
    r.max = curve.maxError;
    return r;
  };
  const Result a = run(nullptr), b = run(&one), c = run(&fifteen);
  ThePool = saved;
  for (const Result* r : {&b, &c}) {
    ASSERT_EQ(r->rows.size(), a.rows.size());
    EXPECT_EQ(std::memcmp(r->rows.data(), a.rows.data(), a.rows.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(r->rms.data(), a.rms.data(), a.rms.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(r->max.data(), a.max.data(), a.max.size() * sizeof(float)), 0);
  }
}

}  // namespace
