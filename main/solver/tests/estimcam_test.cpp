// Frame pose estimation and the pose polish: first poses by case, the
// parameter counts, lens modes, the error measure and the axis helpers.
#include "solver/estimcam.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/matrix.h"
#include "solver/estimdlt.h"
#include "solver/tests/estimscene.h"

namespace {

// A free camera looking at a cloud of points from eye, with the true pose
// kept and the frame's pose cleared.
struct Free : EstimScene {
  double eye[3] = {4, -15, 3};
  double truth[9];
  // Both frames get the same pose, so the rotation copied from frame 0 is also the truth for frame
  // 1, the frame the tests disturb. ProjectAll has to run after the poses and points are set and
  // before a test changes them, since the observations are what define the right answer.
  Free(int n, double fov = 40) : EstimScene(2, fov) {
    const double at[3] = {0, 0, 0};
    Pose(0, eye, at);
    Pose(1, eye, at);
    const double c[3] = {0, 0, 0};
    Points(n, c, 2.5);
    fx.ProjectAll();
    std::memcpy(truth, Obj()->rot, sizeof truth);
  }
  // Moves the frame's pose a little off the truth.
  void Nudge(int j, bool position = true) {
    // Frame j owns three doubles in pos and nine in rot, row by row.
    CrankObject* o = Obj();
    if (position) {
      o->pos[3 * j] += 0.3;
      o->pos[3 * j + 2] -= 0.2;
    }
    // Turns the first two rows of R into each other by 0.03 rad, about 1.7 degrees, which is a
    // roll about the camera's own third axis. R stays orthonormal, so the start is a proper
    // rotation.
    const double c = std::cos(0.03), s = std::sin(0.03);
    double* R = o->rot + 9 * j;
    for (int col = 0; col < 3; ++col) {
      // Both old values are read first because the next two lines overwrite them.
      const double a = R[col], b = R[3 + col];
      R[col] = c * a - s * b;
      R[3 + col] = s * a + c * b;
    }
  }
  // Lowers the count of active frames together with the flag, so call it once for a frame that is
  // still valid.
  void Invalidate(int j) {
    Obj()->camValid[j] = 0;
    --Obj()->nActFrm;
  }
};

TEST(EstimCam, FindsAnUnposedFrameWithItsFieldOfView) {
  Free s(12, 40);
  s.Invalidate(1);
  // Wipes frame 1's rotation so that the result can't be the old one handed back.
  std::memset(s.Obj()->rot + 9, 0, 9 * sizeof(double));
  s.Cam()->zoom[1] = 1.2;  // start from a wrong field of view
  // The -1 goes with a frame that has no pose yet; the tests that start from a nudged pose pass 0
  // there. The last argument is 0 so that the field of view is solved too.
  ASSERT_EQ(EstimCam(&s.fx.crank, s.cam, 1, -1, 0), 1);
  EXPECT_EQ(s.Obj()->camValid[1], 1);
  // Invalidate took the count from 2 to 1, so a successful estimate has to raise it again as well
  // as set the flag.
  EXPECT_EQ(s.Obj()->nActFrm, 2);
  EXPECT_LT(Dist(s.Obj()->pos + 3, s.eye), 1e-3);
  EXPECT_LT(RotDiff(s.Obj()->rot + 9, s.truth), 1e-4);
  EXPECT_NEAR(s.Cam()->zoom[1], 1, 1e-4);
}

TEST(EstimCam, LensModeDecidesWhetherTheFocalMoves) {
  // Mode 0 keeps the zoom, mode 1 keeps it only when the field of view is known, and modes 2 and 3
  // solve it. With a lock, mode 2 goes to the lock's value.
  struct Case {
    int lensMode, fovKnown;
    bool lock;
    double zoomAfter;  // negative: solved back to the truth (1)
  } cases[] = {{0, 0, false, 1.05}, {1, 1, false, 1.05}, {1, 0, false, -1},
               {3, 0, false, -1},   {2, 0, false, -1},   {2, 0, true, 0.9}};
  for (const Case& c : cases) {
    Free s(12, 40);
    s.Cam()->lensMode = c.lensMode;
    s.Cam()->zoom[1] = 1.05;
    if (c.lock) {
      s.Cam()->fovLock = static_cast<double*>(std::calloc(2, sizeof(double)));
      // The lock holds a focal length while zoom is a ratio to the base focal, so 0.9 times the
      // focal comes back as zoom 0.9.
      s.Cam()->fovLock[1] = 0.9 * s.Cam()->focal;
    }
    s.Nudge(1);
    EstimCam(&s.fx.crank, s.cam, 1, 0, c.fovKnown);
    if (c.zoomAfter < 0)
      EXPECT_NEAR(s.Cam()->zoom[1], 1, 1e-4) << c.lensMode;
    else
      EXPECT_DOUBLE_EQ(s.Cam()->zoom[1], c.zoomAfter) << c.lensMode;
  }
}

TEST(EstimCamDeathTest, UnknownLensModeAsserts) {
  Free s(8);
  s.Cam()->lensMode = 4;
  // The pattern is matched against the dying process's error output, so rewording the asserted
  // expression breaks this test.
  EXPECT_DEATH(EstimCam(&s.fx.crank, s.cam, 1, 0, 0), "elm == -1");
}

TEST(PolishCam, ParameterCountDecidesTheTrackersNeeded) {
  // Tripod with the field of view: 4 parameters, 2 trackers; free camera
  // with it: 7 parameters, 4 trackers.
  struct Case {
    // A tracker gives two equations, u and v. For the tripod, 1 tracker gives 2 against 4
    // parameters and 2 give 4; for the free camera, 3 give 6 against 7 and 4 give 8.
    bool tripod;
    int trackers, ok;
  } cases[] = {{true, 1, 0}, {true, 2, 1}, {false, 3, 0}, {false, 4, 1}};
  for (const Case& c : cases) {
    Free s(c.trackers);
    s.Obj()->rotOnly = c.tripod;
    // Only the rotation is nudged, because a tripod solve has no position parameters with which to
    // undo a shift.
    s.Nudge(1, /*position=*/false);
    s.Cam()->zoom[1] = 1.02;
    EXPECT_EQ(PolishCam(&s.fx.crank, s.cam, 1, 1), c.ok) << c.tripod << " " << c.trackers;
    if (c.ok) {
      EXPECT_NEAR(s.Cam()->zoom[1], 1, 1e-4);
    }
  }
}

TEST(PolishCam, ReturnsToTheTruthFromANudge) {
  Free s(10);
  s.Nudge(1);
  ASSERT_EQ(PolishCam(&s.fx.crank, s.cam, 1, 0), 1);
  EXPECT_LT(Dist(s.Obj()->pos + 3, s.eye), 1e-4);
  EXPECT_LT(RotDiff(s.Obj()->rot + 9, s.truth), 1e-5);
  EXPECT_LT(FrameRMS(&s.fx.crank, s.cam, 1, 0), 1e-6);
}

TEST(PolishCam, UnsolvableSystemFailsAndKeepsTheStart) {
  Free s(10);
  s.Nudge(1);
  // Nine rotation values followed by three position values.
  double start[12];
  std::memcpy(start, s.Obj()->rot + 9, 9 * sizeof(double));
  std::memcpy(start + 9, s.Obj()->pos + 3, 3 * sizeof(double));
  // Observations are stored as u, v and weight per frame, so index 3 is u on frame 1. The NaN
  // spreads into the sums of the whole system, and no step can be solved.
  s.Obj()->trk[2]->obs[3 * 1] = NAN;
  EXPECT_EQ(PolishCam(&s.fx.crank, s.cam, 1, 0), 0);
  // Compared byte for byte: a failed polish may not leave even a rounding change behind.
  EXPECT_EQ(std::memcmp(start, s.Obj()->rot + 9, 9 * sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(start + 9, s.Obj()->pos + 3, 3 * sizeof(double)), 0);
}

TEST(PolishCam, WorldLockTakesTheRollOffEveryValidFrame) {
  Free s(10);
  CrankObject* o = s.Obj();
  o->UseWorldLocks();
  ASSERT_NE(o->ang, nullptr);
  for (int j = 0; j < 2; ++j) {
    // The third angle is the roll. Both frames get one, and the matrices are rebuilt from the
    // angles so that the two forms of the pose agree.
    o->ang[3 * j + 2] = 0.05;
    RotationFromAngles(o->rot + 9 * j, o->ang + 3 * j, 0);
  }
  o->pos[3] += 0.2;
  ASSERT_EQ(PolishCam(&s.fx.crank, s.cam, 1, 0), 1);
  // Frame 0 is not the frame being polished, yet its roll must be exactly zero afterwards.
  EXPECT_EQ(o->ang[2], 0);  // the other valid frame too
  EXPECT_EQ(o->ang[3 + 2], 0);
  EXPECT_LT(Dist(o->pos + 3, s.eye), 1e-4);
}

TEST(PolishCam, HeldFrameKeepsItsPosition) {
  Free s(10);
  CrankObject* o = s.Obj();
  // One byte per frame; calloc leaves frame 0 unheld.
  o->holdBytes = static_cast<uint8_t*>(std::calloc(2, 1));
  o->holdBytes[1] = 1;
  double start[3];
  std::memcpy(start, o->pos + 3, sizeof start);
  // The position stays at the truth, since a held frame could not return from a shifted one and
  // the rotation check would then fail.
  s.Nudge(1, /*position=*/false);
  ASSERT_EQ(PolishCam(&s.fx.crank, s.cam, 1, 0), 1);
  EXPECT_EQ(std::memcmp(start, o->pos + 3, sizeof start), 0);
  EXPECT_LT(RotDiff(o->rot + 9, s.truth), 1e-5);
}

TEST(FrameRMS, WeightedImageError) {
  Free s(4);
  EXPECT_LT(FrameRMS(&s.fx.crank, s.cam, 0, 0), 1e-6);
  // One of four observations off by 0.1 in u, weight 1: sqrt(0.01 / 4).
  s.Obj()->trk[1]->obs[0] += 0.1f;
  EXPECT_NEAR(FrameRMS(&s.fx.crank, s.cam, 0, 0), 0.05, 1e-6);
  // The v error counts divided by the aspect.
  s.Obj()->trk[1]->obs[0] -= 0.1f;
  s.Obj()->trk[1]->obs[1] += 0.1f;
  EXPECT_NEAR(FrameRMS(&s.fx.crank, s.cam, 0, 0), 0.05 / s.Cam()->aspect, 1e-6);
}

TEST(QuarterTurnFrame, TwiceIsAHalfTurnAboutXAndTheImageStays) {
  Free s(6);
  double R0[9], C0[3], X0[3];
  std::memcpy(R0, s.Obj()->rot, sizeof R0);
  std::memcpy(C0, s.Obj()->pos, sizeof C0);
  std::memcpy(X0, s.Obj()->trk[0]->pos, sizeof X0);
  QuarterTurnFrame(&s.fx.crank, s.cam, 0);
  QuarterTurnFrame(&s.fx.crank, s.cam, 0);
  // Q·Q turns y and z over: R·diag(1, −1, −1), C and X likewise.
  const double sg[3] = {1, -1, -1};
  // World axes correspond to the columns of R, so the signs go by column. Either sense of a
  // quarter turn gives this same half turn.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(s.Obj()->rot[3 * r + c], R0[3 * r + c] * sg[c], 1e-12);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(s.Obj()->pos[k], C0[k] * sg[k], 1e-12);
    EXPECT_NEAR(s.Obj()->trk[0]->pos[k], X0[k] * sg[k], 1e-12);
  }
  // Camera and points turned together, so the projections still match the unchanged observations.
  EXPECT_LT(FrameRMS(&s.fx.crank, s.cam, 0, 0), 1e-6);
}

TEST(PolishAndSquare, AxisAlignedCameraMovesToTheOrigin) {
  EstimScene s(1, 50);
  // The camera looks straight along +y, so it is already square to the axes and its rotation must
  // not change.
  const double eye[3] = {2, -10, 1}, at[3] = {2, 0, 1};
  s.Pose(0, eye, at);
  const double c[3] = {2, 0, 1};
  s.Points(8, c, 2);
  s.fx.ProjectAll();
  double R0[9], X0[3];
  std::memcpy(R0, s.Obj()->rot, sizeof R0);
  std::memcpy(X0, s.Obj()->trk[3]->pos, sizeof X0);
  ASSERT_EQ(PolishAndSquare(&s.fx.crank, s.cam, 0), 1);
  EXPECT_LT(RotDiff(s.Obj()->rot, R0), 1e-12);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(s.Obj()->pos[k], 0);
    // The points shift with the camera: the cloud's centre (2, 0, 1) goes to (0, 10, 0).
    EXPECT_NEAR(s.Obj()->trk[3]->pos[k], X0[k] - eye[k], 1e-6);
  }
  EXPECT_LT(FrameRMS(&s.fx.crank, s.cam, 0, 0), 1e-6);
}

}  // namespace

namespace {

// A moving object of `kind` on a still camera, turning and sliding over
// three frames, with its trackers in its own frame; frame 1 cleared.
struct Moving {
  CrankFixture fx;
  int cam, obj;
  double truthRot[9], truthPos[3];
  // Poses come first, then the projection, then the copy of frame 1 as the truth, and only then is
  // that frame cleared. The truth is read from the stored arrays, so it is in whichever form the
  // kind keeps.
  explicit Moving(int kind) {
    cam = fx.AddCamera(3, 45);
    obj = fx.AddObject(cam, kind);
    const double eye[3] = {0, -20, 2}, at[3] = {0, 0, 0};
    for (int j = 0; j < 3; ++j) {
      fx.SetWorldPose(cam, j, CrankFixture::LookAt(eye, at));
      const double a = 0.2 * j, c = std::cos(a), s = std::sin(a);
      CrankXform w = {{c, -s, 0, s, c, 0, 0, 0, 1}, {0.5 * j, 1.0 * j, 0.3}};
      fx.SetWorldPose(obj, j, w);
    }
    for (int i = 0; i < 10; ++i) {
      // Unrelated sine frequencies scatter the points in depth as well as across, the same way on
      // each run.
      const double p[3] = {2 * std::sin(1.7 * i + 0.3), 2 * std::cos(2.3 * i + 0.1),
                           1.6 * std::sin(0.9 * i + 1.1)};
      fx.AddTracker(obj, p);
    }
    fx.ProjectAll();
    CrankObject* o = fx.crank.objTracks[obj];
    std::memcpy(truthRot, o->rot + 9, sizeof truthRot);
    std::memcpy(truthPos, o->pos + 3, sizeof truthPos);
    o->camValid[1] = 0;
    --o->nActFrm;
    std::memset(o->rot + 9, 0, sizeof truthRot);
    std::memset(o->pos + 3, 0, sizeof truthPos);
  }
};

TEST(EstimCam, MovingObjectsGetTheirStoredPoseForm) {
  // Kind 1 keeps its pose relative to the camera (q = R·X + P), kind 2 its
  // world pose.
  for (int kind : {OBJ_ON_CAM, OBJ_IN_WLD}) {
    Moving m(kind);
    CrankObject* o = m.fx.crank.objTracks[m.obj];
    // Mode 0 keeps the focal fixed, so only the pose is solved.
    o->lensTrack->lensMode = 0;
    ASSERT_EQ(EstimCam(&m.fx.crank, m.obj, 1, -1, 1), 1) << kind;
    EXPECT_LT(RotDiff(o->rot + 9, m.truthRot), 1e-5) << kind;
    EXPECT_LT(Dist(o->pos + 3, m.truthPos), 1e-4) << kind;
  }
}

TEST(RefineDLT, MovingObjectPoseIsItsTranslationForm) {
  Moving m(OBJ_ON_CAM);
  CrankObject* o = m.fx.crank.objTracks[m.obj];
  // The frame counts as valid again, but its stored pose is still all zeros, so a correct result
  // has to come from the observations.
  o->camValid[1] = 1;
  Matrix P;
  ASSERT_TRUE(EstimDLT(&m.fx.crank, m.obj, 1, P));
  double focal, rot[9], pos[3];
  RefineDLT(&m.fx.crank, P, m.obj, 1, &focal, rot, pos);
  EXPECT_LT(RotDiff(rot, m.truthRot), 1e-4);
  EXPECT_LT(Dist(pos, m.truthPos), 1e-3);
}

}  // namespace
