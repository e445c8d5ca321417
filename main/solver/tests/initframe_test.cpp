// Initial frame choice: the flat-fit measure and its minimum of four shared
// trackers, the strict threshold, fixed ends, the grid walk and the
// fall-back pair.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "phase/leafphase.h"
#include "prep/config/configtab.h"
#include "scene/types/fields.h"
#include "solver/crank.h"
#include "solver/initframe.h"
#include "solver/tests/crankfixture.h"
#include "solver/tests/crankscene.h"

namespace {

// The regular scene with the solve range given here and its writes recorded.
class RangeView : public LeafPhase {
 public:
  using LeafPhase::LeafPhase;
  int GetSolveBeginAuto(const ObjRef*) override { return beginAuto; }
  int GetSolveEndAuto(const ObjRef*) override { return endAuto; }
  int GetSolveBegin(const ObjRef*) override { return begin; }
  int GetSolveEnd(const ObjRef*) override { return end; }
  void SetSolveBegin(const ObjRef*, int v) override { wroteBegin = v; }
  void SetSolveEnd(const ObjRef*, int v) override { wroteEnd = v; }
  int beginAuto = 1, endAuto = 1, begin = 0, end = 0;
  int wroteBegin = -1, wroteEnd = -1;
};

// A camera dollying sideways past points at depths 15 to 30: the parallax
// between frames grows with their distance.
class InitFrameTest : public ::testing::Test {
 protected:
  void Build(int nframe, int ntrk, int firstFrame = 100) {
    cam = fx.AddCamera(nframe, 50, 1920, 1080, firstFrame);
    fx.crank.phase = &view;
    fx.crank.abortFlag = &fx.stop;
    for (int j = 0; j < nframe; ++j) {
      const double x = -2 + 4.0 * j / std::max(1, nframe - 1);
      const double eye[3] = {x, -20, 0}, at[3] = {x, 0, 0};
      fx.SetWorldPose(cam, j, CrankFixture::LookAt(eye, at));
    }
    for (int i = 0; i < ntrk; ++i) {
      const double p[3] = {std::sin(1.7 * i) * 3, -5 + std::fmod(7.3 * i, 15.0),
                           std::cos(2.3 * i) * 2};
      fx.AddTracker(cam, p);
    }
    fx.ProjectAll();
  }
  void TearDown() override { fx.crank.phase = nullptr; }
  CrankObject* o() { return fx.crank.objTracks[cam]; }
  void SetThreshold(double t) { s.scene.SetDouble(t, A_OBJ, 0, ObjF::StartingNormalThres); }

  CrankFixture fx;
  CrankScene s;
  RangeView view{&s.scene};
  int cam = 0;
};

TEST_F(InitFrameTest, FewerThanFourSharedTrackersAreNoMeasure) {
  struct Case {
    int trackers;
    bool measured;
  } cases[] = {{0, false}, {2, false}, {3, false}, {4, true}, {9, true}};
  for (const Case& c : cases) {
    CrankFixture f2;
    const int k = f2.AddCamera(2);
    for (int i = 0; i < c.trackers; ++i) {
      const double p[3] = {0, 0, 0};
      const int t = f2.AddTracker(k, p);
      f2.Observe(k, t, 0, 0.1 * i, 0.05 * i * i, 1);
      f2.Observe(k, t, 1, 0.1 * i + 0.01 * i * i, 0.02 * i, 1);
    }
    FlatFitWork work;
    int shared = -1;
    const double M = FlatFitMeasure(&f2.crank, k, 0, 1, &work, &shared);
    EXPECT_EQ(shared, c.trackers);
    if (c.measured)
      EXPECT_GE(M, 0) << c.trackers;
    else
      EXPECT_EQ(M, -(c.trackers + 1)) << c.trackers;
  }
}

TEST_F(InitFrameTest, AMeasureEqualToTheThresholdDoesNotPass) {
  Build(2, 20);
  FlatFitWork work;
  int shared = 0;
  const double M = FlatFitMeasure(&fx.crank, cam, 0, 1, &work, &shared);
  ASSERT_GT(M, 0);
  int found = -1;
  EXPECT_EQ(CrossPredict(&fx.crank, cam, 1, 7, nullptr, &work, M, 0, &found, &shared), 0);
  EXPECT_EQ(shared, 0);
  EXPECT_EQ(CrossPredict(&fx.crank, cam, 1, 7, nullptr, &work, std::nextafter(M, 0), 0, &found,
                         &shared),
            1);
  EXPECT_EQ(found, 1);
  EXPECT_EQ(shared, 20);
  // A tripod takes the best-measured frame when none passes.
  o()->rotOnly = 1;
  EXPECT_EQ(CrossPredict(&fx.crank, cam, 1, 7, nullptr, &work, M, 0, &found, &shared), 1);
  EXPECT_EQ(found, 1);
}

TEST_F(InitFrameTest, BothEndsFixedComeBackClampedAndNothingIsWritten) {
  Build(10, 12, 100);
  view.beginAuto = view.endAuto = 0;
  struct Case {
    int begin, end, first, second;
  } cases[] = {{102, 107, 2, 7}, {50, 107, 0, 7}, {103, 500, 3, 9}, {99, 110, 0, 9}};
  for (const Case& c : cases) {
    view.begin = c.begin;
    view.end = c.end;
    int a = -1, b = -1;
    EXPECT_EQ(InitialFrameChoice(&fx.crank, cam, &a, &b), 1);
    EXPECT_EQ(a, c.first);
    EXPECT_EQ(b, c.second);
  }
  EXPECT_EQ(view.wroteBegin, -1);
  EXPECT_EQ(view.wroteEnd, -1);
}

TEST_F(InitFrameTest, OneFixedEndSearchesTowardsTheOther) {
  Build(30, 20, 0);
  FlatFitWork work;
  int shared = 0;
  SetThreshold(FlatFitMeasure(&fx.crank, cam, 0, 10, &work, &shared));
  view.endAuto = 0;
  view.end = 29;
  int a = -1, b = -1;
  ASSERT_EQ(InitialFrameChoice(&fx.crank, cam, &a, &b), 1);
  EXPECT_LT(a, 29);
  EXPECT_EQ(b, 29);
  EXPECT_EQ(view.wroteBegin, a);
  EXPECT_EQ(view.wroteEnd, -1);
  view.endAuto = 1;
  view.beginAuto = 0;
  view.begin = 0;
  ASSERT_EQ(InitialFrameChoice(&fx.crank, cam, &a, &b), 1);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 11);  // the first frame past the measure of frame 10
  EXPECT_EQ(view.wroteEnd, 11);
}

// A threshold of 0 passes any measure above 0, but a duplicated frame (every
// shared tracker where it was on the start frame) is the same view and no
// pair: the search goes on to the first frame that moved, in either
// direction and on the grid.
TEST_F(InitFrameTest, ADuplicatedFrameIsNoPairEvenAtThresholdZero) {
  Build(30, 20, 0);
  for (CrankTracker* t : o()->trk)
    for (int j : {1, 2, 28}) {  // frames 1 and 2 repeat frame 0, 28 repeats 29
      const int from = j == 28 ? 29 : 0;
      for (int k = 0; k < 3; ++k) t->obs[3 * j + k] = t->obs[3 * from + k];
    }
  SetThreshold(0);
  int a = -1, b = -1;
  view.beginAuto = 0;
  ASSERT_EQ(InitialFrameChoice(&fx.crank, cam, &a, &b), 1);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 3);
  view.beginAuto = 1, view.endAuto = 0, view.end = 29;
  ASSERT_EQ(InitialFrameChoice(&fx.crank, cam, &a, &b), 1);
  EXPECT_EQ(a, 27);
  EXPECT_EQ(b, 29);
  view.endAuto = 1;
  ASSERT_EQ(InitialFrameChoice(&fx.crank, cam, &a, &b), 1);
  EXPECT_NE(a, b);
  EXPECT_FALSE(a == 0 && b <= 2);
}

TEST_F(InitFrameTest, BothAutomaticTakeThePassingPairWithTheMostSharedTrackers) {
  Build(24, 30, 10);
  // The later trackers are lost after frame 12, so the pairs that start late
  // share fewer trackers.
  for (int i = 0; i < 10; ++i)
    for (int j = 13; j < 24; ++j) fx.Observe(cam, i, j, 0, 0, 0);
  FlatFitWork work;
  int shared = 0;
  SetThreshold(0.5 * FlatFitMeasure(&fx.crank, cam, 0, 6, &work, &shared));
  int a = -1, b = -1;
  ASSERT_EQ(InitialFrameChoice(&fx.crank, cam, &a, &b), 1);
  EXPECT_EQ(a, 0);
  EXPECT_LT(a, b);
  EXPECT_LE(b, 12);
  EXPECT_EQ(view.wroteBegin, 10 + a);
  EXPECT_EQ(view.wroteEnd, 10 + b);
}

TEST_F(InitFrameTest, FallBackPairByCoverage) {
  Build(40, 20, 0);
  SetThreshold(1e9);
  struct Case {
    FrameChoiceSettings cfg;
    int ok, first, second;
  } cases[] = {
      {{10, 8, 0.5, 0}, 1, 0, 10},       // no upper limit: exactly (0, mndf)
      {{10, 8, 0.5, 10000}, 1, 0, 39},   // extends while enough trackers stay
      {{10, 8, 0.5, 25}, 1, 0, 24},      // up to the limit
      {{10, 30, 0.5, 10000}, 0, 0, 0},   // too few shared trackers
      {{0, 0, 0, 0}, 0, 0, 0},           // the second frame must come after the first
      {{45, 8, 0.5, 10000}, 0, 0, 0},    // beyond the shot
  };
  for (const Case& c : cases) {
    s.lines.clear();
    int a = -1, b = -1;
    EXPECT_EQ(InitialFrameChoice(&fx.crank, cam, &a, &b, c.cfg), c.ok) << c.cfg.mndf;
    if (!c.ok) continue;
    EXPECT_EQ(a, c.first);
    EXPECT_EQ(b, c.second) << c.cfg.mxfm;
    EXPECT_TRUE(s.Printed("Camera1: Little perspective in shot but proceeding anyway. See FAQs"));
  }
  o()->rotOnly = 1;  // a tripod never takes the fall-back pair
  int a = -1, b = -1;
  SetThreshold(1e9);
  s.scene.SetDouble(1e9, A_OBJ, 0, ObjF::StartingTripodThres);
  EXPECT_EQ(InitialFrameChoice(&fx.crank, cam, &a, &b, {10, 8, 0.5, 0}), 1);
  // ... but its best-measured frame, the grid's first walk being the best.
  EXPECT_EQ(a, 0);
}

// A camera that never moves shows every frame alike: no frame differs from
// another, so there is no starting pair, not even by coverage.
TEST_F(InitFrameTest, AStaticCameraHasNoStartingPair) {
  Build(40, 20, 0);
  for (CrankTracker* t : o()->trk)
    for (int j = 1; j < 40; ++j)
      for (int k = 0; k < 3; ++k) t->obs[3 * j + k] = t->obs[k];
  for (double T : {0.0, 1e9}) {
    SetThreshold(T);
    int a = -1, b = -1;
    EXPECT_EQ(InitialFrameChoice(&fx.crank, cam, &a, &b, {10, 8, 0.5, 0}), 0) << T;
  }
  EXPECT_FALSE(s.Printed("Little perspective"));
}

}  // namespace

// The fall-back settings come from the configuration table's "afsl" group,
// as the shipped configuration file gives them; a key missing from the group
// reads as 0, and without the group the built-in values stand.
TEST(FrameChoiceSettingsTest, ComeFromTheConfigurationTable) {
  ConfigTable::Clear();
  const FrameChoiceSettings builtIn = FrameChoiceDefaults();
  EXPECT_EQ(builtIn.mndf, 10);
  EXPECT_EQ(builtIn.mxfm, 10000);

  std::FILE* shipped = std::fopen(QM_CONFIG_TXT, "r");
  ASSERT_TRUE(shipped);
  ConfigTable::ReadText(shipped);
  std::fclose(shipped);
  const FrameChoiceSettings fromFile = FrameChoiceDefaults();
  EXPECT_EQ(fromFile.mndf, 10);
  EXPECT_EQ(fromFile.mnct, 8);
  EXPECT_DOUBLE_EQ(fromFile.mntf, 0.5);
  EXPECT_EQ(fromFile.mxfm, 10000);

  ConfigTable::Clear();
  ConfigTable::Add(ConfigCode("afsl"), ConfigCode("mndf"), 6.6, nullptr);
  const FrameChoiceSettings partial = FrameChoiceDefaults();
  EXPECT_EQ(partial.mndf, 7);  // rounded
  EXPECT_EQ(partial.mnct, 0);
  EXPECT_EQ(partial.mntf, 0);
  EXPECT_EQ(partial.mxfm, 0);  // no upper limit
  ConfigTable::Clear();
}
