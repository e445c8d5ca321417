// Hard-wired coordinate constraints: the trackers chosen for each nail code,
// the failures and their messages, the tripod set, dropping a tracker, the
// rows at and away from the held solution; the seed-scale normalisation and
// the jiggles.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/random.h"
#include "phase/leafphase.h"
#include "solver/crank.h"
#include "solver/hwire.h"
#include "solver/tests/crankfixture.h"
#include "solver/tests/crankscene.h"

namespace {

// Puts one six-frame camera, about 30 units from the origin and looking at it, into a synthetic
// solver object, adds trackers at chosen world points, runs the constraint, seed-scale or jiggle
// code, and checks what that leaves in the object. Solver messages pass through the phase view
// into the scene's lines, where the failure tests read them. Tests that need a fresh object per
// case build their own fixture locally and mark its frames valid by hand.
class HwireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cam = fx.AddCamera(kFrames);
    fx.crank.phase = &view;  // the solver output goes to s.lines
    o()->posScale = 10;
    const double eye[3] = {0, -30, 2}, at[3] = {0, 0, 0};
    for (int j = 0; j < kFrames; ++j) fx.SetWorldPose(cam, j, CrankFixture::LookAt(eye, at));
  }
  // Members are destroyed in reverse order, view before fx, so the crank must let go of the view
  // first.
  void TearDown() override { fx.crank.phase = nullptr; }
  CrankObject* o() { return fx.crank.objTracks[cam]; }
  // A tracker at p seen on frames first..last.
  int Add(const std::vector<double>& p, int first = 0, int last = kFrames - 1, bool far = false) {
    // The returned index is also the tracker's place in the object's trk array, which the tests
    // rely on. Observations all sit at image position 0, 0 whatever p is; what varies is the range
    // of frames seen.
    const int t = fx.AddTracker(cam, p.data(), far);
    for (int j = first; j <= last; ++j) fx.Observe(cam, t, j, 0, 0, 1);
    return t;
  }
  bool Printed(const std::string& part) const { return s.Printed(part); }

  static constexpr int kFrames = 6;
  CrankFixture fx;
  CrankScene s;
  // Declared after s because it is built from the address of s.scene.
  LeafPhase view{&s.scene};
  int cam = 0;
};

TEST(HwireHelpers, TrimCountIsAFifthBelow51AndTwoFifthsFrom51) {
  // Fractions round down: 9 / 5 = 1.8 gives 1, and 51 * 2 / 5 = 20.4 gives 20. The count therefore
  // jumps from 10 to 20 between 50 and 51 points.
  const int cases[][2] = {{0, 0}, {4, 0}, {5, 1}, {9, 1}, {50, 10}, {51, 20}, {200, 80}};
  for (const auto& c : cases) EXPECT_EQ(TrimCount(c[0]), c[1]) << c[0];
}

TEST(HwireHelpers, SpreadAxisIsTheLargestExtentAndNoneForAPoint) {
  struct Case {
    double hi[3];
    // 0, 1 and 2 are x, y and z. On equal extents the lower index wins, so (1, 3, 3) gives 1; -1
    // means no extent at all.
    int axis;
  } cases[] = {{{1, 2, 3}, 2}, {{1, 3, 3}, 1}, {{3, 3, 3}, 0}, {{0, 0, 0}, -1}, {{0, 0, 2}, 2}};
  const double lo[3] = {0, 0, 0};
  for (const Case& c : cases) EXPECT_EQ(SpreadAxis(lo, c.hi), c.axis);
}

TEST_F(HwireTest, NailFourHoldsTheTrackerNearestTheMedian) {
  // The median x is 0.2, which belongs to the third tracker added, hence index 2 below.
  for (double x : {-4.0, -1.0, 0.2, 3.0, 7.0}) Add({x, x * 0.5, 1});
  AdjustHardwiredConstraints(o(), 4);
  EXPECT_EQ(o()->hw.hwNail, 4);
  EXPECT_EQ(o()->hw.p1, 2);
  EXPECT_DOUBLE_EQ(o()->hw.p1Pos[0], 0.2);
  EXPECT_EQ(o()->hw.axis12[0], -1);
}

TEST_F(HwireTest, NailFourWithOnlyLinkedCandidatesFailsWithTheGeneralMessageAlone) {
  // Object index 0 already counts as a link, so all three trackers are ruled out.
  for (double x : {-1.0, 0.0, 1.0}) o()->trk[Add({x, 0, 0})]->linkObj = 0;
  AdjustHardwiredConstraints(o(), 4);
  EXPECT_EQ(o()->hw.hwNail, 0);
  EXPECT_EQ(o()->hw.p1, -1);
  // The exact count matters: nail 4 prints no cause line, unlike the nail 7 failures in the next
  // test.
  ASSERT_EQ(s.lines.size(), 1u);
  EXPECT_EQ(s.lines[0], "Couldn't create needed temporary constraints");
}

TEST_F(HwireTest, FailuresNameTheirCauseThenTheGeneralMessage) {
  struct Case {
    std::vector<std::vector<double>> points;
    bool far;
    const char* cause;
  } cases[] = {
      {{}, false, "Camera1: Couldn't make constraints because there aren't any trackers"},
      {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, false,
       "Camera1: all the solved trackers are at the same location?"},
      {{{1, 1, 1}, {2, 1, 1}}, true,
       "Camera1: No trackers with solved 3-D positions; all are unsolved, far, or linked."},
  };
  for (const Case& c : cases) {
    CrankFixture f2;
    CrankScene s2;
    LeafPhase v2{&s2.scene};
    const int k = f2.AddCamera(3);
    f2.crank.phase = &v2;
    CrankObject* ob = f2.crank.objTracks[k];
    for (int j = 0; j < 3; ++j) ob->camValid[j] = 1;
    for (const auto& p : c.points) {
      const int t = f2.AddTracker(k, p.data(), c.far);
      f2.Observe(k, t, 0, 0, 0, 1);
    }
    AdjustHardwiredConstraints(ob, 7);
    EXPECT_TRUE(s2.Printed(c.cause)) << c.cause;
    // Checking the last line fixes the order: the cause is printed first, the general message
    // after it.
    EXPECT_EQ(s2.lines.back(), "Couldn't create needed temporary constraints");
    EXPECT_EQ(ob->hw.hwNail, 0);
    f2.crank.phase = nullptr;
  }
}

// 50 points trim 10 and 51 trim 20: the end trackers are the lowest and the
// highest of what is left after trimming, one at a time, from the farther
// end (the bottom on a tie).
TEST_F(HwireTest, EndTrackersComeAfterTheTrimOfAFifthOrTwoFifths) {
  struct Case {
    // The expected pairs fit distances taken from point 25. With 50 points the bottom is 25 away
    // and the top 24, so the bottom loses six (0 to 5) and the top four (46 to 49). With 51 both
    // ends are 25 away and each loses ten.
    int n, first, second;
  } cases[] = {{50, 6, 45}, {51, 10, 40}};
  for (const Case& c : cases) {
    CrankFixture f2;
    const int k = f2.AddCamera(1);
    CrankObject* ob = f2.crank.objTracks[k];
    ob->camValid[0] = 1;
    for (int i = 0; i < c.n; ++i) {
      const double p[3] = {0, 0, 1.0 * i};
      f2.Observe(k, f2.AddTracker(k, p), 0, 0, 0, 1);
    }
    AdjustHardwiredConstraints(ob, 1);
    EXPECT_EQ(ob->hw.p12[0], c.first) << c.n;
    EXPECT_EQ(ob->hw.p12[1], c.second) << c.n;
    // Tracker i lies at height i, so the difference of the indices is also the distance: 39 and
    // 30.
    EXPECT_DOUBLE_EQ(ob->hw.hwDist, c.second - c.first);
  }
}

TEST_F(HwireTest, PerpendicularsUseTheXAxisFromAZComponentOfOneHalf) {
  // u = (sqrt(3)/2, 0, 1/2) exactly at the switch, and slightly below it.
  struct Case {
    double z;
    bool xAxis;
  } cases[] = {{0.5, true}, {0.49, false}};
  for (const Case& c : cases) {
    CrankFixture f2;
    const int k = f2.AddCamera(1);
    CrankObject* ob = f2.crank.objTracks[k];
    ob->camValid[0] = 1;
    // Makes u a unit vector: z = 0.5 gives x = 0.866.
    const double x = std::sqrt(1 - c.z * c.z);
    // The point below the first is trimmed; the two off the line at its
    // middle are the third tracker's candidates.
    const std::vector<std::vector<double>> pts = {
        {-x, 0, -c.z}, {0, 0, 0}, {2 * x, 0, 2 * c.z}, {x, 1, c.z}, {x, 0.5, c.z}};
    for (const auto& p : pts) f2.Observe(k, f2.AddTracker(k, p.data()), 0, 0, 0, 1);
    // TrimCount(5) is 1, so exactly one of the five points is dropped before the ends are chosen.
    AdjustHardwiredConstraints(ob, 2);
    ASSERT_EQ(ob->hw.hwNail, 2);
    const double* p1 = ob->hw.perp1;
    const double* p2 = ob->hw.perp2;
    // perp1 = u x X has no x part; u x Z has no z part.
    if (c.xAxis)
      EXPECT_NEAR(p1[0], 0, 1e-12) << c.z;
    else
      EXPECT_NEAR(p1[2], 0, 1e-12) << c.z;
    const double u[3] = {x, 0, c.z};
    EXPECT_NEAR(p1[0] * u[0] + p1[1] * u[1] + p1[2] * u[2], 0, 1e-12);
    EXPECT_NEAR(p2[0] * u[0] + p2[1] * u[1] + p2[2] * u[2], 0, 1e-12);
    EXPECT_NEAR(p1[0] * p2[0] + p1[1] * p2[1] + p1[2] * p2[2], 0, 1e-12);
    EXPECT_NEAR(std::hypot(p2[0], p2[1], p2[2]), 1, 1e-12);
  }
}

TEST_F(HwireTest, RowsVanishAtTheHeldSolutionAndGrowWhenItMoves) {
  for (int i = 0; i < 12; ++i) Add({0.7 * i, std::sin(i) * 3, std::cos(i * 0.7) * 2});
  for (int nail : {1, 2, 3, 4, 5, 6, 7}) {
    // Starts every nail code from an empty block, so nothing chosen for the previous code carries
    // over.
    o()->hw = CrankObject::HardWired{};
    AdjustHardwiredConstraints(o(), nail);
    ASSERT_EQ(o()->hw.hwNail, nail);
    double err = 0, wt = 0;
    EvalHardwiredConstraints(o(), &fx.crank, 0, 0.1, &err, &wt);
    EXPECT_NEAR(err, 0, 1e-20) << nail;
    EXPECT_GT(wt, 0) << nail;
    // Moving every tracker by a rigid shift, turn or scale that the nail
    // leaves free must show up.
    std::vector<double> saved;
    for (CrankTracker* t : o()->trk)
      for (int k = 0; k < 3; ++k) saved.push_back(t->pos[k]);
    for (CrankTracker* t : o()->trk) {
      const double x = t->pos[0], y = t->pos[1];
      // Each bit of nail picks the motion that has to be noticed: 1 scales by 1.5, 2 turns about z
      // (cosine 0.8, sine 0.6), 4 shifts z by 1. Nail 5 thus scales and shifts. The turn uses the
      // copies x and y because pos[0] is overwritten before pos[1] is computed.
      if (nail & 2) t->pos[0] = 0.8 * x - 0.6 * y, t->pos[1] = 0.6 * x + 0.8 * y;
      if (nail & 1)
        for (double& c : t->pos) c *= 1.5;
      if (nail & 4) t->pos[2] += 1;
    }
    err = 0;
    EvalHardwiredConstraints(o(), &fx.crank, 0, 0.1, &err, &wt);
    EXPECT_GT(err, 1e-6) << nail;
    // Restores the coordinates in the order they were saved, so the next nail code chooses from
    // the same points.
    int e = 0;
    for (CrankTracker* t : o()->trk)
      for (int k = 0; k < 3; ++k) t->pos[k] = saved[e++];
  }
}

TEST_F(HwireTest, TripodNailSevenRecordsSixWithTwoFarTrackers) {
  o()->rotOnly = 1;
  const int shortSeen = Add({0, 10, 0}, 0, 1, true);
  const int longest = Add({10, 0, 0}, 0, 5, true);
  Add({7.07, 7.07, 0}, 0, 3, true);
  const int across = Add({0, 0, 10}, 0, 2, true);
  Add({1, 1, 1}, 0, 5, false);  // near: not a candidate
  MakeTemporaryConstraints(o(), 7);
  // The scale bit is dropped for a tripod: 7 without 1 is 6.
  EXPECT_EQ(o()->hw.hwNail, 6);
  EXPECT_EQ(o()->hw.p1, longest);
  // Of the far trackers (n < 6: all of them), the one most nearly
  // perpendicular to the first; the first one wins a tie.
  EXPECT_EQ(o()->hw.plane12[0], shortSeen);
  (void)across;
  EXPECT_EQ(o()->hw.plane12[1], -1);
  EXPECT_DOUBLE_EQ(o()->hw.drhs, 0);
  double err = 0, wt = 0;
  EvalHardwiredConstraints(o(), &fx.crank, 0, 0.1, &err, &wt);
  EXPECT_NEAR(err, 0, 1e-20);
}

TEST_F(HwireTest, TripodWithoutEnoughFarTrackersKeepsItsBlock) {
  o()->rotOnly = 1;
  Add({10, 0, 0}, 0, 5, true);
  MakeTemporaryConstraints(o(), 2);
  EXPECT_EQ(o()->hw.hwNail, 0);
  EXPECT_TRUE(Printed("Couldn't create needed temporary constraints"));
  // Nail 4 needs a single far tracker, so it succeeds where nail 2 failed, and the earlier failure
  // does not stand in its way.
  MakeTemporaryConstraints(o(), 4);
  EXPECT_EQ(o()->hw.hwNail, 4);
  EXPECT_EQ(o()->hw.p1, 0);
}

TEST_F(HwireTest, DroppingAHeldTrackerClearsTheBlockAndOthersLeaveIt) {
  for (int i = 0; i < 6; ++i) Add({1.0 * i, 0.3 * i * i, 0.1 * i});
  AdjustHardwiredConstraints(o(), 1);
  const int held = o()->hw.p12[0];
  // Two indices are excluded, so the search ends at 2 at the latest, within the six trackers.
  int other = 0;
  while (other == held || other == o()->hw.p12[1]) ++other;
  DropHardwiredTracker(o(), other);
  EXPECT_EQ(o()->hw.hwNail, 1);
  DropHardwiredTracker(o(), held);
  EXPECT_EQ(o()->hw.hwNail, 0);
  EXPECT_EQ(o()->hw.p12[0], -1);
  EXPECT_EQ(o()->hw.hwDist, 0);
}

TEST_F(HwireTest, AnUnchangedNailCodeKeepsTheBlockAndItsPositions) {
  for (int i = 0; i < 12; ++i) Add({0.7 * i, std::sin(i) * 3, std::cos(i * 0.7) * 2});
  UpdateHardwiredConstraints(o(), 0);
  // A copy, not a reference; otherwise the comparisons below would compare the block with itself.
  const auto built = o()->hw;
  ASSERT_EQ(built.hwNail, 7);  // nothing constrains the object
  // A rebuilt block would record positions shifted by 1, so unchanged values show that it was
  // kept.
  for (CrankTracker* t : o()->trk) t->pos[0] += 1;
  UpdateHardwiredConstraints(o(), 0);
  EXPECT_EQ(o()->hw.p2, built.p2);
  EXPECT_EQ(o()->hw.p2Pos[0], built.p2Pos[0]);
  EXPECT_EQ(o()->hw.p1Pos[0], built.p1Pos[0]);
}

TEST_F(HwireTest, OnlyTheDominantEyeOfAStereoPairIsHardWired) {
  for (int i = 0; i < 12; ++i) Add({0.7 * i, std::sin(i) * 3, std::cos(i * 0.7) * 2});
  const int left = fx.AddCamera(kFrames);
  CrankObject* l = fx.crank.objTracks[left];
  // The temporary vectors live until the end of the full expression, so their data pointers stay
  // valid during the call.
  for (int j = 0; j < kFrames; ++j) fx.SetWorldPose(left, j, CrankFixture::LookAt(
                                                               std::vector<double>{1, -30, 2}.data(),
                                                               std::vector<double>{0, 0, 0}.data()));
  // The left eye gets the same twelve points, so a lack of trackers cannot explain why the right
  // eye is left without constraints.
  for (int i = 0; i < 12; ++i) {
    const double p[3] = {0.7 * i, std::sin(i) * 3, std::cos(i * 0.7) * 2};
    const int t = fx.AddTracker(left, p);
    for (int j = 0; j < kFrames; ++j) fx.Observe(left, t, j, 0, 0, 1);
  }
  l->stereo = CRSTEREO_LEFT;
  l->stereoPartner = cam;
  o()->stereo = CRSTEREO_RIGHT;
  o()->stereoPartner = left;
  l->lensTrack->dominance = 0;  // left dominant
  UpdateHardwiredConstraints(o(), 0);
  UpdateHardwiredConstraints(l, 0);
  EXPECT_EQ(o()->hw.hwNail, 0);
  EXPECT_NE(l->hw.hwNail, 0);
}

TEST_F(HwireTest, JigglesOfFractionZeroChangeNothing) {
  Add({1, 2, 3});
  const double before = o()->trk[0]->pos[0];
  const double rot0 = o()->rot[0];
  // Comparing the generator's state shows that a zero fraction draws no random numbers, so later
  // jiggles keep their sequence.
  const RRand48 state = JiggleRandom();
  JigglePoints(o(), 0);
  JigglePath(o(), 0);
  JiggleRotate(o(), 0);
  EXPECT_EQ(o()->trk[0]->pos[0], before);
  EXPECT_EQ(o()->rot[0], rot0);
  EXPECT_EQ(JiggleRandom().s1, state.s1);
  EXPECT_EQ(JiggleRandom().y, state.y);
}

TEST_F(HwireTest, JigglePointsKeepsLockedCoordinatesAndFarDistance) {
  ResetJiggleRandom();
  const int locked = Add({1, 2, 3});
  o()->trk[locked]->lockBits = 7;
  const int far = Add({0, 10, 0}, 0, 5, true);
  const int partly = Add({1, 1, 1});
  // Bit 2 pegs y alone, while lockBits 7 above locks all three axes.
  o()->trk[partly]->pegBits = 2;
  JigglePoints(o(), 0.05);
  EXPECT_EQ(o()->trk[locked]->pos[0], 1);
  EXPECT_EQ(o()->trk[locked]->pos[2], 3);
  const double* f = o()->trk[far]->pos;
  EXPECT_NEAR(std::hypot(f[0], f[1], f[2]), 10, 1e-12);
  EXPECT_NE(f[0], 0);
  const double* p = o()->trk[partly]->pos;
  EXPECT_EQ(p[1], 1);
  EXPECT_NE(p[0], 1);
  // The bound is the fraction times posScale: 0.05 * 10 = 0.5.
  EXPECT_LE(std::fabs(p[0] - 1), 0.5);
}

TEST_F(HwireTest, JiggleRotateOfOneHundredthTurnsEachAngleBelowOneDegree) {
  o()->worldLocked = 1;  // roll held
  std::vector<double> before(3 * kFrames);
  for (int j = 0; j < kFrames; ++j) AnglesFromRotation(&before[3 * j], o()->rot + 9 * j, 0);
  ResetJiggleRandom();
  JiggleRotate(o(), 0.01);
  bool moved = false;
  for (int j = 0; j < kFrames; ++j) {
    double a[3];
    AnglesFromRotation(a, o()->rot + 9 * j, 0);
    for (int k = 0; k < 2; ++k) {
      EXPECT_LT(std::fabs(a[k] - before[3 * j + k]), 3.14159265358979 / 180);
      moved |= a[k] != before[3 * j + k];
    }
    // Roll is compared with a tolerance because the angles are recovered from a rotation matrix,
    // which brings rounding.
    EXPECT_NEAR(a[2], before[3 * j + 2], 1e-9);
  }
  EXPECT_TRUE(moved);
}

TEST_F(HwireTest, JigglePathKeepsHardLockedAxesWithConstrainOn) {
  fx.crank.constrain = 1;
  // One mask per frame, with bits 1, 2 and 4 for x, y and z. Frames 0 to 2 keep all of pos[0] to
  // pos[8]; frame 3 keeps x, pos[9], while its y, pos[10], may move.
  uint8_t zap[kFrames] = {7, 7, 7, 1, 0, 0};
  double seed[3 * kFrames] = {};
  o()->hardBits = zap;
  o()->seedPos = seed;
  std::vector<double> before(o()->pos, o()->pos + 3 * kFrames);
  JigglePath(o(), 0.01);
  for (int k = 0; k < 9; ++k) EXPECT_EQ(o()->pos[k], before[k]);
  EXPECT_EQ(o()->pos[9], before[9]);
  EXPECT_NE(o()->pos[10], before[10]);
  // Both arrays are local to this test, and the object outlives them.
  o()->hardBits = nullptr;
  o()->seedPos = nullptr;
}

TEST_F(HwireTest, SeedScaleFitsTheTrackersAndPathIntoTheWorldSize) {
  for (int i = 0; i <= 10; ++i) Add({0.1 * i, 0, 0});
  // Trackers 3 and 8 (ceil(0.2·11), floor(0.8·10)) are 0.5 apart; the camera
  // is 30.07 from the origin: the path bound decides.
  const double e = std::hypot(30.0, 2.0);
  ASSERT_EQ(NormalizeSeedScale(o()), 1);
  // The tracker bound is 6 / 0.5 = 12 and the path bound 8 / 30.07 = 0.266, so the smaller one
  // puts the first camera position at distance 8.
  const double factor = std::min(0.6 * 10 / 0.5, 0.8 * 10 / e);
  EXPECT_NEAR(o()->trk[10]->pos[0], factor, 1e-12);
  EXPECT_NEAR(std::hypot(o()->pos[0], o()->pos[1], o()->pos[2]), 8, 1e-9);
}

TEST_F(HwireTest, SeedScaleFailsWithoutAnExtentAndRefineKeepsItsScale) {
  EXPECT_EQ(NormalizeSeedScale(o()), 0);
  Add({1, 1, 1});
  Add({1, 1, 1});
  EXPECT_EQ(NormalizeSeedScale(o()), 0);
  // Refine mode reports success even for these coincident trackers and leaves their positions
  // alone.
  o()->mode = kModeRefine;
  EXPECT_EQ(NormalizeSeedScale(o()), 1);
  EXPECT_EQ(o()->trk[0]->pos[0], 1);
}

}  // namespace
