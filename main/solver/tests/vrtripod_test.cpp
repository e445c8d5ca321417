// The 360-VR tripod frame rotation from Far points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "core/base/globals.h"
#include "solver/tests/crankfixture.h"
#include "solver/vrpartials.h"
#include "solver/vrtripod.h"

namespace {

// A one-frame 360-VR camera at the origin that may only turn, with its true pose kept in truth.
// Add() makes observations from truth and not from the camera's current pose, so Forget() can
// overwrite that pose and VRTripodCam has only the observations to work from.
struct Tripod {
  Tripod() {
    cam = fx.AddCamera(1, 60);
    fx.crank.lensTracks[0]->isVR = 1;
    const double eye[3] = {0, 0, 0}, target[3] = {1, 3, 0.5};
    truth = CrankFixture::LookAt(eye, target);
    fx.SetWorldPose(cam, 0, truth);
    Ot()->rotOnly = 1;
    Ot()->posScale = 4;
  }
  CrankObject* Ot() { return fx.crank.objTracks[cam]; }
  // A tracker along dir, observed exactly through the true rotation.
  int Add(const double* dir, bool far = true, bool observed = true) {
    const double l = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    // The direction is scaled to length 4, equal to the posScale set above, so the lengths in the
    // direction tables do not matter.
    const double X[3] = {dir[0] / l * 4, dir[1] / l * 4, dir[2] / l * 4};
    const int t = fx.AddTracker(cam, X, far);
    Ot()->trk[t]->active = 1;
    if (observed) {
      double c[3], xy[2];
      // No translation is subtracted, because the camera sits at the origin.
      for (int i = 0; i < 3; ++i)
        c[i] = truth.rot[3 * i] * X[0] + truth.rot[3 * i + 1] * X[1] + truth.rot[3 * i + 2] * X[2];
      VREquirect(c, xy);
      fx.Observe(cam, t, 0, xy[0], xy[1]);
    }
    return t;
  }
  // Forgets the pose: the routine must find it.
  void Forget() {
    const double junk[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(Ot()->rot, junk, sizeof junk);
    Ot()->pos[0] = 5;
  }
  CrankFixture fx;
  CrankXform truth;
  int cam = -1;
};

// The first three must be linearly independent, since the smallest case uses only those; their
// determinant is about 1.27.
const double kDirs[5][3] = {{1, 0.2, 0.1}, {-0.3, 1, 0.4}, {0.2, -0.5, 1}, {-1, -1, -0.2}, {0.5, 0.5, -1}};

TEST(VRTripod, RotationFromThreeFarPointsAndMore) {
  // Three directions are the minimum; five check that surplus points still give the same rotation.
  for (int count : {3, 5}) {
    SCOPED_TRACE(count);
    Tripod t;
    for (int i = 0; i < count; ++i) t.Add(kDirs[i]);
    t.Forget();
    ASSERT_EQ(VRTripodCam(&t.fx.crank, t.cam, 0), 1);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(t.Ot()->rot[i], t.truth.rot[i], 1e-6) << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(t.Ot()->pos[i], 0);
    // Every observed ray reproduced.
    EXPECT_LT(VRFrameRMS(&t.fx.crank, t.cam, 0, 0), 1e-6);
  }
}

// Too few Far points (near, unsolved and unobserved ones do not count),
// directions in one plane: nothing is written.
TEST(VRTripod, RefusesWithoutThreeIndependentDirections) {
  struct Case {
    const char* name;
    std::function<void(Tripod&)> build;
  } cases[] = {
      {"two far points", [](Tripod& t) {
         t.Add(kDirs[0]);
         t.Add(kDirs[1]);
       }},
      {"two far, one near", [](Tripod& t) {
         t.Add(kDirs[0]);
         t.Add(kDirs[1]);
         t.Add(kDirs[2], false);
       }},
      {"two far, one unobserved", [](Tripod& t) {
         t.Add(kDirs[0]);
         t.Add(kDirs[1]);
         t.Add(kDirs[2], true, false);
       }},
      {"two far, one unsolved", [](Tripod& t) {
         t.Add(kDirs[0]);
         t.Add(kDirs[1]);
         // The tracker stays Far and observed, so solved is the only condition that fails here.
         t.Ot()->trk[t.Add(kDirs[2])]->solved = 0;
       }},
      {"directions in one plane", [](Tripod& t) {
         // Four distinct directions pass a simple count, but all have z = 0 and (1, 1, 0) is the
         // sum of the first two, so they span only a plane.
         const double d[4][3] = {{1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, -2, 0}};
         for (const double* e : d) t.Add(e);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tripod t;
    c.build(t);
    t.Forget();
    EXPECT_EQ(VRTripodCam(&t.fx.crank, t.cam, 0), 0);
    EXPECT_EQ(t.Ot()->pos[0], 5);
    EXPECT_EQ(t.Ot()->rot[0], 1);
  }
}

}  // namespace
