// The 360-VR pose polish step: the equations it needs, convergence onto the
// true pose from a disturbed one for each kind of track, and the retry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/base/globals.h"
#include "solver/partials.h"
#include "solver/tests/crankfixture.h"
#include "solver/vrpartials.h"
#include "solver/vrpolish.h"

namespace {

// A two-frame 360-VR shot with a known answer. The constructor poses the camera, and for other
// kinds an object under it, projects fixed points through frame 1 to get exact observations, and
// keeps that frame's pose in rot and pos. Tests spoil the pose with Disturb() and compare what
// VRPolishStep recovers with the kept copy. Poses are flat arrays, so frame 1 starts at rot + 9,
// pos + 3 and ang + 3.
struct Shot {
  Shot(int kind, bool rotOnly, int points, bool angles = false) {
    cam = fx.AddCamera(2, 60);
    fx.crank.lensTracks[0]->isVR = 1;
    for (int j = 0; j < 2; ++j) {
      const double eye[3] = {0.5 * j, -4, 1.5}, target[3] = {0.3, 0, 1};
      fx.SetWorldPose(cam, j, CrankFixture::LookAt(eye, target));
    }
    obj = cam;
    if (kind != OBJ_IS_CAM) {
      obj = fx.AddObject(cam, kind);
      for (int j = 0; j < 2; ++j) {
        CrankXform w{};
        const double a[3] = {0.1, 0.2 + 0.1 * j, -0.15};
        RotationFromAngles(w.rot, a, 1);
        w.pos[1] = 1;
        fx.SetWorldPose(obj, j, w);
      }
    }
    CrankObject* ot = Ot();
    ot->rotOnly = rotOnly;
    ot->posScale = 3;
    const double pts[5][3] = {{0.5, 3, 1.2}, {-2, -6, 0.4}, {0.2, -4.5, 5}, {3, -3, 1}, {-1, 1, -1}};
    for (int i = 0; i < points; ++i) {
      const int t = fx.AddTracker(obj, pts[i]);
      ot->trk[t]->active = 1;
      ObsFrame fr;
      // The projection uses the pose before any disturbance, so each observation fits the kept
      // pose up to rounding.
      SetupObsFrame(ot, 1, &fr);
      double c[3], xy[2];
      CameraVector(fr, ot->trk[t], c);
      VREquirect(c, xy);
      fx.Observe(obj, t, 1, xy[0], xy[1], 1 + 0.5 * i);
    }
    // Three angles for each of the two frames. A non-null ang also selects the angle branch in
    // Disturb().
    if (angles) {
      ot->ang = static_cast<double*>(std::calloc(6, sizeof(double)));
      ot->angSaved = static_cast<double*>(std::calloc(6, sizeof(double)));
      for (int j = 0; j < 2; ++j) AnglesFromRotation(ot->ang + 3 * j, ot->rot + 9 * j, ot->kind != OBJ_IS_CAM);
    }
    std::memcpy(rot, ot->rot + 9, sizeof rot);
    std::memcpy(pos, ot->pos + 3, sizeof pos);
  }
  CrankObject* Ot() { return fx.crank.objTracks[obj]; }
  // Moves frame 1 only. With angles, these change by 0.03, 0.06 and 0.09 and the matrix is rebuilt
  // from them, so both forms of the pose still agree.
  void Disturb() {
    CrankObject* ot = Ot();
    if (ot->ang) {
      for (int k = 0; k < 3; ++k) ot->ang[3 + k] += 0.03 * (k + 1);
      RotationFromAngles(ot->rot + 9, ot->ang + 3, ot->kind);
    } else {
      double D[9], old[9];
      const double a = 0.04, c = std::cos(a), s = std::sin(a);
      const double Rz[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
      std::memcpy(D, Rz, sizeof D);
      // The product overwrites its own right-hand factor, so the old matrix must be read from a
      // copy.
      std::memcpy(old, ot->rot + 9, sizeof old);
      for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
          ot->rot[9 + 3 * i + k] = D[3 * i] * old[k] + D[3 * i + 1] * old[3 + k] + D[3 * i + 2] * old[6 + k];
    }
    if (!ot->rotOnly) ot->pos[4] += 0.2;
  }
  CrankFixture fx;
  int cam = -1, obj = -1;
  double rot[9], pos[3];
};

// A point's direction gives two equations. Turning alone has three unknowns, so one point (2) is
// refused and two (4) are enough; turning and moving has six, so two points (4) are refused and
// three (6) just suffice. The result is -1 for a refusal and 0 for a step that has not yet
// converged.
TEST(VRPolish, NeedsTwoPointsTurningAndThreeMoving) {
  struct Case {
    bool rotOnly;
    int points, want;
  } cases[] = {{true, 1, -1}, {true, 2, 0}, {false, 2, -1}, {false, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rotOnly) + " " + std::to_string(c.points));
    Shot s(OBJ_IS_CAM, c.rotOnly, c.points);
    s.Disturb();
    EXPECT_EQ(VRPolishStep(&s.fx.crank, s.obj, 1, 0, 1), c.want);
  }
}

// The growth polishes a new frame before any pass has activated the points
// it estimated: what counts is a solved position, not the pass flag.
TEST(VRPolish, CountsSolvedPointsOutsideAPass) {
  struct Case {
    const char* name;
    int solved, active, want;
  } cases[] = {{"solved, not in a pass", 1, 0, 0}, {"in a pass, not solved", 0, 1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shot s(OBJ_IS_CAM, true, 2);
    for (CrankTracker* pt : s.Ot()->trk) pt->solved = c.solved, pt->active = c.active;
    s.Disturb();
    EXPECT_EQ(VRPolishStep(&s.fx.crank, s.obj, 1, 0, 1), c.want);
    // The error follows the same rule as the step: with no solved point it is not positive,
    // although the pose is disturbed.
    EXPECT_EQ(VRFrameRMS(&s.fx.crank, s.obj, 1, 0) > 0, c.solved == 1);
  }
}

TEST(VRPolish, ConvergesOntoTheTruePose) {
  struct Case {
    const char* name;
    int kind;
    bool rotOnly, angles;
  } cases[] = {{"camera", OBJ_IS_CAM, false, false},
               {"camera with angles", OBJ_IS_CAM, false, true},
               {"rotation only", OBJ_IS_CAM, true, false},
               {"object on its camera", OBJ_ON_CAM, false, false},
               {"object in the world", OBJ_IN_WLD, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Shot s(c.kind, c.rotOnly, 5, c.angles);
    s.Disturb();
    Crank* k = &s.fx.crank;
    const double before = VRFrameRMS(k, s.obj, 1, 0);
    // Makes sure the disturbance is visible in the error; otherwise the convergence checks below
    // would prove nothing.
    EXPECT_GT(before, 1e-3);
    int rc = 0, steps = 0;
    // Both 1 (converged) and -1 (refused) end the loop, so the check on rc afterwards tells them
    // apart and also catches a run that uses up its 30 steps.
    while (rc == 0 && steps < 30) {
      rc = VRPolishStep(k, s.obj, 1, 0, 1);
      ++steps;
    }
    EXPECT_EQ(rc, 1);
    EXPECT_LT(VRFrameRMS(k, s.obj, 1, 0), 1e-6);
    CrankObject* ot = s.Ot();
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(ot->rot[9 + i], s.rot[i], 1e-5) << i;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(ot->pos[3 + i], s.pos[i], 1e-4) << i;
  }
}

// A retry applies the kept step again, scaled by the new alpha; locked
// unknowns do not move.
TEST(VRPolish, RetryScalesTheKeptStepAndLocksHold) {
  Shot s(OBJ_IS_CAM, false, 5);
  s.Disturb();
  Crank* k = &s.fx.crank;
  CrankObject* ot = s.Ot();
  double p0[3];
  std::memcpy(p0, ot->pos + 3, sizeof p0);
  ASSERT_EQ(VRPolishStep(k, s.obj, 1, 0, 1), 0);
  double full[3];
  for (int i = 0; i < 3; ++i) full[i] = ot->pos[3 + i] - p0[i];
  // Only the position is put back, because only the position is compared after the retry.
  std::memcpy(ot->pos + 3, p0, sizeof p0);
  ot->trk[0]->obs[5] = 0;  // a retry builds nothing: a changed frame does not matter
  ASSERT_EQ(VRPolishStep(k, s.obj, 1, 1, 0.25), 0);
  // With alpha 0.25, a coordinate that the full step moved by 0.2 must now move by 0.05.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(ot->pos[3 + i] - p0[i], 0.25 * full[i], 1e-12);

  Shot h(OBJ_IS_CAM, false, 5);
  h.Disturb();
  std::vector<uint8_t> hold(2, 0);
  // One byte per frame; this one belongs to frame 1. The position must then stay exactly equal,
  // not merely close.
  hold[1] = 1;
  h.Ot()->holdBytes = hold.data();
  std::memcpy(p0, h.Ot()->pos + 3, sizeof p0);
  ASSERT_GE(VRPolishStep(&h.fx.crank, h.obj, 1, 0, 1), 0);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(h.Ot()->pos[3 + i], p0[i]);
  // hold is declared after h and so is destroyed first; clearing the pointer keeps h from being
  // torn down with a dangling one.
  h.Ot()->holdBytes = nullptr;
}

}  // namespace
