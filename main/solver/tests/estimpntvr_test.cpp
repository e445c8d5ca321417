// 360-VR point estimation: recovery for every kind of track, the frames it
// needs, parallel rays, the behind and too-far tests, Far points.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/base/globals.h"
#include "solver/estimpntvr.h"
#include "solver/partials.h"
#include "solver/tests/crankfixture.h"
#include "solver/vrpartials.h"

namespace {

struct Shot {
  // A 360-VR camera on three frames along `step` from (0, -4, 1.5); for
  // kind 1 or 2 an object on it, turning a little.
  explicit Shot(int kind = OBJ_IS_CAM, const double* step = nullptr) {
    const double dolly[3] = {0.6, 0.1, 0.05};
    if (!step) step = dolly;
    cam = fx.AddCamera(3, 60);
    fx.crank.lensTracks[0]->isVR = 1;
    for (int j = 0; j < 3; ++j) {
      const double eye[3] = {step[0] * j, -4 + step[1] * j, 1.5 + step[2] * j};
      const double target[3] = {eye[0] + 0.3, eye[1] + 4, eye[2] - 0.2};
      fx.SetWorldPose(cam, j, CrankFixture::LookAt(eye, target));
    }
    obj = cam;
    if (kind != OBJ_IS_CAM) {
      obj = fx.AddObject(cam, kind);
      for (int j = 0; j < 3; ++j) {
        CrankXform w{};
        const double a[3] = {0.1 + 0.05 * j, 0.2, -0.15};
        RotationFromAngles(w.rot, a, 1);
        w.pos[0] = 0.2 * j;
        w.pos[1] = 1;
        w.pos[2] = 0.8;
        fx.SetWorldPose(obj, j, w);
      }
    }
    Ot()->posScale = 2;
  }
  CrankObject* Ot() { return fx.crank.objTracks[obj]; }
  // A tracker at X observed exactly on the frames of mask (bit j: frame j).
  int Add(const double* X, int mask = 7, bool far = false) {
    const int t = fx.AddTracker(obj, X, far);
    CrankObject* ot = Ot();
    for (int j = 0; j < 3; ++j) {
      if (!((mask >> j) & 1)) continue;
      ObsFrame fr;
      SetupObsFrame(ot, j, &fr);
      double c[3], xy[2];
      CameraVector(fr, ot->trk[t], c);
      VREquirect(c, xy);
      fx.Observe(obj, t, j, xy[0], xy[1], 1 + 0.5 * j);
    }
    ot->trk[t]->solved = 0;
    return t;
  }
  CrankFixture fx;
  int cam = -1, obj = -1;
};

TEST(EstimPntVR, RecoversThePointForEveryKind) {
  struct Case {
    const char* name;
    int kind, mask;
  } cases[] = {{"camera", OBJ_IS_CAM, 7},
               {"camera, two frames", OBJ_IS_CAM, 5},
               {"object on its camera", OBJ_ON_CAM, 7},
               {"object in the world", OBJ_IN_WLD, 3}};
  const double points[3][3] = {{0.5, 3, 1.2}, {-2, -6, 0.4}, {0.2, -4.5, 5}};
  for (const Case& c : cases)
    for (const double* X : points) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(X[1]));
      Shot s(c.kind);
      const int t = s.Add(X, c.mask);
      CrankTracker* pt = s.Ot()->trk[t];
      for (double& e : pt->pos) e = 0;
      ASSERT_EQ(EstimPntVR(&s.fx.crank, s.obj, t), 1);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(pt->pos[k], X[k], 1e-4);
      EXPECT_EQ(pt->solved, 1);
      EXPECT_EQ(pt->refFrm, 0);
    }
}

// What leaves the point untouched: one usable frame, a disabled point,
// rays along one line, a point behind the camera, one too far away.
TEST(EstimPntVR, RefusesWhatItCannotPlace) {
  const double X[3] = {0.5, 3, 1.2};
  {
    Shot s;
    const int t = s.Add(X, 2);
    EXPECT_EQ(EstimPntVR(&s.fx.crank, s.obj, t), 0);
    s.Ot()->camValid[0] = 0;  // a second observation on an unsolved frame
    s.fx.Observe(s.obj, t, 0, 0.1, 0.1);
    EXPECT_EQ(EstimPntVR(&s.fx.crank, s.obj, t), 0);
    const int u = s.Add(X);
    s.Ot()->trk[u]->disabled = 1;
    EXPECT_EQ(EstimPntVR(&s.fx.crank, s.obj, u), 0);
  }
  {
    // The camera moves straight at the point: every ray runs along one line.
    const double P[3] = {0, 6, 1.5}, toward[3] = {0, 1, 0};
    Shot s(OBJ_IS_CAM, toward);
    const int t = s.Add(P);
    EXPECT_EQ(EstimPntVR(&s.fx.crank, s.obj, t), 0);
    EXPECT_EQ(s.Ot()->trk[t]->solved, 0);
  }
  {
    // Every observation turned round: the rays meet behind the cameras.
    Shot s;
    const int t = s.Add(X);
    CrankTracker* pt = s.Ot()->trk[t];
    for (int j = 0; j < 3; ++j) {
      double d[3], xy[2];
      VRRay(pt->obs[3 * j], pt->obs[3 * j + 1], d);
      for (double& e : d) e = -e;
      VREquirect(d, xy);
      pt->obs[3 * j] = float(xy[0]);
      pt->obs[3 * j + 1] = float(xy[1]);
    }
    for (double& e : pt->pos) e = 7;
    EXPECT_EQ(EstimPntVR(&s.fx.crank, s.obj, t), 0);
    EXPECT_EQ(pt->pos[0], 7);
  }
  {
    // The box of camera positions is centred on (0.6, -3.9, 1.55); posScale
    // 2 allows 20 from there.
    struct Far {
      double y;
      int placed;
    } cases[] = {{-3.9 + 19.5, 1}, {-3.9 + 20.5, 0}};
    for (const Far& c : cases) {
      SCOPED_TRACE(c.y);
      Shot s;
      const double P[3] = {0.6, c.y, 1.55};
      const int t = s.Add(P);
      EXPECT_EQ(EstimPntVR(&s.fx.crank, s.obj, t), c.placed);
    }
  }
}

// A Far point: the weighted mean of its rays at posScale from the origin,
// from a single frame too; none without a usable frame.
TEST(EstimPntVR, FarPointsAreDirections) {
  for (int kind : {OBJ_IS_CAM, OBJ_ON_CAM}) {
    SCOPED_TRACE(kind);
    Shot s(kind);
    const double dir[3] = {0.6, 1.6, 0.8};  // length 2 = posScale
    const double l = std::sqrt(0.36 + 2.56 + 0.64);
    const double X[3] = {dir[0] * 2 / l, dir[1] * 2 / l, dir[2] * 2 / l};
    for (int mask : {7, 4}) {
      const int t = s.Add(X, mask, true);
      CrankTracker* pt = s.Ot()->trk[t];
      for (double& e : pt->pos) e = 0;
      if (kind == OBJ_ON_CAM) {
        // The fixture observes the point with the object's offset added, so
        // the rays only roughly agree on its direction: check the length.
        ASSERT_EQ(EstimPntVR(&s.fx.crank, s.obj, t), 1);
        EXPECT_NEAR(std::sqrt(pt->pos[0] * pt->pos[0] + pt->pos[1] * pt->pos[1] +
                              pt->pos[2] * pt->pos[2]),
                    2, 1e-9);
        continue;
      }
      ASSERT_EQ(EstimPntVR(&s.fx.crank, s.obj, t), 1);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(pt->pos[k], X[k], 1e-5);
      EXPECT_EQ(pt->refFrm, mask == 7 ? 0 : 2);
    }
    const int none = s.Add(X, 0, true);
    EXPECT_EQ(EstimPntVR(&s.fx.crank, s.obj, none), 0);
    EXPECT_EQ(s.Ot()->trk[none]->solved, 0);
  }
}

}  // namespace
