// Tripod and 360-VR frame estimation, and the 360-VR resection optimiser.
#include "solver/estimtripod.h"

#include <gtest/gtest.h>

#include <cstring>

#include "solver/tests/estimscene.h"
#include "solver/tests/testpools.h"
#include "solver/vrchurch.h"

namespace {

// A tripod camera at the origin with far trackers observed where given.
struct Tripod : EstimScene {
  Tripod() : EstimScene(1, 60) {
    Obj()->rotOnly = 1;
    const double eye[3] = {0, 0, 0}, at[3] = {0, 1, 0};
    Pose(0, eye, at);
  }
  void Far(const double* dir, double u, double v) {
    const int t = fx.AddTracker(cam, dir, true);
    fx.Observe(cam, t, 0, u, v);
  }
  double Focal() const { return fx.crank.objTracks[cam]->lensTrack->focal *
                                fx.crank.objTracks[cam]->lensTrack->zoom[0]; }
};

TEST(EstimTripodCam, PairAngleGivesTheFocalLength) {
  // Two trackers `deg` apart seen at u = ±1 on the centre line: focal
  // 1/tan(deg/2). Views wider than about 127° need the lowered bracket.
  struct Case {
    double deg;
  } cases[] = {{90}, {40}, {150}, {170}};
  for (const Case& c : cases) {
    Tripod s;
    const double h = c.deg / 2 * kPi / 180;
    const double a[3] = {std::sin(h), std::cos(h), 0}, b[3] = {-std::sin(h), std::cos(h), 0};
    s.Far(a, 1, 0);
    s.Far(b, -1, 0);
    ASSERT_EQ(EstimTripodCam(&s.fx.crank, s.cam, 0, 1), 1) << c.deg;
    EXPECT_NEAR(s.Focal(), 1 / std::tan(h), 1e-5) << c.deg;
    // The first tracker's direction lands on its ray.
    const double* R = s.Obj()->rot;
    double r[3];
    for (int i = 0; i < 3; ++i) r[i] = R[3 * i] * a[0] + R[3 * i + 1] * a[1] + R[3 * i + 2] * a[2];
    EXPECT_NEAR(-s.Focal() * r[0] / r[2], 1, 1e-5) << c.deg;
    EXPECT_NEAR(r[1], 0, 1e-9) << c.deg;
  }
}

TEST(EstimTripodCam, FailsWithoutAMatchingFocalOrEnoughTrackers) {
  // Opposite directions: no focal length makes the rays 180° apart, and
  // the turn about them is open; also with the field of view known.
  for (int solveFov : {0, 1}) {
    Tripod s;
    const double a[3] = {1, 0, 0}, b[3] = {-1, 0, 0};
    s.Far(a, 0.5, 0);
    s.Far(b, -0.5, 0);
    const double before = s.Obj()->rot[0];
    EXPECT_EQ(EstimTripodCam(&s.fx.crank, s.cam, 0, solveFov), 0);
    EXPECT_EQ(s.Obj()->rot[0], before);
  }
  Tripod one;
  const double a[3] = {0, 1, 0};
  one.Far(a, 0, 0);
  EXPECT_EQ(EstimTripodCam(&one.fx.crank, one.cam, 0, 1), 0);
}

TEST(EstimTripodCam, RecoversTheRotationWithAKnownLens) {
  Tripod s;
  const double at[3] = {3, 10, 2}, eye[3] = {0, 0, 0};
  s.Pose(0, eye, at);
  double truth[9];
  std::memcpy(truth, s.Obj()->rot, sizeof truth);
  for (int i = 0; i < 8; ++i) {
    double d[3] = {3 + std::sin(i * 1.3) * 3, 10, 2 + std::cos(i * 2.1) * 2};
    const double l = Norm(d);
    for (double& x : d) x /= l;
    s.fx.AddTracker(s.cam, d, true);
  }
  s.fx.ProjectAll();
  for (int k = 0; k < 9; ++k) s.Obj()->rot[k] = k % 4 == 0;
  ASSERT_EQ(EstimTripodCam(&s.fx.crank, s.cam, 0, 0), 1);
  EXPECT_LT(RotDiff(s.Obj()->rot, truth), 1e-5);
}

// The equirectangular observation of X from (R, C).
void Equirect(const double* R, const double* C, const double* X, double* uv) {
  double d[3], q[3];
  for (int k = 0; k < 3; ++k) d[k] = X[k] - C[k];
  for (int i = 0; i < 3; ++i) q[i] = R[3 * i] * d[0] + R[3 * i + 1] * d[1] + R[3 * i + 2] * d[2];
  const double l = Norm(q);
  uv[0] = std::atan2(q[0], -q[2]) / kPi;
  uv[1] = std::asin(-q[1] / l) / (kPi / 2);
}

struct VRShot : EstimScene {
  double eye[3] = {1.5, -2, 0.7};
  double truth[9];
  VRShot(int n, int nfar = 0) : EstimScene(1, 60) {
    Cam()->isVR = 1;
    const double at[3] = {4, 3, 1};
    Pose(0, eye, at);
    std::memcpy(truth, Obj()->rot, sizeof truth);
    for (int i = 0; i < n; ++i) {
      // Points all around the camera.
      const double p[3] = {eye[0] + 5 * std::sin(2.1 * i), eye[1] + 5 * std::cos(2.1 * i),
                           eye[2] + 3 * std::sin(1.3 * i + 0.4)};
      const int t = fx.AddTracker(cam, p, i < nfar);
      double uv[2];
      if (i < nfar) {
        const double zero[3] = {0, 0, 0};
        Equirect(truth, zero, p, uv);
      } else {
        Equirect(truth, eye, p, uv);
      }
      fx.Observe(cam, t, 0, uv[0], uv[1]);
    }
    std::memset(Obj()->rot, 0, 9 * sizeof(double));
    std::memset(Obj()->pos, 0, 3 * sizeof(double));
  }
};

TEST(EstimVRCam, FindsPositionAndRotationAtAnyThreadCount) {
  double first[12];
  for (int threads : {0, 15}) {
    UsePool pool(threads);
    VRShot s(10);
    ASSERT_EQ(EstimVRCam(&s.fx.crank, s.cam, 0), 1) << threads;
    EXPECT_LT(Dist(s.Obj()->pos, s.eye), 1e-3) << threads;
    EXPECT_LT(RotDiff(s.Obj()->rot, s.truth), 1e-3) << threads;
    if (threads == 0) {
      std::memcpy(first, s.Obj()->rot, 9 * sizeof(double));
      std::memcpy(first + 9, s.Obj()->pos, 3 * sizeof(double));
    } else {
      EXPECT_EQ(std::memcmp(first, s.Obj()->rot, 9 * sizeof(double)), 0);
      EXPECT_EQ(std::memcmp(first + 9, s.Obj()->pos, 3 * sizeof(double)), 0);
    }
  }
}

TEST(EstimVRCam, NeedsThreeTrackersThatAreNotFar) {
  struct Case {
    int n, nfar, ok;
  } cases[] = {{3, 3, 0}, {5, 3, 0}, {6, 3, 1}};
  for (const Case& c : cases) {
    VRShot s(c.n, c.nfar);
    EXPECT_EQ(EstimVRCam(&s.fx.crank, s.cam, 0), c.ok) << c.n << " " << c.nfar;
  }
}

TEST(EstimVRCam, FarTrackersKeepTheirDirections) {
  // Far positions are directions; centring them with the others would bend
  // them and the pose with them.
  VRShot s(9, 3);
  ASSERT_EQ(EstimVRCam(&s.fx.crank, s.cam, 0), 1);
  EXPECT_LT(Dist(s.Obj()->pos, s.eye), 1e-3);
  EXPECT_LT(RotDiff(s.Obj()->rot, s.truth), 1e-3);
}

TEST(VRChurchOpt, ReflectionCostsTwoMoreThanItsMisfit) {
  // Observed directions = F·a for the world directions a seen from the
  // origin: F a rotation fits with misfit 0, F a reflection costs 2.
  struct Case {
    double F[9];
    double cost;
  } cases[] = {{{0, -1, 0, 1, 0, 0, 0, 0, 1}, 0}, {{1, 0, 0, 0, 1, 0, 0, 0, -1}, 2},
               {{-1, 0, 0, 0, -1, 0, 0, 0, -1}, 2}};
  const double pts[15] = {1, 0.2, 0, 0, 1, 0.3, -0.4, 0, 1, 0.5, 0.5, -0.5, -1, 0.3, 0.2};
  for (const Case& c : cases) {
    double obs[15];
    for (int i = 0; i < 5; ++i) {
      double a[3] = {pts[3 * i], pts[3 * i + 1], pts[3 * i + 2]};
      const double l = Norm(a);
      for (double& x : a) x /= l;
      for (int r = 0; r < 3; ++r)
        obs[3 * i + r] = c.F[3 * r] * a[0] + c.F[3 * r + 1] * a[1] + c.F[3 * r + 2] * a[2];
    }
    const unsigned char far[5] = {1, 1, 1, 1, 1};  // directions: the position does not matter
    VRChurchOpt opt;
    opt.Setup(3);
    opt.Load(5, pts, obs, far);
    EXPECT_NEAR(opt.Evaluate(), c.cost, 1e-9);
  }
}

}  // namespace
