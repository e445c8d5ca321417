// Writing a solve back through a phase: the default placement, path keys
// with unwrapped angles, tracker conversions (far, ZWT, unsolved), the
// field-of-view write-back and the selection after solving.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "phase/tests/writeview.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "solver/crank.h"
#include "solver/crank_pvt.h"
#include "solver/tests/crankscene.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

void SetPref(int id, int value) {
  if (!TheWFPrefs) WFPStore::Create();
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetInt(value, id);
  TheWFPStore->Accept("test preference");
}

class WriteBackTest : public ::testing::Test {
 protected:
  // A camera solved over frames 0..last with `trackers` trackers.
  void Build(int last, int trackers, int mode = kModeAutomatic) {
    s.SetShotRange(0, last);
    for (int i = 0; i < trackers; ++i) s.AddTracker(s.cam, 0, last);
    s.scene.SetInt(mode, A_OBJ, s.cam.row, ObjF::SolverMode);
    crank.Setup(&view, &stop);
    ASSERT_EQ(crank.objTracks.Count(), 1);
    cam = crank.objTracks[0];
  }
  // A camera tracked over frames 0..3 and a moving object on it with two
  // trackers, set up for the solve; the object's row.
  int BuildWithMovingObject(const char* name = nullptr) {
    s.SetShotRange(0, 3);
    s.AddTracker(s.cam, 0, 3);
    const ObjRef obj = s.scene.NewObject(0);
    s.scene.SetInt(s.cam.row, A_OBJ, obj.row, ObjF::Host);
    s.scene.SetInt(0, A_OBJ, obj.row, ObjF::Shot);
    if (name) s.scene.SetString(name, A_OBJ, obj.row, ObjF::Name);
    for (int i = 0; i < 2; ++i) s.AddTracker(obj, 0, 3);
    crank.Setup(&view, &stop);
    return obj.row;
  }
  // A world pose looking along +y, turned by `pan` about +z, at `pos`.
  static CrankXform Pose(double pan, double x, double y, double z) {
    CrankXform w;
    const double a[3] = {0, pan, 0};
    double r[9];
    RotationFromAngles(r, a, 0);
    for (int i = 0; i < 3; ++i)
      for (int k = 0; k < 3; ++k) w.rot[i * 3 + k] = r[k * 3 + i];
    w.pos[0] = x, w.pos[1] = y, w.pos[2] = z;
    return w;
  }
  void Solve(int j, const CrankXform& w) {
    cam->SetPose(j, w);
    cam->camValid[j] = 1;
  }
  bool Printed(const std::string& part) const { return s.Printed(part); }

  CrankScene s;
  WriteView view{&s.scene};
  Crank crank;
  CrankObject* cam = nullptr;
  int stop = 0;
};

void ExpectPose(const Transform& got, const CrankXform& want, const char* what) {
  const Transform w = TransformOfXform(want);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(got.m[i], w.m[i], 1e-9) << what << " " << i;
}

TEST_F(WriteBackTest, UnconstrainedCameraStartsAtItsSeedPoseAndRefineStaysPut) {
  Build(4, 3);
  cam->seedPose = Pose(0.3, 1, 2, 3);
  cam->nailCode = 7;
  const CrankXform solved0 = Pose(-0.4, 5, -1, 0), solved1 = Pose(-0.2, 6, -1, 0);
  Solve(1, solved0);
  Solve(2, solved1);
  crank.StoreObject(0);
  // The first valid frame lands exactly on the seed pose; the next one
  // keeps its place relative to it.
  ExpectPose(view.solvedPoses.at({0, 1}), cam->seedPose, "first valid frame");
  CrankXform x;
  crank.DefaultPlacement(0, &x);
  double moved[3];
  MulVec3(moved, x.rot, solved1.pos);
  for (int k = 0; k < 3; ++k) moved[k] += x.pos[k];
  const Transform t = view.solvedPoses.at({0, 2});
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(t.m[9 + k], moved[k], 1e-9);
  // Frames without a solution get the empty key.
  HexKey k{};
  s.scene.GetObjPathKey(s.cam, 0, &k, kPathSolved);
  EXPECT_EQ(k.state, 1);
  EXPECT_EQ(k.keyTypes, 63);

  cam->mode = kModeRefine;
  view.solvedPoses.clear();
  crank.StoreObject(0);
  ExpectPose(view.solvedPoses.at({0, 1}), solved0, "refine");
}

TEST_F(WriteBackTest, TripodCameraKeepsItsSeedPositionWithoutThePositionBit) {
  Build(3, 3, kModeTripod);
  cam->seedPose = Pose(0, 4, 5, 6);
  cam->nailCode = 0;
  Solve(0, Pose(0.5, -1, -1, -1));
  CrankXform x;
  crank.DefaultPlacement(0, &x);
  EXPECT_NEAR(x.pos[0], 5, 1e-12);
  EXPECT_NEAR(x.pos[1], 6, 1e-12);
  EXPECT_NEAR(x.pos[2], 7, 1e-12);
  EXPECT_EQ(x.rot[0], 1);  // orientation nailed: not turned
}

TEST_F(WriteBackTest, PanAcrossHalfATurnIsWrittenWithoutAJump) {
  Build(3, 3, kModeRefine);
  cam->ang = CrankAlloc<double>(3 * 4);
  const double pans[4] = {170, 179, -179, -170};
  for (int j = 0; j < 4; ++j) {
    Solve(j, Pose(pans[j] * kPi / 180, j, 0, 0));
    cam->ang[3 * j + 1] = pans[j] * kPi / 180;
  }
  crank.StoreObject(0);
  double prev = 0;
  for (int f = 0; f < 4; ++f) {
    HexKey k{};
    s.scene.GetObjPathKey(s.cam, f, &k, kPathSolved);
    EXPECT_EQ(k.state, 2);
    EXPECT_NEAR(k.x, f, 1e-12);
    if (f) { EXPECT_LT(std::fabs(k.pan - prev), kPi / 10) << f; }
    prev = k.pan;
  }
  EXPECT_NEAR(prev, 190 * kPi / 180, 1e-12);
}

TEST_F(WriteBackTest, TrackersBecomeFarZwtOrUnsolved) {
  Build(4, 5, kModeRefine);
  Solve(0, Pose(0, 0, 0, 0));
  cam->posScale = cam->savedPosScale = 10;
  CrankTracker* const* t = cam->trk.Items();
  struct {
    int solved, isFar, unsolvable;
    double dist;
  } setup[5] = {{1, 1, 0, 10}, {1, 0, 0, 5}, {1, 0, 0, 10000}, {0, 0, 1, 0}, {0, 0, 0, 0}};
  for (int i = 0; i < 5; ++i) {
    t[i]->solved = setup[i].solved;
    t[i]->isFar = setup[i].isFar;
    t[i]->unsolvable = setup[i].unsolvable;
    t[i]->pos[0] = setup[i].dist;
    t[i]->pos[1] = t[i]->pos[2] = 0;
  }
  cam->farPolicy = 2;
  crank.ConvertFarAndZWT();
  EXPECT_EQ(view.weightFactor.at(t[0]->row), 0.25);  // made far by the solve
  EXPECT_EQ(view.gotFar.at(t[0]->row), 1);
  EXPECT_EQ(view.weightFactor.count(t[1]->row), 0u);
  EXPECT_EQ(view.solvedState.at(t[1]->row), 1);
  EXPECT_EQ(view.solvedState.at(t[2]->row), 0);  // 1000 world sizes away
  EXPECT_EQ(view.zwt.at(t[3]->row), 1);
  EXPECT_EQ(crank.farList.Count(), 1);
  EXPECT_EQ(crank.zwtList.Count(), 1);
  EXPECT_EQ(crank.unsolvedList.Count(), 2);
  EXPECT_TRUE(Printed("**** Changed 1 trackers to 'far' with reduced weight. ****"));
  EXPECT_TRUE(Printed("**** Made 1 trackers ZWT. ****"));
}

TEST_F(WriteBackTest, FixedFovClearsEveryFrameOfTheShotAndKeysOneValue) {
  Build(150, 3, kModeRefine);
  s.scene.SetInt(100, A_SHOT, 0, ShotF::FrameCount);
  s.scene.SetInt(1, A_SHOT, 0, ShotF::Interlace);
  CrankCamera* lens = crank.lensTracks[0];
  lens->lensMode = 1;
  for (int j = 0; j < lens->nframe; ++j) lens->lensValid[j] = j >= 7;
  lens->focal = 1 / std::tan(0.35);
  lens->zoom[7] = 1;
  crank.ConvertFarAndZWT();
  int cleared = 0, keyed = 0;
  for (const WriteView::FovKey& k : view.fovKeys) {
    if (k.state == 0) {
      EXPECT_EQ(k.frame, cleared);
      ++cleared;
    } else {
      ++keyed;
      EXPECT_EQ(k.frame, 7);
      EXPECT_NEAR(k.fov, 0.7, 1e-12);
    }
  }
  EXPECT_EQ(cleared, 200);
  EXPECT_EQ(keyed, 1);

  // A camera that took no part (all its objects left out) keeps its lens.
  view.fovKeys.clear();
  cam->ignore = 1;
  crank.ConvertFarAndZWT();
  EXPECT_TRUE(view.fovKeys.empty());
  cam->ignore = 0;

  view.fovKeys.clear();
  lens->lensMode = 0;  // Known: nothing written
  crank.ConvertFarAndZWT();
  EXPECT_TRUE(view.fovKeys.empty());
}

TEST_F(WriteBackTest, FailedSolveSelectsTheActiveObjectsRecentlyAddedTrackers) {
  SetPref(379, 1);  // "Select after solving"
  Build(4, 3, kModeRefine);
  view.steps = {1, 6};
  stop = 1;
  cam->newTrkFirst = 1;
  crank.PostSolve();
  EXPECT_EQ(view.selected.size(), 2u);
  EXPECT_TRUE(Printed("Selected 2 recently-added trackers."));
  EXPECT_FALSE(Printed("auto-assigning"));
  // A finished solve without converted trackers selects nothing and, with
  // no zero-weighted trackers, prints nothing.
  stop = 0;
  s.lines.clear();
  view.selected.clear();
  crank.PostSolve();
  EXPECT_TRUE(view.selected.empty());
  EXPECT_FALSE(Printed("zero-weighted"));
}

TEST_F(WriteBackTest, ZeroWeightedTrackersReportTheirRmsErrorInHalfPixels) {
  Build(4, 4, kModeRefine);
  crank.lensTracks[0]->imgWidth = 1000;
  view.steps = {1};
  // Errors 0.001 and 0.002 of the half width: 0.5 and 1 hpix.
  const double errors[2] = {0.001, 0.002};
  for (int i = 0; i < 2; ++i) {
    s.scene.SetInt(1, A_TRACKER, i, TrkF::ZeroWeighted);
    s.scene.SetDouble(errors[i], A_TRACKER, i, TrkF::Error);
  }
  crank.PostSolve();
  EXPECT_EQ(view.updatedZWT, (std::set<int>{0, 1}));
  EXPECT_TRUE(Printed("Updated 2 zero-weighted trackers, canary error 0.791 hpix."));
}

// A moving object posed in the world whose camera the default placement
// moves is warned about in the solver output, by name; a camera that stays
// where it was solved (Refine) gives no warning.
TEST_F(WriteBackTest, AWorldObjectIsWarnedAboutWhenItsCameraIsMovedIntoPlace) {
  const int obj = BuildWithMovingObject("Prop");
  ASSERT_EQ(crank.objTracks.Count(), 2);
  cam = crank.objTracks[0];
  cam->seedPose = Pose(0.3, 1, 2, 3);
  cam->nailCode = 7;
  Solve(1, Pose(-0.4, 5, -1, 0));
  CrankObject* o = crank.objTracks[obj];
  o->kind = OBJ_IN_WLD;
  o->mode = kModeRefine;
  o->SetPose(1, Pose(0.1, 2, 3, 4));
  o->camValid[1] = 1;
  const std::string warning =
      "Potential hazard: the camera for Prop is being repositioned/reoriented for default "
      "constraints, even "
      "though Prop may have world-mode constraints.";
  for (const int mode : {kModeAutomatic, kModeRefine}) {
    SCOPED_TRACE(mode);
    cam->mode = mode;
    s.lines.clear();
    crank.StoreObject(obj);
    EXPECT_EQ(Printed(warning), mode == kModeAutomatic);
  }
}

TEST_F(WriteBackTest, MovingObjectOriginMovesToItsTrackersCentroidWithoutMovingThem) {
  const int obj = BuildWithMovingObject();
  ASSERT_EQ(crank.objTracks.Count(), 2);
  CrankObject* o = crank.objTracks[obj];
  ASSERT_EQ(o->kind, OBJ_ON_CAM);
  o->mode = kModeAutomatic;
  o->nailCode = 7;
  o->posScale = o->savedPosScale = 10;  // the scene's world size follows the preferences
  const double rel[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  std::memcpy(o->rot + 9, rel, sizeof rel);
  o->pos[3] = 0.5, o->pos[4] = 4, o->pos[5] = -1;
  o->camValid[1] = 1;
  const double at[2][3] = {{1, 2, 0}, {3, 0, 4}};
  for (int i = 0; i < 2; ++i) {
    CrankTracker* t = o->trk[i];
    t->solved = 1;
    std::memcpy(t->pos, at[i], sizeof at[i]);
  }
  crank.StoreObject(obj);
  const Transform camPose = view.GetPose(&s.cam, 1);
  CrankXform r;
  std::memcpy(r.rot, o->rot + 9, sizeof r.rot);
  std::memcpy(r.pos, o->pos + 3, sizeof r.pos);
  const Transform relT = TransformOfXform(r);
  Transform before;
  XformMul(&before, &relT, &camPose);
  const Transform& after = view.solvedPoses.at({obj, 1});
  for (int i = 0; i < 2; ++i) {
    const Vector w = view.solvedPos.at(o->trk[i]->row);
    const double local[3] = {w.x, w.y, w.z};
    EXPECT_EQ(view.solvedState.at(o->trk[i]->row), 1);
    double a[3], b[3];
    XformApplyRot(a, local, &after);
    XformApplyRot(b, at[i], &before);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(a[k] + after.m[9 + k], b[k] + before.m[9 + k], 1e-9) << i << " " << k;
  }
  // The written positions are centred on the object's origin.
  const Vector w0 = view.solvedPos.at(o->trk[0]->row), w1 = view.solvedPos.at(o->trk[1]->row);
  EXPECT_NEAR(w0.x + w1.x, 0, 1e-12);
  EXPECT_NEAR(w0.y + w1.y, 0, 1e-12);
  EXPECT_NEAR(w0.z + w1.z, 0, 1e-12);
}

}  // namespace
