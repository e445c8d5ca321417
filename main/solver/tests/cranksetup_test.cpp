// Crank::Setup over the regular scene seen through a LeafPhase: the step
// ladder, solve frames, the refused lens type, the observations with their
// transition ramps and hold spans, tracker positions and links, and the
// object without usable trackers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/parallel.h"
#include "phase/leafphase.h"
#include "scene/binkey.h"
#include "solver/crank.h"
#include "solver/stereogeom.h"
#include "solver/tests/crankscene.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

class CrankSetupTest : public ::testing::Test {
 protected:
  // CrankScene has installed a listener that fills its own lines. This one replaces it, so the
  // tests below read the fixture's `lines`, and s.lines stays empty.
  void SetUp() override {
    s.scene.outputListener = [this](const char* line) { lines.push_back(line); };
  }
  void Run() { crank.Setup(&leaf, &stop); }
  // Observations are stored as u, v, weight for each solve frame; j counts solve frames, which
  // equal shot frames only when none are skipped.
  float Weight(int obj, int trk, int j) { return crank.objTracks[obj]->trk[trk]->obs[3 * j + 2]; }

  CrankScene s;
  // The view points into the scene, so `s` has to be declared, and thus constructed, before it.
  LeafPhase leaf{&s.scene};
  Crank crank;
  int stop = 0;
  std::vector<std::string> lines;
};

TEST_F(CrankSetupTest, SceneWithoutObjectsSolvesNothing) {
  // A bare scene, without the NewScene call that gives the fixture's scene its camera and shot.
  // Setup must end normally and still record the caller's stop flag.
  QilI empty(1);
  LeafPhase view(&empty);
  Crank c;
  c.Setup(&view, &stop);
  EXPECT_EQ(c.objTracks.Count(), 0);
  EXPECT_EQ(c.lensTracks.Count(), 0);
  EXPECT_EQ(c.trackers.Count(), 0);
  EXPECT_EQ(c.setupFailed, 0);
  EXPECT_EQ(stop, 0);
  EXPECT_EQ(c.abortFlag, &stop);
}

TEST_F(CrankSetupTest, StepLadderHasOneTwoFiveOverTwentyOneDecades) {
  Run();
  const double* L = crank.stepLadder;
  EXPECT_EQ(L[0], 1e-10);
  EXPECT_EQ(L[1], 2e-10);
  EXPECT_EQ(L[2], 5e-10);
  EXPECT_EQ(L[30], 1.0);
  EXPECT_EQ(L[62], 5e10);
  for (int i = 1; i < 63; ++i) EXPECT_LT(L[i - 1], L[i]) << i;
  // From 1 upwards the steps are whole numbers and must be stored exactly, with no trace of
  // rounding from repeated multiplication.
  for (int i = 30; i < 63; ++i) EXPECT_EQ(L[i], std::round(L[i])) << i;
  const double mantissa[3] = {1, 2, 5};
  // i / 3 is an integer division that picks the decade, and i % 3 picks 1, 2 or 5. Entry 62 is in
  // decade 20 - 10 = 10 with mantissa 5, which makes 5e10.
  for (int i = 0; i < 63; ++i)
    EXPECT_NEAR(L[i] / std::pow(10.0, i / 3 - 10), mantissa[i % 3], 1e-9) << i;
}

// A decimation of 2 over frames 0 to 9 leaves 0, 2, 4, 6 and 8. Frame 4 is then excluded by its
// frame byte and no neighbour takes its place, so four solve frames remain.
TEST_F(CrankSetupTest, SolveFramesSkipExcludedAndDecimatedFrames) {
  s.SetShotRange(0, 9);
  s.scene.SetInt(2, A_SHOT, 0, ShotF::Decimate);
  const char one = 1;
  s.scene.Set(DT_CHAR, &one, 1, A_SHOT, 0, ShotF::FrameBytes, 4);
  Run();
  ASSERT_EQ(crank.lensTracks.Count(), 1);
  const CrankCamera* cam = crank.lensTracks[0];
  ASSERT_EQ(cam->nframe, 4);
  const int want[4] = {0, 2, 6, 8};
  for (int j = 0; j < 4; ++j) EXPECT_EQ(cam->frames[j], want[j]);
  EXPECT_EQ(cam->frameStep, 2);
  EXPECT_EQ(crank.objTracks[0]->nframe, 4);
  EXPECT_EQ(cam->camTrk, crank.objTracks[0]);
  EXPECT_EQ(cam->imgWidth, 1920);
  EXPECT_EQ(cam->imgHeight, 1080);
}

// With no solve frame there is none to read a starting lens from, so the seed focal has to be a
// plain 1. The camera itself is still set up.
TEST_F(CrankSetupTest, EveryFrameExcludedLeavesNoFramesAndTheSeedFocal) {
  s.SetShotRange(0, 3);
  s.scene.SetInt(3, A_OBJ, s.cam.row, ObjF::LensMode);
  const char one = 1;
  for (int f = 0; f <= 3; ++f) s.scene.Set(DT_CHAR, &one, 1, A_SHOT, 0, ShotF::FrameBytes, f);
  Run();
  ASSERT_EQ(crank.lensTracks.Count(), 1);
  EXPECT_EQ(crank.lensTracks[0]->nframe, 0);
  EXPECT_EQ(crank.lensTracks[0]->seedFocal, 1.0);
}

TEST_F(CrankSetupTest, LensTypeOutsideTheTableIsRefusedWithAMessage) {
  for (int type : {0, 13, -4}) {
    lines.clear();
    // The pass before has set the flag, so it is cleared to show that this type raises it again.
    stop = 0;
    s.scene.SetInt(type, A_OBJ, s.cam.row, ObjF::AdvLensType);
    // With a tracker present, the single line of output cannot be the complaint about an object
    // without usable trackers.
    s.AddTracker(s.cam, 0, 9);
    Crank c;
    c.Setup(&leaf, &stop);  // no assertion: the type came from a scene file
    EXPECT_EQ(c.setupFailed, 1) << type;
    EXPECT_EQ(stop, 1);
    // A refused setup leaves no half-built cameras or objects behind.
    EXPECT_EQ(c.objTracks.Count(), 0);
    EXPECT_EQ(c.lensTracks.Count(), 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("lens type " + std::to_string(type)), std::string::npos) << lines[0];
  }
}

// A fade of n frames gives its frames the weights 1/(n+1) to n/(n+1) of the full weight. A track
// that begins on the first solve frame gets no fade there, since nothing shows that it started at
// that point.
TEST_F(CrankSetupTest, TransitionRampsAtBothEndsOfATrack) {
  s.SetShotRange(0, 30);
  s.scene.SetInt(3, A_OBJ, s.cam.row, ObjF::TransitionFrames);
  s.scene.SetDouble(2.0, A_OBJ, s.cam.row, ObjF::Weight);
  s.AddTracker(s.cam, 10, 20);
  // Created second, so it has row 1, but its middle of 2.5 lies before the other track's 15 and it
  // comes first in the object's list.
  s.AddTracker(s.cam, 0, 5);  // seen from the first solve frame
  Run();
  const CrankObject* o = crank.objTracks[0];
  ASSERT_EQ(o->trk.Count(), 2);
  // Sorted by the middle of the span: the early track first.
  EXPECT_EQ(o->trk[0]->row, 1);
  const int late = 1, early = 0;
  std::vector<float> want(31, 0.0f);
  const float ramp[3] = {0.5f, 1.0f, 1.5f};  // 1/4, 2/4, 3/4 of the full weight 2
  for (int f = 10; f <= 20; ++f) want[f] = 2;
  // Both ends are filled at once: frames 10 and 20 get 0.5, 11 and 19 get 1, 12 and 18 get 1.5,
  // and 13 to 17 keep 2.
  for (int i = 0; i < 3; ++i) want[10 + i] = want[20 - i] = ramp[i];
  for (int f = 0; f <= 30; ++f) EXPECT_FLOAT_EQ(Weight(0, late, f), want[f]) << f;
  EXPECT_EQ(Weight(0, early, 0), 2.0f);
  EXPECT_EQ(Weight(0, early, 2), 2.0f);
  EXPECT_FLOAT_EQ(Weight(0, early, 3), 1.5f);
  // The shot goes on to frame 30, so the end of this track at frame 5 does fade, although its
  // start does not.
  EXPECT_FLOAT_EQ(Weight(0, early, 5), 0.5f);
  EXPECT_EQ(o->trk[late]->validCount, 11);
  EXPECT_EQ(o->trk[late]->firstObs, 10);
  EXPECT_EQ(o->trk[late]->lastObs, 20);
  // 11 frames of the late track and 6 of the early one; faded frames count in full.
  EXPECT_EQ(o->obsCount, 17);
  EXPECT_FLOAT_EQ(o->trk[late]->obs[3 * 15], 0.1f);
  EXPECT_FLOAT_EQ(o->trk[late]->obs[3 * 15 + 1], -0.2f);
}

// A marker further outside the image than the image's own size (or not a
// number) is left out and counted; one just outside the frame is kept.
TEST_F(CrankSetupTest, MarkersFarOutsideTheImageAreLeftOutAndCounted) {
  s.SetShotRange(0, 9);
  s.scene.SetInt(0, A_OBJ, s.cam.row, ObjF::TransitionFrames);  // no fades after the gaps
  const int t = s.AddTracker(s.cam, 0, 9);
  const struct {
    int frame;
    float u, v;
  } marks[] = {{1, 1e6f, 0}, {2, 0, -3.5f}, {3, NAN, 0}, {4, 2.9f, -2.9f}, {5, -3, 3}};
  // Overwrites single frames of a track that is otherwise at (0.1, -0.2). The image runs from -1
  // to 1, so one image size of 2 beyond the edge puts the limit at 3: -3.5 is left out, while 2.9
  // and exactly 3 are kept.
  for (const auto& m : marks) {
    TrackerHist e{4, m.u, m.v, 1};
    s.scene.Set(DT_TRACKERHIST, &e, sizeof e, A_TRACKER, t, TrkF::Track, m.frame);
  }
  Run();
  const CrankObject* o = crank.objTracks[0];
  EXPECT_EQ(o->offImage, 3);
  // Ten tracked frames less the three left out.
  EXPECT_EQ(o->trk[0]->validCount, 7);
  for (int f : {1, 2, 3}) EXPECT_EQ(Weight(0, 0, f), 0.0f) << f;
  for (int f : {4, 5}) EXPECT_EQ(Weight(0, 0, f), 1.0f) << f;
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Camera01: left out 3 markers lying further outside the image than its own size"),
            lines.end());
}

// An object that should be solved but has only zero-weighted trackers is reported and switched
// off. In mode 7 its trackers are not looked at, so nothing is reported, and a usable tracker
// leaves the mode as it was.
TEST_F(CrankSetupTest, ObjectWithoutUsableTrackersIsDisabled) {
  struct Case {
    int mode;
    bool zwt;
    bool message;
  } cases[] = {{0, true, true}, {1, true, true}, {7, true, false}, {0, false, false}};
  for (const Case& k : cases) {
    // A new scene for each case, so trackers and output from one case cannot reach the next.
    CrankScene sc;
    std::vector<std::string> out;
    sc.scene.outputListener = [&out](const char* line) { out.push_back(line); };
    sc.SetShotRange(0, 9);
    sc.scene.SetInt(k.mode, A_OBJ, sc.cam.row, ObjF::SolverMode);
    const int t = sc.AddTracker(sc.cam, 0, 9);
    sc.scene.SetInt(k.zwt, A_TRACKER, t, TrkF::ZeroWeighted);
    LeafPhase view(&sc.scene);
    Crank c;
    int st = 0;
    c.Setup(&view, &st);
    const CrankObject* o = c.objTracks[0];
    EXPECT_EQ(out.size(), k.message ? 1u : 0u) << k.mode;
    if (k.message) {
      Str name;
      sc.scene.GetString(&name, A_OBJ, 0, ObjF::Name);
      EXPECT_EQ(out[0],
                std::string(name.Text()) +
                    ": *** No usable trackers, please fix or set its solving mode to Disabled");
      EXPECT_EQ(o->mode, kModeDisabled);
      EXPECT_EQ(o->solveMode, kModeDisabled);
      EXPECT_EQ(o->ignore, 1);
      // The saved copy is set too, so going back to the saved value does not bring the object into
      // the solve again.
      EXPECT_EQ(o->savedIgnore, 1);
    } else {
      EXPECT_EQ(o->mode, k.mode);
    }
    EXPECT_EQ(o->trk.Count(), (k.zwt || k.mode == 7) ? 0 : 1);
    EXPECT_EQ(o->trackersSetUp, k.mode != 7);
  }
}

// A far tracker has a direction but no distance of its own. (3, 0, 4) has length 5, so a world
// size of 50 scales it by 10 to (30, 0, 40).
TEST_F(CrankSetupTest, FarTrackersStartAtWorldSizeInTheirDirection) {
  s.SetShotRange(0, 4);
  s.scene.SetDouble(50.0, A_OBJ, s.cam.row, ObjF::WorldSize);
  const Vector lock[2] = {{3, 0, 4}, {0, 0, 0}};
  for (const Vector& p : lock) {
    const int t = s.AddTracker(s.cam, 0, 4);
    s.scene.Set(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::LockPos);
    s.scene.SetInt(1, A_TRACKER, t, TrkF::FarRequest);
  }
  const int nearT = s.AddTracker(s.cam, 0, 4);
  s.scene.Set(DT_VECTOR, &lock[0], sizeof lock[0], A_TRACKER, nearT, TrkF::LockPos);
  s.scene.SetInt(8 | 1, A_TRACKER, nearT, TrkF::AxisLocks);
  Run();
  // crank.trackers is indexed by the scene's tracker row, not by the sorted order in each object's
  // list.
  const CrankTracker* far = crank.trackers[0];
  ASSERT_NE(far, nullptr);
  EXPECT_EQ(far->isFar, 1);
  EXPECT_DOUBLE_EQ(far->pos[0], 30);
  EXPECT_DOUBLE_EQ(far->pos[2], 40);
  EXPECT_DOUBLE_EQ(far->lockPos[2], 40);
  // (0, 0, 0) has no direction to scale, so it must pass through without a division by its zero
  // length.
  EXPECT_EQ(crank.trackers[1]->pos[0], 0);  // a lock position of 0 stays 0
  const CrankTracker* locked = crank.trackers[2];
  // A near tracker keeps its lock position as its starting point, unscaled, even though bit 8
  // moves the target of the lock to the origin.
  EXPECT_EQ(locked->pos[0], 3);
  EXPECT_EQ(locked->pegBits, 9);
  EXPECT_EQ(locked->lockPos[0], 0);  // bit 8: the target is the origin
}

// The disabled object will not be solved, so its trackers are fixed data for those linked to them.
// A solved position is used first, then the lock position of a seed; with neither there is nothing
// to lock to.
TEST_F(CrankSetupTest, OppositeOnADisabledObjectFixesThePosition) {
  s.SetShotRange(0, 4);
  const ObjRef other = s.scene.NewObject(0);  // a second row that hosts itself
  s.scene.SetInt(other.row, A_OBJ, other.row, ObjF::Host);
  s.scene.SetInt(0, A_OBJ, other.row, ObjF::Shot);
  s.scene.SetInt(kModeDisabled, A_OBJ, other.row, ObjF::SolverMode);
  struct Case {
    int solved, seed;
    Vector want;
    int pegBits;
  } cases[] = {{1, 0, {7, 8, 9}, 7}, {0, 1, {1, 2, 3}, 7}, {0, 0, {0, 0, 0}, 0}};
  for (const Case& k : cases) {
    // The pairs are made in turn, so the opposite trackers get rows 0, 2 and 4, and the trackers
    // under test rows 1, 3 and 5. The loop below relies on this with 2 * i + 1.
    const int opp = s.AddTracker(other, 0, 4);
    const Vector solvedPos{7, 8, 9}, lockPos{1, 2, 3};
    s.scene.Set(DT_VECTOR, &solvedPos, sizeof solvedPos, A_TRACKER, opp, TrkF::SolvedPos);
    s.scene.Set(DT_VECTOR, &lockPos, sizeof lockPos, A_TRACKER, opp, TrkF::LockPos);
    s.scene.SetInt(k.solved, A_TRACKER, opp, TrkF::SolveState);
    s.scene.SetInt(k.seed, A_TRACKER, opp, TrkF::IsSeed);
    const int t = s.AddTracker(s.cam, 0, 4);
    s.scene.SetInt(opp, A_TRACKER, t, TrkF::Opposite);
  }
  const int self = s.AddTracker(s.cam, 0, 4);
  s.scene.SetInt(self, A_TRACKER, self, TrkF::Opposite);
  Run();
  for (int i = 0; i < 3; ++i) {
    const CrankTracker* t = crank.trackers[2 * i + 1];
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->pos[0], cases[i].want.x) << i;
    EXPECT_EQ(t->pos[2], cases[i].want.z) << i;
    // 7 sets the bits of all three axes, which pins the whole position; the pair without a
    // position gets 0 and stays free.
    EXPECT_EQ(t->pegBits, cases[i].pegBits) << i;
    EXPECT_EQ(t->linkObj, other.row);
  }
  EXPECT_EQ(crank.trackers[0], nullptr);  // trackers of the disabled object are not set up
  const CrankTracker* own = crank.trackers[self];
  EXPECT_EQ(own->link, nullptr);  // its opposite is itself: no link
  EXPECT_EQ(own->linkObj, -1);
}

TEST_F(CrankSetupTest, HoldSpanFadesAndDropsObservations) {
  s.SetShotRange(0, 19);
  s.scene.SetInt(2, A_OBJ, s.cam.row, ObjF::TransitionFrames);
  // Lock bit 0x100 marks held frames. Frames 8 to 11 form one span, whose end is stored as 12.
  for (int f = 8; f <= 11; ++f) s.scene.SetInt(0x100, A_OBJ, s.cam.row, ObjF::SoftLocks, f);
  s.AddTracker(s.cam, 0, 19);
  const int far = s.AddTracker(s.cam, 0, 19);
  s.scene.SetInt(1, A_TRACKER, far, TrkF::FarRequest);
  Run();
  const CrankObject* o = crank.objTracks[0];
  ASSERT_EQ(o->holdSpans.Count(), 1);
  EXPECT_EQ(o->holdSpans[0]->first, 8);
  EXPECT_EQ(o->holdSpans[0]->end, 12);
  EXPECT_EQ(o->holdSpanOf[9], 0);
  EXPECT_EQ(o->holdSpanOf[12], -1);
  const CrankTracker* t = crank.trackers[0];
  // Entry fade over frames 8, 9 (2/3, 1/3), exit fade over 10, 11 (1/3,
  // 2/3); nothing in between is dropped with spans of two transition frames.
  const float want[20] = {1,       1,       1, 1, 1, 1, 1, 1, 2.f / 3, 1.f / 3,
                          1.f / 3, 2.f / 3, 1, 1, 1, 1, 1, 1, 1,       1};
  for (int j = 0; j < 20; ++j) EXPECT_FLOAT_EQ(t->obs[3 * j + 2], want[j]) << j;
  // The far tracker keeps its full weight right through the hold; only the near one is faded.
  for (int j = 0; j < 20; ++j) EXPECT_EQ(crank.trackers[far]->obs[3 * j + 2], 1.0f) << j;
}

// With one transition frame, each end of the span keeps a single frame at 1/2. Frames 6 to 13 lie
// between the fades and lose their weight, which leaves 20 - 8 = 12 observations.
TEST_F(CrankSetupTest, LongHoldSpanDropsItsMiddle) {
  s.SetShotRange(0, 19);
  s.scene.SetInt(1, A_OBJ, s.cam.row, ObjF::TransitionFrames);
  for (int f = 5; f <= 14; ++f) s.scene.SetInt(0x100, A_OBJ, s.cam.row, ObjF::SoftLocks, f);
  s.AddTracker(s.cam, 0, 19);
  Run();
  const CrankTracker* t = crank.trackers[0];
  for (int j = 6; j < 14; ++j) EXPECT_EQ(t->obs[3 * j + 2], 0.0f) << j;
  EXPECT_FLOAT_EQ(t->obs[3 * 5 + 2], 0.5f);
  EXPECT_FLOAT_EQ(t->obs[3 * 14 + 2], 0.5f);
  EXPECT_EQ(t->validCount, 12);
}

TEST_F(CrankSetupTest, KnownRollingShutterIsTakenOutOfThePositions) {
  s.SetShotRange(0, 2);
  s.scene.SetInt(1, A_SHOT, 0, ShotF::EnableRolling);
  s.scene.SetDouble(0.5, A_SHOT, 0, ShotF::RollingShutter);
  const int t = s.AddTracker(s.cam, 0, 2);
  // Moving right by 0.1 a frame at v = 0.4 (below the centre).
  for (int f = 0; f <= 2; ++f) {
    TrackerHist e{4, static_cast<float>(0.1 * f), 0.4f, 1};
    s.scene.Set(DT_TRACKERHIST, &e, sizeof e, A_TRACKER, t, TrkF::Track, f);
  }
  Run();
  const CrankTracker* trk = crank.trackers[t];
  // The shutter value is known and already applied to the positions, so it must not be solved for
  // as well.
  EXPECT_EQ(crank.lensTracks[0]->rollOn, 0);
  // h = 0.25, dv = 0: u - h·v·du = u - 0.25·0.4·0.1.
  for (int j = 0; j <= 2; ++j) {
    // The shift is 0.25 * 0.4 * 0.1 = 0.01 on each frame. The end frames, with a neighbour on one
    // side only, have to find the same speed of 0.1 a frame.
    EXPECT_NEAR(trk->obs[3 * j], 0.1 * j - 0.01, 1e-6) << j;
    EXPECT_FLOAT_EQ(trk->obs[3 * j + 1], 0.4f);
  }
}

// Lens type 4 has seven parameters. Parameter 2 is set to be solved on each frame and parameter 1
// to follow the driver; the rest stay known, so only parameter 2 may appear among the solved
// channels.
TEST_F(CrankSetupTest, LensChannelsByKindWithTheDriver) {
  s.SetShotRange(0, 9);
  const ObjRef c = s.cam;
  s.scene.SetObjAdvLensType(c, 4);
  s.scene.InitObjAdvLensParams(c, 1);
  const char perFrame = ALPMODE_PERFRAME, driven = ALPMODE_DRIVEN;
  s.scene.Set(DT_CHAR, &perFrame, 1, A_OBJ, c.row, ObjF::AdvLensModes, 2);
  s.scene.Set(DT_CHAR, &driven, 1, A_OBJ, c.row, ObjF::AdvLensModes, 1);
  s.AddTracker(c, 0, 9);
  Run();
  ASSERT_EQ(crank.setupFailed, 0);
  const CrankCamera* cam = crank.lensTracks[0];
  ASSERT_EQ(cam->advChans.Count(), 7);
  EXPECT_EQ(cam->anamDist, nullptr);  // type 4 has none
  ASSERT_NE(cam->driver, nullptr);
  // The driver has to supply values itself, so it cannot be a driven channel.
  EXPECT_NE(cam->driver->kind, ALPMODE_DRIVEN);
  EXPECT_EQ(cam->driver->drivenCount, 1);
  EXPECT_EQ(cam->advChans[1]->driver, cam->driver);
  EXPECT_EQ(cam->advChans[0]->driver, nullptr);
  ASSERT_EQ(cam->solvedChans.Count(), 1);
  EXPECT_EQ(cam->solvedChans[0], 2);
  EXPECT_EQ(cam->nPfLens, 1);
  EXPECT_EQ(cam->advChans[2]->pfCol, 0);
  EXPECT_EQ(cam->advChans[2]->solvedIndex, 0);
  EXPECT_EQ(cam->lens.adv[2], 0);  // a solved parameter without a starting value
  // 1 and 2 are left out of the list: the first takes its value from the driver, and the second is
  // solved.
  for (int i : {0, 3, 4, 5, 6})
    EXPECT_EQ(cam->lens.adv[i], cam->advChans[i]->keys[0].value) << i;  // known: its first key
}

// A distance of 0 leaves no distance channel, while 2 keeps one. The 23 parameter channels of lens
// type 3 are there in both cases, so the distance is held apart from them.
TEST_F(CrankSetupTest, FixedAnamorphicDistanceOfZeroIsDropped) {
  for (double v : {0.0, 2.0}) {
    CrankScene sc;
    sc.SetShotRange(0, 4);
    sc.scene.SetObjAdvLensType(sc.cam, 3);
    sc.scene.InitObjAdvLensParams(sc.cam, 1);
    sc.scene.SetObjAnamorphicDistanceKey(sc.cam, 0, v);
    sc.AddTracker(sc.cam, 0, 4);
    LeafPhase view(&sc.scene);
    Crank c;
    int st = 0;
    c.Setup(&view, &st);
    ASSERT_EQ(c.lensTracks.Count(), 1);
    EXPECT_EQ(c.lensTracks[0]->advChans.Count(), 23);
    EXPECT_EQ(c.lensTracks[0]->anamDist != nullptr, v != 0) << v;
  }
}

TEST_F(CrankSetupTest, VrShotHasAKnownLensAndSolvesNoLensTerms) {
  s.SetShotRange(0, 4);
  s.scene.SetInt(1, A_SHOT, 0, ShotF::VrMode);
  // Asks for a zooming lens and for every calculation bit, so the zeros checked below can only
  // come from Setup overriding the scene for VR.
  s.scene.SetInt(2, A_OBJ, s.cam.row, ObjF::LensMode);
  s.scene.SetInt(0xFF, A_OBJ, s.cam.row, ObjF::CalcBits);
  s.AddTracker(s.cam, 0, 4);
  Run();
  const CrankCamera* cam = crank.lensTracks[0];
  EXPECT_EQ(cam->isVR, 1);
  EXPECT_EQ(cam->lensMode, 0);
  EXPECT_EQ(cam->calcBits, 0);
  for (uint8_t on : cam->solveTerm) EXPECT_EQ(on, 0);
  EXPECT_EQ(cam->rollOn, 0);
}

TEST_F(CrankSetupTest, KnownLensTakesTheSeedFovWhereThereIsOne) {
  s.SetShotRange(0, 4);
  s.scene.SetInt(0, A_OBJ, s.cam.row, ObjF::LensMode);
  for (int f = 0; f <= 4; ++f) {
    // Each frame offers an angle of 1 radian, but on frame 3 the second member is 0, which says
    // that there is no value. That frame becomes invalid and keeps the neutral factor 1; the
    // others get 1 / tan(0.5), about 1.83.
    const FOVKey k{1.0, f == 3 ? 0 : 1, 0};
    s.scene.Set(DT_FOVKEY, &k, sizeof k, A_OBJ, s.cam.row, ObjF::SeedFov, f);
  }
  s.AddTracker(s.cam, 0, 4);
  Run();
  const CrankCamera* cam = crank.lensTracks[0];
  EXPECT_EQ(cam->nLensValid, 4);
  for (int j = 0; j <= 4; ++j) {
    EXPECT_EQ(cam->lensValid[j], j != 3) << j;
    EXPECT_DOUBLE_EQ(cam->zoom[j], j == 3 ? 1 : 1 / std::tan(0.5)) << j;
  }
}

TEST_F(CrankSetupTest, SeedFovOfZeroIsNoValue) {
  // Frame 1 has an entry whose angle is 0, frame 3 a usable 1 radian, the
  // others none; a 0 must never become an infinite focal factor.
  auto scene = [](CrankScene& sc, int lensMode) {
    sc.SetShotRange(0, 4);
    sc.scene.SetInt(lensMode, A_OBJ, sc.cam.row, ObjF::LensMode);
    for (int f = 0; f <= 4; ++f) {
      // Frames 1 and 3 both claim to hold a value, but only frame 3 has an angle other than 0. For
      // frame 1, 1 / tan(0) would be infinite.
      const FOVKey k{f == 3 ? 1.0 : 0.0, f == 1 || f == 3 ? 2 : 0, 0};
      sc.scene.Set(DT_FOVKEY, &k, sizeof k, A_OBJ, sc.cam.row, ObjF::SeedFov, f);
    }
    sc.AddTracker(sc.cam, 0, 4);
  };
  {
    CrankScene sc;
    scene(sc, 0);  // Known
    LeafPhase view(&sc.scene);
    Crank c;
    c.Setup(&view, &stop);
    const CrankCamera* cam = c.lensTracks[0];
    EXPECT_EQ(cam->nLensValid, 1);
    EXPECT_EQ(cam->lensValid[1], 0);
    EXPECT_EQ(cam->zoom[1], 1.0);
    EXPECT_DOUBLE_EQ(cam->zoom[3], 1 / std::tan(0.5));
  }
  {
    CrankScene sc;
    scene(sc, 2);  // Zooming, with a soft FOV lock on every frame
    // 0x40 is bit 6, and the soft weight set on the next line is also number 6: weights are
    // numbered by the bit of their lock. 60 dB gives a factor of 1.
    for (int f = 0; f <= 4; ++f) sc.scene.SetInt(0x40, A_OBJ, sc.cam.row, ObjF::SoftLocks, f);
    sc.scene.SetObjSoftWeightKey(6, sc.cam, 0, 60);
    LeafPhase view(&sc.scene);
    Crank c;
    c.Setup(&view, &stop);
    const CrankCamera* cam = c.lensTracks[0];
    ASSERT_NE(cam->fovLock, nullptr);
    for (int j = 0; j <= 4; ++j) {
      // The lock target is stored as a focal factor, not as an angle. Frames without a usable seed
      // get a target and a weight of 0, so the lock has no pull there.
      EXPECT_EQ(cam->fovLock[j], j == 3 ? 1 / std::tan(0.5) : 0.0) << j;
      EXPECT_EQ(cam->fovLockWt[j], j == 3 ? 1.0 : 0.0) << j;
    }
  }
  {
    CrankScene sc;
    scene(sc, 3);  // Fixed, with Estimate: frame 0 has no usable seed
    // Frame 0 now claims a value as well, but of angle 0, so the claim alone must not be enough.
    const FOVKey zero{0.0, 2, 0};
    sc.scene.Set(DT_FOVKEY, &zero, sizeof zero, A_OBJ, sc.cam.row, ObjF::SeedFov, 0);
    LeafPhase view(&sc.scene);
    Crank c;
    c.Setup(&view, &stop);
    // The fallback is a field of view of kPi / 4, or 45 degrees, which gives about 2.414. The
    // usable seed at frame 3 is not searched for; it would have given about 1.83.
    EXPECT_DOUBLE_EQ(c.lensTracks[0]->seedFocal, 1 / std::tan(kPi / 8));
  }
}

TEST_F(CrankSetupTest, BalanceWeightsFromObservationCounts) {
  s.SetShotRange(0, 9);
  s.scene.SetDouble(2.0, A_OBJ, s.cam.row, ObjF::Weight);
  // Without fades, each observation keeps the full weight, also where the shorter track ends
  // inside the shot.
  s.scene.SetInt(0, A_OBJ, s.cam.row, ObjF::TransitionFrames);
  s.AddTracker(s.cam, 0, 9);
  s.AddTracker(s.cam, 0, 4);
  Run();
  const CrankObject* o = crank.objTracks[0];
  EXPECT_EQ(o->obsCount, 15);
  // With weight 2 and 10 + 5 = 15 observations this is 0.2 * 1.5 = 0.3, and the ratio on the next
  // line is 3 / 20 = 0.15.
  EXPECT_DOUBLE_EQ(o->balanceWeight, (2.0 / 10) * (15.0 / 10));
  EXPECT_DOUBLE_EQ(crank.lensTracks[0]->balanceRatio, (2.0 * 15 / 10) / (10 * 2.0));
}

// The regular scene with the camera paired to a second camera.
class PairedView : public LeafPhase {
 public:
  using LeafPhase::LeafPhase;
  // Pairs row 0 with row 1 and the reverse, so it suits only a scene with exactly two objects.
  ObjRef GetStereoPartner(const ObjRef* o) override { return ObjRef{1 - o->row}; }
  int GetStereoType(int) override { return 1; }
};

TEST_F(CrankSetupTest, StereoPairsAreSetUpWithTheirPairGeometry) {
  s.SetShotRange(0, 4);
  const ObjRef other = s.scene.NewObject(0);
  // An object that is its own host is a camera, which a stereo partner has to be.
  s.scene.SetInt(other.row, A_OBJ, other.row, ObjF::Host);
  s.scene.SetInt(0, A_OBJ, other.row, ObjF::Shot);
  s.AddTracker(s.cam, 0, 4);
  s.AddTracker(other, 0, 4);
  PairedView view(&s.scene);
  // Run would read through the fixture's plain view, so Setup is called here with the paired one.
  crank.Setup(&view, &stop);
  EXPECT_EQ(crank.setupFailed, 0);
  EXPECT_EQ(stop, 0);
  ASSERT_EQ(crank.objTracks.Count(), 2);
  EXPECT_EQ(crank.objTracks[0]->stereo, CRSTEREO_LEFT);
  EXPECT_EQ(crank.objTracks[0]->stereoPartner, 1);
  // The camera's partner is a camera number, whereas stereoPartner on the object is an object row.
  EXPECT_EQ(crank.objTracks[0]->lensTrack->partner, crank.objTracks[1]->camNum);
}

// LinkTarget follows the links of the camera's trackers to the object they depend on, here a
// tripod camera, and the indirect object becomes rotation-only like it. In the second pass the
// links point at each other: the search must end, report -3 and leave the flag at 0.
TEST_F(CrankSetupTest, IndirectObjectTakesTheTripodFlagOfItsLinkTarget) {
  for (bool cycle : {false, true}) {
    CrankScene sc;
    sc.SetShotRange(0, 4);
    const ObjRef other = sc.scene.NewObject(0);
    sc.scene.SetInt(other.row, A_OBJ, other.row, ObjF::Host);
    sc.scene.SetInt(0, A_OBJ, other.row, ObjF::Shot);
    sc.scene.SetInt(kModeIndirectly, A_OBJ, sc.cam.row, ObjF::SolverMode);
    sc.scene.SetInt(kModeTripod, A_OBJ, other.row, ObjF::SolverMode);
    const int a = sc.AddTracker(sc.cam, 0, 4);
    const int b = sc.AddTracker(other, 0, 4);
    sc.scene.SetInt(b, A_TRACKER, a, TrkF::Opposite);
    if (cycle) sc.scene.SetInt(a, A_TRACKER, b, TrkF::Opposite);
    LeafPhase view(&sc.scene);
    Crank c;
    int st = 0;
    c.Setup(&view, &st);
    EXPECT_EQ(c.LinkTarget(0), cycle ? -3 : other.row) << cycle;
    EXPECT_EQ(c.objTracks[0]->rotOnly, cycle ? 0 : 1) << cycle;
    // The cycle affects only the choice of target. The trackers are linked in both passes, and
    // linkCount counts the trackers that point at b.
    EXPECT_EQ(c.trackers[a]->link, c.trackers[b]);
    EXPECT_EQ(c.trackers[b]->linkCount, 1);
  }
}

TEST_F(CrankSetupTest, WeightKeyOfZeroCutsTheTrackAndStartsNewFades) {
  s.SetShotRange(0, 20);
  s.scene.SetInt(2, A_OBJ, s.cam.row, ObjF::TransitionFrames);
  const int t = s.AddTracker(s.cam, 0, 20);
  GenKey def{1, 0, 0, -1, 1};
  s.scene.NewList(DT_GENKEY, &def, sizeof def, A_TRACKER, t, TrkF::Weight);
  GenKeyChan weight;
  weight.Attach(&s.scene, 1, A_TRACKER, t, TrkF::Weight);
  // A key on each frame confines the zero to frame 10, with nothing to interpolate around it.
  for (int f = 0; f <= 20; ++f) weight.SetKey1(f, f == 10 ? 0 : 1);
  Run();
  std::vector<float> want(21, 1.0f);
  // The gap at frame 10 acts like the end of one track and the start of another: 8 and 9 fade out,
  // 11 and 12 fade in. Frames 0 and 20 keep their full weight because the shot ends there.
  want[8] = want[12] = 2.f / 3;
  want[9] = want[11] = 1.f / 3;
  want[10] = 0;
  for (int j = 0; j <= 20; ++j) EXPECT_FLOAT_EQ(Weight(0, 0, j), want[j]) << j;
  // Only frame 10 drops out of the 21.
  EXPECT_EQ(crank.trackers[t]->validCount, 20);
}

// Lock bits count only where the seed path has a usable key. 0x09 is bit 0 for x and bit 3 for
// tilt, each with the soft weight of the same number.
TEST_F(CrankSetupTest, PathLocksHoldAtSeedKeysAndAZeroWeightMakesThemHard) {
  struct Case {
    bool moving;  // else a tripod camera: only the angle locks count
  } cases[] = {{true}, {false}};
  for (const Case& k : cases) {
    CrankScene sc;
    sc.SetShotRange(0, 5);
    sc.scene.SetDouble(4.0, A_OBJ, sc.cam.row, ObjF::WorldSize);
    ObjRef o = sc.cam;
    if (k.moving) {
      o = sc.scene.NewObject(1);
      sc.scene.SetInt(sc.cam.row, A_OBJ, o.row, ObjF::Host);
      sc.scene.SetInt(0, A_OBJ, o.row, ObjF::Shot);
      sc.scene.SetDouble(1.0, A_OBJ, o.row, ObjF::WorldSize);
    } else {
      sc.scene.SetInt(kModeTripod, A_OBJ, o.row, ObjF::SolverMode);
    }
    sc.AddTracker(o, 0, 5);
    for (int f = 0; f <= 5; ++f) sc.scene.SetInt(0x09, A_OBJ, o.row, ObjF::SoftLocks, f);
    sc.scene.SetObjSoftWeightKey(0, o, 0, 60);  // x: soft, factor 1
    sc.scene.SetObjSoftWeightKey(3, o, 0, 0);   // tilt: hard
    // A new object's seed path has a key at frame 0.
    HexKey none{};
    // These keys exist but hold only zeros, so frames 0 and 5 must end up unlocked like the frames
    // without a key.
    for (int f : {0, 5}) sc.scene.SetObjPathKey(o, f, &none, kPathSeed);
    for (int f : {1, 4}) {
      HexKey key{1.5 * f, 2, 3, 0.1 * f, 0.2, 0.3, 2, 0};
      sc.scene.SetObjPathKey(o, f, &key, kPathSeed);
    }
    LeafPhase view(&sc.scene);
    Crank c;
    int st = 0;
    c.Setup(&view, &st);
    const CrankObject* ob = c.objTracks[o.row];
    ASSERT_NE(ob->lockBits, nullptr) << k.moving;
    // Path locks are given in world terms, so the moving object is changed to world form; a camera
    // already has its own form and keeps it.
    EXPECT_EQ(ob->kind, k.moving ? OBJ_IN_WLD : OBJ_IS_CAM);
    EXPECT_EQ(ob->posScale, 4.0);  // a world-posed object takes its camera's size
    for (int j = 0; j <= 5; ++j) {
      const bool keyed = j == 1 || j == 4;
      EXPECT_EQ(ob->lockBits[j], keyed ? 0x09 : 0) << j;
      // A zero tilt weight makes that lock hard; the soft x lock is not.
      const int seen = k.moving ? 0x3F : 0x38;
      EXPECT_EQ(ob->hardBits[j] & seen, keyed ? 0x08 : 0) << j;
      EXPECT_EQ(ob->lockWt[0][j], k.moving ? 1.0 : 0.0) << j;  // sampled only for bits in use
      EXPECT_EQ(ob->lockWt[3][j], 0.0);
    }
    ASSERT_NE(ob->seedAng, nullptr);
    EXPECT_NE(ob->ang, nullptr);
    // Element 3 * 4 is the tilt at frame 4, 0.1 * 4. Frame 2 has no key and reads 0.
    EXPECT_EQ(ob->seedAng[3 * 4], 0.4);
    EXPECT_EQ(ob->seedAng[3 * 2], 0.0);
    if (k.moving) {
      ASSERT_NE(ob->seedPos, nullptr);
      EXPECT_EQ(ob->seedPos[3 * 4], 6.0);
      EXPECT_EQ(ob->seedPos[3 * 1 + 2], 3.0);
    } else {
      EXPECT_EQ(ob->seedPos, nullptr);
    }
  }
}

// Lock bit 0x80 turns the distance constraint on, and weight number 7 belongs to that bit. At 60
// dB the constraint is soft with factor 1; at 0 dB it becomes hard, its weight stays 0 and
// distHard marks the frames instead.
TEST_F(CrankSetupTest, DistanceConstraintAndPassedOverFrames) {
  struct Case {
    double weightDb;
    bool hard;
  } cases[] = {{60, false}, {0, true}};
  for (const Case& k : cases) {
    CrankScene sc;
    sc.SetShotRange(0, 5);
    sc.AddTracker(sc.cam, 0, 5);
    for (int f : {2, 3}) sc.scene.SetInt(0x80, A_OBJ, sc.cam.row, ObjF::SoftLocks, f);
    sc.scene.SetInt(0x200, A_OBJ, sc.cam.row, ObjF::SoftLocks, 4);
    sc.scene.SetObjSoftWeightKey(7, sc.cam, 0, k.weightDb);
    sc.scene.SetObjDistanceConstraintKey(sc.cam, 0, 7);
    LeafPhase view(&sc.scene);
    Crank c;
    int st = 0;
    c.Setup(&view, &st);
    const CrankObject* ob = c.objTracks[0];
    ASSERT_NE(ob->distWt, nullptr);
    for (int j = 0; j <= 5; ++j) {
      const bool on = j == 2 || j == 3;
      // The distance key applies to the whole shot, but the target is stored only on frames 2 and
      // 3, which carry the lock bit.
      EXPECT_EQ(ob->distTarget[j], on ? 7.0 : 0.0) << j;
      EXPECT_EQ(ob->distWt[j], on && !k.hard ? 1.0 : 0.0) << j;
      if (k.hard) {
        EXPECT_EQ(ob->distHard[j], on ? 1 : 0) << j;
      }
    }
    if (!k.hard) {
      EXPECT_EQ(ob->distHard, nullptr);  // no hard frame: no bytes
    }
    ASSERT_NE(ob->hold2Bytes, nullptr);
    for (int j = 0; j <= 5; ++j) EXPECT_EQ(ob->hold2Bytes[j], j == 4 ? 1 : 0) << j;
    EXPECT_EQ(ob->holdSpans.Count(), 0);  // only lock bit 0x100 makes hold spans
  }
}

TEST_F(CrankSetupTest, PerThreadScratchFollowsThePool) {
  // PoolThreadCount is a global that other tests see too, so its value is kept here and put back
  // after the loop.
  const int saved = PoolThreadCount;
  for (int threads : {0, 3}) {
    PoolThreadCount = threads;
    Crank c;
    c.Setup(&leaf, &stop);
    EXPECT_EQ(c.threadCount, threads);
    const uint8_t* bufs[4] = {c.threadBuf32, c.threadBuf200, c.threadBuf24, c.threadBuf256};
    // Bytes for each thread, so three threads need 96, 600, 72 and 768 bytes, all zeroed. With no
    // pool threads, no buffer is allocated.
    const int sizes[4] = {32, 200, 24, 256};
    for (int b = 0; b < 4; ++b) {
      if (threads == 0) {
        EXPECT_EQ(bufs[b], nullptr) << b;
        continue;
      }
      ASSERT_NE(bufs[b], nullptr) << b;
      for (int i = 0; i < threads * sizes[b]; ++i) ASSERT_EQ(bufs[b][i], 0) << b << " " << i;
    }
  }
  PoolThreadCount = saved;
}

TEST_F(CrankSetupTest, RowsOutsideTheirTablesRefuseTheSolve) {
  // Each case damages one row reference the solve follows, as a damaged
  // scene file could.
  struct Case {
    const char* what;
    int table, field, element, value;
  } cases[] = {
      {"camera 7", A_OBJ, ObjF::Host, -1, 7},
      {"shot 3", A_OBJ, ObjF::Shot, -1, 3},
      {"tracker 99", A_OBJ, ObjF::Trackers, 1, 99},
      {"opposite tracker 42", A_TRACKER, TrkF::Opposite, -1, 42},
      {"owner of an opposite tracker 9", A_TRACKER, TrkF::Owner, -1, 9},
  };
  for (const Case& k : cases) {
    CrankScene sc;
    std::vector<std::string> said;
    sc.scene.outputListener = [&said](const char* line) { said.push_back(line); };
    sc.SetShotRange(0, 4);
    const int a = sc.AddTracker(sc.cam, 0, 4);
    const int b = sc.AddTracker(sc.cam, 0, 4);
    sc.scene.SetInt(b, A_TRACKER, a, TrkF::Opposite);
    // The owner case damages b, the tracker that a points at, so the bad row is reached only by
    // following the link. The other tracker case damages a itself.
    const int row = k.table == A_OBJ ? sc.cam.row : (k.field == TrkF::Owner ? b : a);
    // An element of -1 marks a field that holds a single value rather than a list.
    if (k.element < 0)
      sc.scene.SetInt(k.value, k.table, row, k.field);
    else
      sc.scene.SetInt(k.value, k.table, row, k.field, k.element);
    LeafPhase view(&sc.scene);
    Crank c;
    int st = 0;
    c.Setup(&view, &st);  // no assertion
    // One bad row refuses the whole solve, even though the rest of the scene could be read: the
    // stop flag is raised, no objects are kept, and one line names the row.
    EXPECT_EQ(c.setupFailed, 1) << k.what;
    EXPECT_EQ(st, 1);
    EXPECT_EQ(c.objTracks.Count(), 0);
    ASSERT_EQ(said.size(), 1u) << k.what;
    EXPECT_NE(said[0].find(k.what), std::string::npos) << said[0];
  }
}

}  // namespace
