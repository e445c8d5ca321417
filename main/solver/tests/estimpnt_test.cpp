// Point estimation: the frame minimum, the sanity tests, pegged and far
// trackers, locks, and the stereo form.
#include "solver/estimpnt.h"

#include <gtest/gtest.h>

#include <cstring>

#include "solver/tests/estimscene.h"

namespace {

// Cameras along x looking down +y at points about `depth` ahead.
struct Line : EstimScene {
  Line(int nframe, double spacing, int width = 1920, double fov = 60)
      : EstimScene(nframe, fov, width, width / 2) {
    for (int j = 0; j < nframe; ++j) {
      const double eye[3] = {j * spacing, 0, 0}, at[3] = {j * spacing, 100, 0};
      Pose(j, eye, at);
    }
  }
  // A tracker at X observed by the pinhole, its stored position zeroed.
  int Tracker(const double* X) {
    const int t = fx.AddTracker(cam, X);
    fx.ProjectAll();
    CrankTracker* pt = Obj()->trk[t];
    std::memset(pt->pos, 0, sizeof pt->pos);
    pt->solved = 0;
    pt->refFrm = -1;
    return t;
  }
};

TEST(EstimPnt, NeedsTwoPosedFrames) {
  for (int frames : {1, 2, 5}) {
    Line s(frames, 1);
    const double X[3] = {0.3, 10, 0.2};
    const int t = s.Tracker(X);
    CrankTracker* pt = s.Obj()->trk[t];
    EXPECT_EQ(EstimPnt(&s.fx.crank, s.cam, t), frames >= 2 ? 1 : 0) << frames;
    if (frames >= 2) {
      EXPECT_LT(Dist(pt->pos, X), 1e-3);
      EXPECT_EQ(pt->solved, 1);
      EXPECT_EQ(pt->refFrm, 0);
    } else {
      const double zero[3] = {0, 0, 0};
      EXPECT_EQ(Dist(pt->pos, zero), 0);
      EXPECT_EQ(pt->solved, 0);
    }
  }
}

TEST(EstimPnt, TooFarLimitIsOnePixelOfTheCameraSpread) {
  // Extent 1, 1000 px wide, focal 1 (90°): the limit is 1000 / (2 atan 1),
  // about 636.6 from the box centre (0.5, 0, 0).
  struct Case {
    double dist;
    int ok;
  } cases[] = {{600, 1}, {700, 0}};
  for (const Case& c : cases) {
    Line s(2, 1, 1000, 90);
    const double X[3] = {0.5, c.dist, 0};
    const int t = s.Tracker(X);
    EXPECT_EQ(EstimPnt(&s.fx.crank, s.cam, t), c.ok) << c.dist;
    EXPECT_EQ(s.Obj()->trk[t]->solved, c.ok);
  }
}

TEST(EstimPnt, BehindTheCamerasFails) {
  Line s(3, 1);
  const double front[3] = {0.5, 10, 0};
  const int t = s.Tracker(front);
  // Observations of a point behind every camera, by the pinhole formula
  // itself (the fixture's projection refuses such points).
  CrankObject* o = s.Obj();
  const double X[3] = {0.5, -10, 0.3};
  for (int j = 0; j < 3; ++j) {
    const double* R = o->rot + 9 * j;
    double d[3], q[3];
    for (int k = 0; k < 3; ++k) d[k] = X[k] - o->pos[3 * j + k];
    for (int i = 0; i < 3; ++i) q[i] = R[3 * i] * d[0] + R[3 * i + 1] * d[1] + R[3 * i + 2] * d[2];
    const double f = s.Cam()->focal;
    s.fx.Observe(s.cam, t, j, f * q[0] / -q[2], -f * s.Cam()->aspect * q[1] / -q[2]);
  }
  EXPECT_EQ(EstimPnt(&s.fx.crank, s.cam, t), 0);
  EXPECT_EQ(o->trk[t]->solved, 0);
}

TEST(EstimPnt, PeggedTakesItsLockPositionEvenUnseen) {
  Line s(2, 1);
  const double X[3] = {1, 10, 0};
  const int t = s.Tracker(X);
  CrankTracker* pt = s.Obj()->trk[t];
  for (int j = 0; j < 2; ++j) pt->obs[3 * j + 2] = 0;  // seen nowhere
  const double lock[3] = {4, 5, 6};
  std::memcpy(pt->lockPos, lock, sizeof lock);
  pt->pegBits = 7;
  EXPECT_EQ(EstimPnt(&s.fx.crank, s.cam, t), 1);
  EXPECT_EQ(Dist(pt->pos, lock), 0);
  EXPECT_EQ(pt->refFrm, -1);
}

TEST(EstimPnt, RejectedTrackerIsLeftAlone) {
  Line s(3, 1);
  const double X[3] = {1, 10, 0};
  const int t = s.Tracker(X);
  s.Obj()->trk[t]->disabled = 1;
  EXPECT_EQ(EstimPnt(&s.fx.crank, s.cam, t), 0);
  EXPECT_EQ(s.Obj()->trk[t]->solved, 0);
}

TEST(EstimPnt, LockedAxisTakesTheLockValue) {
  Line s(3, 1);
  const double X[3] = {1, 10, 0.5};
  const int t = s.Tracker(X);
  CrankTracker* pt = s.Obj()->trk[t];
  pt->pegBits = 4;
  pt->lockPos[2] = 7;
  ASSERT_EQ(EstimPnt(&s.fx.crank, s.cam, t), 1);
  EXPECT_NEAR(pt->pos[0], 1, 1e-3);
  EXPECT_NEAR(pt->pos[1], 10, 1e-2);
  EXPECT_EQ(pt->pos[2], 7);
}

TEST(EstimPnt, FarTrackerGetsItsDirectionAtWorldSizeLocksScaledToo) {
  Line s(3, 1);
  s.Obj()->posScale = 50;
  const double dir[3] = {0.6, 0.8, 0};
  const int t = s.fx.AddTracker(s.cam, dir, /*isFar=*/true);
  // Observations of a direction: the same image position on every frame.
  for (int j = 0; j < 3; ++j) {
    double u, v;
    const double at[3] = {j + 600.0, 800.0, 0};
    ASSERT_TRUE(s.fx.ProjectPoint(s.cam, at, j, &u, &v));
    s.fx.Observe(s.cam, t, j, u, v);
  }
  CrankTracker* pt = s.Obj()->trk[t];
  ASSERT_EQ(EstimPnt(&s.fx.crank, s.cam, t), 1);
  EXPECT_NEAR(pt->pos[0], 30, 1e-3);
  EXPECT_NEAR(pt->pos[1], 40, 1e-3);
  // A locked z is put in before the scaling, so it scales with the rest.
  pt->pegBits = 4;
  pt->lockPos[2] = 0.8;  // the sum of three unit rays: (1.8, 2.4, 0.8) before scaling
  ASSERT_EQ(EstimPnt(&s.fx.crank, s.cam, t), 1);
  const double l = std::sqrt(1.8 * 1.8 + 2.4 * 2.4 + 0.64);
  EXPECT_NEAR(pt->pos[2], 50 * 0.8 / l, 1e-3);
}

TEST(EstimPnt, UnboundedObservationGivesNoPosition) {
  // Two frames from one spot (no box, so no too-far test) and an
  // observation whose rows overflow: nothing finite may be written.
  Line s(2, 0);
  const double X[3] = {1, 10, 0};
  const int t = s.Tracker(X);
  CrankTracker* pt = s.Obj()->trk[t];
  pt->obs[0] = 3e38f;
  EXPECT_EQ(EstimPnt(&s.fx.crank, s.cam, t), 0);
  EXPECT_EQ(pt->solved, 0);
}

// Two cameras of a rig one unit apart, one frame each seeing the point.
struct Rig {
  CrankFixture fx;
  int left, right;
  Rig() {
    left = fx.AddCamera(2, 60);
    right = fx.AddCamera(2, 60);
    for (int j = 0; j < 2; ++j) {
      const double el[3] = {0.2 * j, 0, 0}, al[3] = {0.2 * j, 100, 0};
      const double er[3] = {0.2 * j + 1, 0, 0}, ar[3] = {0.2 * j + 1, 100, 0};
      fx.SetWorldPose(left, j, CrankFixture::LookAt(el, al));
      fx.SetWorldPose(right, j, CrankFixture::LookAt(er, ar));
    }
  }
  CrankTracker* Tracker(int obj, const double* X) {
    const int t = fx.AddTracker(obj, X);
    return fx.crank.objTracks[obj]->trk[t];
  }
};

TEST(EstimStereoPnt, SharedPositionFromBothCameras) {
  Rig r;
  const double X[3] = {0.4, 8, 0.3};
  CrankTracker* a = r.Tracker(r.left, X);
  CrankTracker* b = r.Tracker(r.right, X);
  r.fx.ProjectAll();
  // Each side alone sees the point at one frame only.
  a->obs[3 * 1 + 2] = 0;
  b->obs[3 * 0 + 2] = 0;
  std::memset(a->pos, 0, sizeof a->pos);
  std::memset(b->pos, 0, sizeof b->pos);
  ASSERT_EQ(EstimStereoPnt(&r.fx.crank, r.left, a, r.right, b), 1);
  EXPECT_LT(Dist(a->pos, X), 1e-3);
  EXPECT_EQ(Dist(a->pos, b->pos), 0);
  EXPECT_EQ(a->refFrm, -1);  // never seen by both on one frame
}

TEST(EstimStereoPnt, PeggedSideGivesItsLockToBoth) {
  struct Case {
    int pegA, pegB;
    double expectX;
  } cases[] = {{0, 7, 2}, {7, 0, 1}, {7, 7, 1}};
  for (const Case& c : cases) {
    Rig r;
    const double X[3] = {0.4, 8, 0.3};
    CrankTracker* a = r.Tracker(r.left, X);
    CrankTracker* b = r.Tracker(r.right, X);
    r.fx.ProjectAll();
    a->pegBits = c.pegA;
    b->pegBits = c.pegB;
    const double la[3] = {1, 1, 1}, lb[3] = {2, 2, 2};
    std::memcpy(a->lockPos, la, sizeof la);
    std::memcpy(b->lockPos, lb, sizeof lb);
    ASSERT_EQ(EstimStereoPnt(&r.fx.crank, r.left, a, r.right, b), 1);
    EXPECT_EQ(a->pos[0], c.expectX);
    EXPECT_EQ(b->pos[0], c.expectX);
    EXPECT_EQ(a->refFrm, 0);
  }
}

TEST(EstimStereoPntDeathTest, FrameCountsMustAgree) {
  CrankFixture fx;
  const int a = fx.AddCamera(2), b = fx.AddCamera(3);
  const double X[3] = {0, 5, 0};
  fx.AddTracker(a, X);
  fx.AddTracker(b, X);
  EXPECT_DEATH(EstimStereoPnt(&fx.crank, a, fx.crank.objTracks[a]->trk[0], b,
                              fx.crank.objTracks[b]->trk[0]),
               "ot1->nframe == ot2->nframe");
}

}  // namespace

namespace {

TEST(EstimPnt, MovingObjectTrackerInItsOwnFrame) {
  for (int kind : {OBJ_ON_CAM, OBJ_IN_WLD}) {
    CrankFixture fx;
    const int cam = fx.AddCamera(3, 45);
    const int obj = fx.AddObject(cam, kind);
    const double eye[3] = {0, -20, 2}, at[3] = {0, 0, 0};
    for (int j = 0; j < 3; ++j) {
      fx.SetWorldPose(cam, j, CrankFixture::LookAt(eye, at));
      const double a = 0.3 * j, c = std::cos(a), s = std::sin(a);
      CrankXform w = {{c, -s, 0, s, c, 0, 0, 0, 1}, {0.5 * j, 1.0 * j, 0.3}};
      fx.SetWorldPose(obj, j, w);
    }
    const double X[3] = {1.2, -0.7, 0.9};
    const int t = fx.AddTracker(obj, X);
    fx.ProjectAll();
    CrankTracker* pt = fx.crank.objTracks[obj]->trk[t];
    std::memset(pt->pos, 0, sizeof pt->pos);
    ASSERT_EQ(EstimPnt(&fx.crank, obj, t), 1) << kind;
    EXPECT_LT(Dist(pt->pos, X), 1e-4) << kind;
  }
}

}  // namespace
