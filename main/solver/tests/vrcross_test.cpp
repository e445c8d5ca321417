// The 360-VR cross-frame prediction: the failure codes, a pure rotation
// against a move with parallax.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/base/globals.h"
#include "solver/partials.h"
#include "solver/tests/crankfixture.h"
#include "solver/vrcross.h"
#include "solver/vrpartials.h"

namespace {

const double kPoints[6][3] = {{0.5, 3, 1.2}, {-2, -6, 0.4}, {0.2, -4.5, 5},
                              {3, -3, 1},    {-1, 1, -1},  {4, 2, 2}};

// Two frames of a 360-VR camera: the second turned, and moved by `move`.
struct Pair {
  explicit Pair(double move) {
    cam = fx.AddCamera(2, 60);
    fx.crank.lensTracks[0]->isVR = 1;
    const double eye0[3] = {0, -1, 1}, at0[3] = {1, 3, 1};
    const double eye1[3] = {move, -1 + 0.5 * move, 1}, at1[3] = {-2, 2, 1.4};
    fx.SetWorldPose(cam, 0, CrankFixture::LookAt(eye0, at0));
    fx.SetWorldPose(cam, 1, CrankFixture::LookAt(eye1, at1));
  }
  // A point observed on the frames of mask.
  void Add(const double* X, int mask = 3) {
    const int t = fx.AddTracker(cam, X);
    CrankObject* ot = fx.crank.objTracks[cam];
    for (int j = 0; j < 2; ++j) {
      if (!((mask >> j) & 1)) continue;
      ObsFrame fr;
      SetupObsFrame(ot, j, &fr);
      double c[3], xy[2];
      CameraVector(fr, ot->trk[t], c);
      VREquirect(c, xy);
      fx.Observe(cam, t, j, xy[0], xy[1]);
    }
  }
  double Predict(int* k) { return CrossPredictVR(&fx.crank, cam, 0, 1, k); }
  CrankFixture fx;
  int cam = -1;
};

TEST(VRCross, TooFewPairsGiveTheirCode) {
  for (int n = 0; n <= 3; ++n) {
    SCOPED_TRACE(n);
    Pair p(0.5);
    for (int i = 0; i < n; ++i) p.Add(kPoints[i]);
    p.Add(kPoints[5], 1);  // seen on the reference frame only: not a pair
    int k = -9;
    EXPECT_EQ(p.Predict(&k), -(n + 1));
    EXPECT_EQ(k, n);
  }
}

// A turn alone is explained whatever the count; a move is not, the more
// the further it goes.
TEST(VRCross, ParallaxGrowsWithTheMove) {
  double last = -1;
  for (double move : {0.0, 0.3, 1.0}) {
    for (int n : {4, 6}) {
      SCOPED_TRACE(std::to_string(move) + " " + std::to_string(n));
      Pair p(move);
      for (int i = 0; i < n; ++i) p.Add(kPoints[i]);
      int k = 0;
      const double m = p.Predict(&k);
      EXPECT_EQ(k, n);
      if (move == 0) {
        EXPECT_NEAR(m, 0, 1e-6);
      } else {
        EXPECT_GT(m, 1e-3);
        if (n == 6) {
          EXPECT_GT(m, last);
          last = m;
        }
      }
    }
  }
}

// Reference rays all at right angles to one direction (points on the
// horizon plane of the first camera) cannot fix a rotation.
TEST(VRCross, CoplanarReferenceRays) {
  Pair p(0.5);
  const double flat[5][3] = {{3, 3, 1}, {-2, -4, 1}, {4, -1, 1}, {-3, 2, 1}, {0.5, -6, 1}};
  for (const double* X : flat) p.Add(X);
  int k = 0;
  EXPECT_EQ(p.Predict(&k), -6);
  EXPECT_EQ(k, 5);
}

}  // namespace
