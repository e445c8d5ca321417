// Seeding by solver mode: the seed-point frame choice and its failures, the
// tripod boxes in batch mode, the one-FOV average, path locks, and the pose
// conversions between world and camera form.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "phase/leafphase.h"
#include "platform/dlghook.h"
#include "solver/crank.h"
#include "solver/crank_pvt.h"
#include "solver/prealign.h"
#include "solver/tests/crankfixture.h"
#include "solver/tests/crankscene.h"

namespace {

// Seeding is driven here in two ways: through a CrankScene, where trackers and path keys are
// written as scene rows and Crank::Setup turns them into a Crank, and through a bare CrankFixture,
// whose arrays the tests fill by hand. With a scene the order matters: rows first, then Build,
// which stores the mode and runs Setup, then direct changes to the Crank, then SeedObject or
// PreAlign. Outcomes are read from the Crank's per-frame arrays, the printed lines, the shared
// stop flag and the solve range that RangeView records.
constexpr double kPi = 3.14159265358979323846;

// The regular scene, with the solve range recorded instead of refused.
class RangeView : public LeafPhase {
 public:
  using LeafPhase::LeafPhase;
  void SetSolveBegin(const ObjRef*, int v) override { begin = v; }
  void SetSolveEnd(const ObjRef*, int v) override { end = v; }
  // A value still at -1 after seeding means the setter was not called; NoSeedTrackers relies on
  // this.
  int begin = -1, end = -1;
};

// Kept at namespace scope because CountBox is a free function and cannot reach the fixture.
// Whoever checks it must reset it first.
int boxes = 0;
// Answers at once with IDOK, so a test never waits for a user. Only calls with template id -1 add
// to the count.
int CountBox(int templateId, const char*, const char*) {
  if (templateId == -1) ++boxes;
  return IDOK;
}

class SeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s.SetShotRange(0, 30);
    // The earlier hook is kept so that TearDown can put it back; otherwise CountBox would stay
    // installed for later tests.
    previous = SetDialogAnswerHook(CountBox);
    boxes = 0;
  }
  void TearDown() override { SetDialogAnswerHook(previous); }
  // Seed trackers observed on frame f only, with lock positions.
  void AddSeeds(int f, int count) {
    for (int i = 0; i < count; ++i) {
      const int t = s.AddTracker(s.cam, f, f);
      s.scene.SetInt(1, A_TRACKER, t, TrkF::IsSeed);
      // The y coordinate encodes the frame, so a position shows which batch it came from: frame 10
      // gives 12 and frame 20 gives 22.
      const Vector p{1.0 * i, 2.0 + f, 0.5};
      s.scene.Set(DT_VECTOR, &p, sizeof p, A_TRACKER, t, TrkF::LockPos);
    }
  }
  bool Printed(const std::string& part) const { return s.Printed(part); }
  void Build(int mode) {
    // The mode has to be in the scene before Setup runs, since the tests leave the Crank's own
    // mode as Setup made it.
    s.scene.SetInt(mode, A_OBJ, s.cam.row, ObjF::SolverMode);
    crank.Setup(&view, &stop);
    // A failed ASSERT leaves only Build, not the calling test, which would then go on to index
    // objTracks.
    ASSERT_EQ(crank.objTracks.Count(), 1);
  }

  CrankScene s;
  // Declared after s, whose scene it is built on, and before crank, so the Crank is destroyed
  // while the view and scene still exist.
  RangeView view{&s.scene};
  Crank crank;
  int stop = 0;
  DialogAnswerHook previous = nullptr;
};

// Frames 10 and 20 tie with five seed trackers each, so the earlier one must win. The ordinary
// tracker spans both frames and must neither tip the choice nor end up solved.
TEST_F(SeedTest, SeedPointsTakeTheEarliestFrameWithTheMostSeedTrackers) {
  AddSeeds(10, 5);
  AddSeeds(20, 5);
  s.AddTracker(s.cam, 0, 30);  // not a seed tracker
  Build(kModeSeedPoints);
  crank.SeedObject(0);
  EXPECT_TRUE(Printed("Camera01: Using frame 10 for seeding"));
  EXPECT_EQ(view.begin, 10);
  // The range runs from the chosen frame to its neighbour, 10 to 11, as it needs a second frame.
  EXPECT_EQ(view.end, 11);
  int usable = 0;
  for (const CrankTracker* t : crank.objTracks[0]->trk) {
    usable += t->solved;
    if (t->solved) { EXPECT_EQ(t->pos[1], 12.0); }  // the lock positions of frame 10's trackers
  }
  EXPECT_EQ(usable, 5);
  // Seeded once: a second call changes nothing.
  s.lines.clear();
  EXPECT_EQ(crank.SeedObject(0), 1);
  EXPECT_TRUE(s.lines.empty());
}

TEST_F(SeedTest, TooFewSeedPointsStopTheSolveQuotingTheCount) {
  AddSeeds(30, 3);
  Build(kModeSeedPoints);
  // Three points are one short of the minimum of four. The refusal shows both in the return value
  // and in the stop flag that Setup was given, yet the range is still recorded.
  EXPECT_EQ(crank.SeedObject(0), 0);
  EXPECT_EQ(stop, 1);
  EXPECT_TRUE(Printed("Camera01: *** too few points(3) for seed points mode, need 4+ very "
                      "consistent or 6+ OK seed points."));
  // The last solve frame takes the one before it as the end of its range.
  EXPECT_EQ(view.begin, 30);
  EXPECT_EQ(view.end, 29);
}

TEST_F(SeedTest, NoSeedTrackers) {
  s.AddTracker(s.cam, 0, 30);
  Build(kModeSeedPoints);
  EXPECT_EQ(crank.SeedObject(0), 0);
  EXPECT_TRUE(Printed("Camera01: No seed trackers? Can't seed."));
  EXPECT_TRUE(Printed("Camera01: *** too few points(0) for seed points mode, need 4+ very "
                      "consistent or 6+ OK seed points."));
  // With no seed tracker there is no frame to choose, so the range stays untouched, unlike the
  // three-point failure above.
  EXPECT_EQ(view.begin, -1);
}

TEST_F(SeedTest, TripodBoxesInBatchModePrintAndStopWithoutWaiting) {
  struct Case {
    int batch;
    bool moving;
    const char* text;
    int boxes;
  } cases[] = {
      {1, false, "Refine Tripod, but scene has not been solved in tripod yet.", 0},
      {1, true, "There's no tripod mode for objects, please change the solver mode.", 0},
      {0, true, "", 1},
  };
  s.AddTracker(s.cam, 0, 30);
  Build(kModeRefineTripod);
  CrankObject* o = crank.objTracks[0];
  // One Crank serves every case, so kind and batch flag are set directly after Build. seeded is
  // cleared because an object already seeded makes SeedObject return 1 without doing anything, and
  // stop, boxes and lines are cleared so that nothing carries over from the previous case.
  for (const Case& c : cases) {
    s.scene.batchJob = c.batch;
    o->kind = c.moving ? OBJ_ON_CAM : OBJ_IS_CAM;
    o->seeded = 0;
    stop = 0;
    boxes = 0;
    s.lines.clear();
    EXPECT_EQ(crank.SeedObject(0), 0);
    EXPECT_EQ(stop, 1);
    EXPECT_EQ(boxes, c.boxes);
    // Batch cases must print the text and show no box; the interactive case shows one box and its
    // text is not checked.
    if (c.batch) { EXPECT_TRUE(Printed(std::string("Camera01: ") + c.text)) << c.text; }
  }
  o->kind = OBJ_IS_CAM;
  s.scene.batchJob = 0;
}

TEST_F(SeedTest, RefineLoadsTheSolvedTrackersPathAndFieldOfView) {
  s.SetShotRange(0, 4);
  int t[3];
  for (int& r : t) r = s.AddTracker(s.cam, 0, 4);
  const Vector near{1, 2, 3}, far{0, 0, 5};
  s.scene.SetInt(1, A_TRACKER, t[0], TrkF::SolveState);
  s.scene.Set(DT_VECTOR, &near, sizeof near, A_TRACKER, t[0], TrkF::SolvedPos);
  s.scene.SetInt(1, A_TRACKER, t[1], TrkF::SolveState);
  s.scene.SetInt(1, A_TRACKER, t[1], TrkF::IsFar);
  s.scene.Set(DT_VECTOR, &far, sizeof far, A_TRACKER, t[1], TrkF::SolvedPos);
  const HexKey none{};
  s.scene.SetObjPathKey(s.cam, 4, &none, kPathSolved);  // the path covers the shot
  for (int f : {1, 3}) {
    // Values grow with the frame so that a mix-up shows: frame 3 has x = 3, second angle 0.75 and,
    // below, a field of view of 0.5 + 0.3 = 0.8.
    const HexKey k{1.0 * f, 2, 3, 0, 0.25 * f, 0, 2, 63};
    s.scene.SetObjPathKey(s.cam, f, &k, kPathSolved);
    s.scene.SetObjSolvedFOV(s.cam, f, 2, 0.5 + 0.1 * f);
  }
  Build(kModeRefine);
  CrankObject* o = crank.objTracks[0];
  CrankCamera* cam = crank.lensTracks[0];
  // Setup may have marked lens frames valid. Clearing the flags and their count together means any
  // frame found valid later was set by seeding.
  for (int j = 0; j < 5; ++j) cam->lensValid[j] = 0;
  cam->nLensValid = 0;
  o->posScale = 2;
  ASSERT_EQ(crank.SeedObject(0), 1);
  EXPECT_EQ(o->nActFrm, 2);
  for (int j = 0; j < 5; ++j) EXPECT_EQ(o->camValid[j], j == 1 || j == 3) << j;
  // Positions are packed three per frame and rotations nine per frame, so frame 3 starts at pos[9]
  // and rot[27].
  EXPECT_EQ(o->pos[3 * 3], 3);
  double a[3];
  AnglesFromRotation(a, o->rot + 9 * 3, 0);
  EXPECT_NEAR(a[1], 0.75, 1e-12);
  // A frame's focal length is focal times zoom, and the field of view is twice the arctangent of
  // its inverse.
  EXPECT_NEAR(2 * std::atan(1 / (cam->focal * cam->zoom[3])), 0.8, 1e-12);
  EXPECT_EQ(cam->lensValid[3], 1);
  EXPECT_EQ(cam->lensValid[2], 0);
  const CrankTracker* n = crank.trackers[t[0]];
  const CrankTracker* fr = crank.trackers[t[1]];
  EXPECT_EQ(n->solved, 1);
  EXPECT_EQ(n->pos[2], 3);
  EXPECT_EQ(fr->solved, 1);
  EXPECT_EQ(fr->isFar, 1);
  // The stored z of 5 comes back as 2, the value given to posScale, while the near tracker's 3
  // above returns unscaled.
  EXPECT_EQ(fr->pos[2], 2);  // a direction at the world size
  EXPECT_EQ(crank.trackers[t[2]]->solved, 0);
}

TEST_F(SeedTest, FromPathTakesTheSeedKeysAndTheirFieldOfView) {
  s.SetShotRange(0, 4);
  s.AddTracker(s.cam, 0, 4);
  const HexKey none{};
  for (int f : {0, 3, 4}) s.scene.SetObjPathKey(s.cam, f, &none, kPathSeed);  // the new scene keys 0
  for (int f : {1, 2}) {
    const HexKey k{0, -1.0 * f, 0, 0.1, 0, 0, 2, 63};
    s.scene.SetObjPathKey(s.cam, f, &k, kPathSeed);
    s.scene.SetObjSeedFOV(s.cam, f, 2, 0.9);
  }
  Build(kModeFromPath);
  CrankObject* o = crank.objTracks[0];
  CrankCamera* cam = crank.lensTracks[0];
  for (int j = 0; j < 5; ++j) cam->lensValid[j] = 0;
  cam->fovLock = CrankAlloc<double>(5);
  // Frame 2 also has a key with a field of view of 0.9, so the lock and the key compete there.
  cam->fovLock[2] = 2 * cam->focal;  // a zoom soft lock on frame 2
  ASSERT_EQ(crank.SeedObject(0), 1);
  for (int j = 0; j < 5; ++j) EXPECT_EQ(o->camValid[j], j == 1 || j == 2) << j;
  EXPECT_EQ(o->pos[3 * 2 + 1], -2);
  double a[3];
  AnglesFromRotation(a, o->rot + 9, 0);
  EXPECT_NEAR(a[0], 0.1, 1e-12);
  EXPECT_EQ(cam->lensValid[1], 1);
  EXPECT_NEAR(2 * std::atan(1 / (cam->focal * cam->zoom[1])), 0.9, 1e-12);
  EXPECT_EQ(cam->lensValid[2], 0);  // the soft lock sets the focal but not the frame
  // The lock wins over the key: 2·focal divided by focal is a zoom of 2.
  EXPECT_EQ(cam->zoom[2], 2);
}

// Seeding's pre-alignment on a scene's Crank: an object held by a lock is
// aligned and the solver output gives the error; one without constraints
// succeeds and names the three missing kinds.
TEST_F(SeedTest, PreAlignmentToConstraintsReportsItsErrorOrWhatIsMissing) {
  s.AddTracker(s.cam, 0, 30);
  s.AddTracker(s.cam, 0, 30);
  Build(kModeAutomatic);
  crank.seedConstrain = 1;
  struct Case {
    int lockBits;
    bool aligned;
  } cases[] = {{0, false}, {7, true}};
  for (const Case& c : cases) {
    s.lines.clear();
    CrankTracker* t = crank.objTracks[0]->trk[1];
    // Set again for each case, as the first PreAlign call works on the same tracker.
    t->solved = 1;
    t->lockBits = static_cast<uint8_t>(c.lockBits);
    EXPECT_TRUE(PreAlign(&crank, 0)) << c.lockBits;
    EXPECT_EQ(Printed("Camera01: Pre-alignment error"), c.aligned) << c.lockBits;
    // Expected in both cases: a single locked point fixes a position but leaves the orientation
    // open.
    EXPECT_EQ(Printed("Camera01: Please set up orientation constraints."), true) << c.lockBits;
  }
}

TEST(SeedPrepare, OneFieldOfViewIsTheMeanOfTheSeededFrames) {
  CrankFixture fx;
  const int cam = fx.AddCamera(5);
  CrankCamera* c = fx.crank.lensTracks[0];
  fx.crank.objTracks[cam]->mode = kModeIndirectly;  // seeding itself does nothing
  for (int j = 0; j < 5; ++j) c->lensValid[j] = 0;
  const double fovs[2] = {40, 50};
  for (int i = 0; i < 2; ++i) {
    c->lensValid[i + 1] = 1;
    // fov·π/360 is half the angle in radians. Dividing by focal leaves the zoom, since the two are
    // multiplied together when read.
    c->zoom[i + 1] = 1 / std::tan(fovs[i] * kPi / 360) / c->focal;
  }
  EXPECT_EQ(fx.crank.SeedAndPrepare(cam), 1);
  // The mean is taken over angles, (40 + 50) / 2 = 45. Averaging the focal lengths instead would
  // give about 44.5 degrees and fail here.
  EXPECT_NEAR(2 * std::atan(1 / c->focal) * 180 / kPi, 45, 1e-12);
  // The common value moves into focal, so the zoom of the seeded frames becomes exactly 1.
  EXPECT_EQ(c->zoom[1], 1);
  EXPECT_EQ(c->zoom[2], 1);
}

TEST(SeedPrepare, PathLocksCopyTheLockedAxes) {
  CrankFixture fx;
  const int cam = fx.AddCamera(2);
  CrankObject* o = fx.crank.objTracks[cam];
  const double eye[3] = {1, 2, 3}, at[3] = {0, 10, 3};
  fx.SetWorldPose(cam, 0, CrankFixture::LookAt(eye, at));
  // Bits 1 and 4 lock x and z, and 16 locks the second angle. So x becomes 7 and z 9, while y
  // keeps the eye's 2.
  uint8_t bits[2] = {1 | 4 | 16, 0};
  double seedPos[6] = {7, 8, 9, 0, 0, 0};
  double seedAng[6] = {0, 0.5, 0, 0, 0, 0};
  o->lockBits = bits;
  o->seedPos = seedPos;
  o->seedAng = seedAng;
  fx.crank.ApplyPathLocks(o, -1);
  EXPECT_EQ(o->pos[0], 7);
  EXPECT_EQ(o->pos[1], 2);
  EXPECT_EQ(o->pos[2], 9);
  double a[3];
  AnglesFromRotation(a, o->rot, 0);
  EXPECT_NEAR(a[1], 0.5, 1e-12);
  // The lock arrays are locals declared after fx and die before it, so the object must drop its
  // pointers first.
  o->lockBits = nullptr;
  o->seedPos = o->seedAng = nullptr;
}

// Only the hard locks (weight 0) are applied; a soft-locked axis keeps the
// solved value, and an object without hard locks is left alone.
TEST(SeedPrepare, HardPathLocksCopyOnlyTheHardAxes) {
  CrankFixture fx;
  const int cam = fx.AddCamera(2);
  CrankObject* o = fx.crank.objTracks[cam];
  const double eye[3] = {1, 2, 3}, at[3] = {0, 10, 3};
  fx.SetWorldPose(cam, 0, CrankFixture::LookAt(eye, at));
  fx.SetWorldPose(cam, 1, CrankFixture::LookAt(eye, at));
  uint8_t soft[2] = {1 | 2 | 4, 1 | 2 | 4}, hard[2] = {0, 0};
  double seedPos[6] = {7, 8, 9, 7, 8, 9};
  o->lockBits = soft;
  o->hardBits = hard;
  o->seedPos = seedPos;
  EXPECT_FALSE(fx.crank.ApplyHardPathLocks(o));
  EXPECT_EQ(o->pos[0], 1);
  // Only y of frame 1 turns hard. Frame 0 keeps its solved position although its soft bits are
  // set.
  hard[1] = 2;
  EXPECT_TRUE(fx.crank.ApplyHardPathLocks(o));
  EXPECT_EQ(o->pos[0], 1);
  EXPECT_EQ(o->pos[3], 1) << "soft-locked x keeps its solved value";
  EXPECT_EQ(o->pos[4], 8) << "hard-locked y takes its target";
  EXPECT_EQ(o->pos[5], 3);
  o->lockBits = o->hardBits = nullptr;
  o->seedPos = nullptr;
}

TEST(SeedPoses, CameraFormRoundTripsAndMatchesTheCameraRelativePose) {
  CrankFixture fx;
  const int cam = fx.AddCamera(3);
  const int obj = fx.AddObject(cam, OBJ_IN_WLD);
  const double eye[3] = {1, -4, 2}, at[3] = {0, 3, 1};
  fx.SetWorldPose(cam, 1, CrankFixture::LookAt(eye, at));
  CrankXform w{};
  const double a[3] = {0.2, -0.7, 0.1};
  RotationFromAngles(w.rot, a, 1);
  w.pos[0] = 3, w.pos[1] = 4, w.pos[2] = -1;
  fx.SetWorldPose(obj, 1, w);
  CrankObject* o = fx.crank.objTracks[obj];
  fx.crank.ToCameraPose(obj, -1);
  // The camera form is what a kind-1 object would hold.
  o->kind = OBJ_ON_CAM;
  CrankXform back;
  o->GetWorldXform(&back, 1);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(back.rot[i], w.rot[i], 1e-12);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(back.pos[i], w.pos[i], 1e-12);
  // The kind was switched only to read the camera form back. It is restored so that ToWorldPose
  // undoes the conversion under the kind it was made with.
  o->kind = OBJ_IN_WLD;
  fx.crank.ToWorldPose(obj, -1);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(o->rot[9 + i], w.rot[i], 1e-12);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(o->pos[3 + i], w.pos[i], 1e-12);
  // Kind 1: centre form C to translation form -R·C and back.
  o->kind = OBJ_ON_CAM;
  // Copied first, because the conversion overwrites pos in place and both checks below need the
  // original centre.
  const double c[3] = {o->pos[3], o->pos[4], o->pos[5]};
  fx.crank.ToCameraPose(obj, 1);
  const double* r = o->rot + 9;
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(o->pos[3 + i], -(r[3 * i] * c[0] + r[3 * i + 1] * c[1] + r[3 * i + 2] * c[2]),
                1e-12);
  fx.crank.ToWorldPose(obj, 1);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(o->pos[3 + i], c[i], 1e-12);
}

}  // namespace

namespace {

TEST(SeedDeathTest, ModeOutsideTheTableIsAnAssertionFailure) {
  CrankFixture fx;
  const int cam = fx.AddCamera(2);
  fx.crank.objTracks[cam]->mode = 11;
  // The statement runs in a child process, so the failed assertion does not end the test run; the
  // text is matched against what the child writes to stderr.
  EXPECT_DEATH(fx.crank.SeedObject(cam), "cranutil");
}

}  // namespace
