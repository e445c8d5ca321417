// Growth of a solution: what each strictness level asks of a frame and of a
// tracker, the frame walk and its budget, the relaxation from level 0 to 2
// and back, the point budget's sweeps, the frame text, and world sizes on
// the scale ladder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "phase/leafphase.h"
#include "solver/crank.h"
#include "solver/growth.h"
#include "solver/tests/crankfixture.h"
#include "solver/tests/crankscene.h"
#include "solver/worldscale.h"

namespace {

// A camera dollying past points in front of it, every frame posed, every
// tracker solved and seen wherever it projects into the image.
struct Dolly {
  Dolly(int nframe, int ntrk) {
    cam = fx.AddCamera(nframe, 50);
    fx.crank.phase = &view;
    BuildStepLadder(fx.crank.stepLadder);
    for (int j = 0; j < nframe; ++j) {
      const double eye[3] = {0.2 * j, -10, 0.05 * j}, at[3] = {0.2 * j, 0, 0};
      fx.SetWorldPose(cam, j, CrankFixture::LookAt(eye, at));
    }
    for (int i = 0; i < ntrk; ++i) {
      const double p[3] = {0.2 * nframe / 2 + 2.5 * std::sin(1.7 * i + 0.3),
                           2 * std::cos(2.3 * i + 0.1), 1.5 * std::sin(0.9 * i + 1.1)};
      fx.AddTracker(cam, p);
    }
    fx.ProjectAll();
  }
  ~Dolly() { fx.crank.phase = nullptr; }
  CrankObject* o() { return fx.crank.objTracks[cam]; }
  // Tracker i keeps its observations on frames [first, last] only.
  void SeenOn(int i, int first, int last) {
    for (int j = 0; j < o()->nframe; ++j)
      if (j < first || j > last) fx.Observe(cam, i, j, 0, 0, 0);
  }
  void Unsolve(int i) { o()->trk[i]->solved = 0; }
  void Unpose(int j) { o()->camValid[j] = 0; }
  int Lines(const std::string& text) const {
    return static_cast<int>(std::count(s.lines.begin(), s.lines.end(), text));
  }

  CrankFixture fx;
  CrankScene s;
  LeafPhase view{&s.scene};
  int cam = 0;
};

TEST(GrowNeeds, LevelsRelaxTheRequirements) {
  const struct { int L, frame, fewer, nearPt, farPt; } cases[] = {
      {0, 8, 4, 12, 5}, {1, 6, 3, 6, 3}, {2, 4, 2, 2, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(GrowNeeds::Frame(c.L, false), c.frame) << c.L;
    EXPECT_EQ(GrowNeeds::Frame(c.L, true), c.fewer) << c.L;
    EXPECT_EQ(GrowNeeds::NearPoint(c.L), c.nearPt) << c.L;
    EXPECT_EQ(GrowNeeds::FarPoint(c.L), c.farPt) << c.L;
  }
}

// A tracker seen on 11 posed frames waits for level 1; a far one needs 5,
// 3 or 1.
TEST(Growth, ATrackerNeedsMorePosedFramesAtStricterLevels) {
  const struct { int seen; bool far; int L; int added; } cases[] = {
      {11, false, 0, 0}, {11, false, 1, 1}, {12, false, 0, 1}, {5, false, 1, 0},
      {2, false, 2, 1},  {4, true, 0, 0},   {5, true, 0, 1},   {2, true, 1, 0},
      {3, true, 1, 1},   {1, true, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.seen << " far " << c.far << " L " << c.L);
    Dolly d(20, 10);
    CrankTracker* t = d.o()->trk[0];
    t->isFar = c.far;
    d.SeenOn(0, 3, 3 + c.seen - 1);
    for (int i = 0; i < d.o()->trk.Count(); ++i) d.Unsolve(i);
    // Only tracker 0 is asked about: the others are unseen.
    for (int i = 1; i < d.o()->trk.Count(); ++i) d.SeenOn(i, 100, 100);
    EXPECT_EQ(GrowMorePoints(&d.fx.crank, d.o(), c.L), c.added);
    EXPECT_EQ(t->solved, c.added);
  }
}

// Frame 7 is seen by three trackers only: level 0 stops there, level 1
// jumps over it; the budget counts the frames given.
TEST(Growth, TheFrameWalkStopsOrJumpsAndSpendsItsBudget) {
  const struct { int L, budget, added, left; std::vector<int> frames; } cases[] = {
      {0, 200, 2, 198, {5, 6}},
      {1, 200, 11, 189, {5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
      {1, 3, 3, 0, {5, 6, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "L " << c.L << " budget " << c.budget);
    Dolly d(17, 16);
    for (int j = 5; j < 17; ++j) d.Unpose(j);
    for (int i = 3; i < 16; ++i) d.fx.Observe(d.cam, i, 7, 0, 0, 0);
    int budget = c.budget;
    EXPECT_EQ(GrowThisWay(&d.fx.crank, d.o(), 4, +1, c.L, 1, 0, &budget), c.added);
    EXPECT_EQ(budget, c.left);
    std::vector<int> got(d.o()->grownFrames.begin(), d.o()->grownFrames.end());
    EXPECT_EQ(got, c.frames);
    EXPECT_FALSE(d.o()->camValid[7]);
  }
}

// Three trackers that need levels 0, 1 and 2 are each added after the
// passes before them found nothing, and each addition starts again at 0;
// one seen on a single frame is never added and growth ends.
TEST(Growth, PassesRelaxUntilLevelTwoFindsNothing) {
  Dolly d(20, 16);
  const struct { int trk, first, last; } unsolved[] = {{0, 0, 12}, {1, 4, 9}, {2, 6, 7}, {3, 9, 9}};
  for (const auto& u : unsolved) {
    d.SeenOn(u.trk, u.first, u.last);
    d.Unsolve(u.trk);
  }
  ASSERT_EQ(d.fx.crank.Grow(), 1);
  EXPECT_EQ(d.Lines("Adding 1 trackers"), 3);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(d.o()->trk[i]->solved) << i;
  EXPECT_FALSE(d.o()->trk[3]->solved);
  EXPECT_EQ(d.fx.stop, 0);
}

TEST(Growth, APointBudgetAddsTenASweepAndReoptimisesBetween) {
  Dolly d(20, 37);
  for (int i = 0; i < 25; ++i) d.Unsolve(i);
  d.o()->maxPoints = 10;
  ASSERT_EQ(d.fx.crank.Grow(), 1);
  std::vector<std::string> adds;
  for (const std::string& l : d.s.lines)
    if (l.rfind("Adding ", 0) == 0) adds.push_back(l);
  const std::vector<std::string> want = {"Adding 10 trackers", "Adding 10 trackers",
                                         "Adding 5 trackers"};
  EXPECT_EQ(adds, want);
  for (const CrankTracker* t : d.o()->trk) EXPECT_TRUE(t->solved) << t->name.Text();
}

// Frames taken away from both ends come back in one pass, listed in runs.
TEST(Growth, MissingFramesAreAddedAndListed) {
  Dolly d(20, 24);
  for (int j : {0, 1, 2, 15, 16, 17, 18, 19}) d.Unpose(j);
  ASSERT_EQ(d.fx.crank.Grow(), 1);
  for (int j = 0; j < 20; ++j) EXPECT_TRUE(d.o()->camValid[j]) << j;
  EXPECT_EQ(d.Lines("Adding 8 frames:  Camera1 0-2, 15-19"), 1);
}

// A stop seen after the frames step ends growth with 0 before anything is
// reported or optimised; what was added stays.
TEST(Growth, AStopEndsGrowthWithZero) {
  Dolly d(20, 24);
  for (int j : {15, 16, 17, 18, 19}) d.Unpose(j);
  d.fx.stop = 2;
  EXPECT_EQ(d.fx.crank.Grow(), 0);
  for (const std::string& l : d.s.lines) EXPECT_NE(l.rfind("Adding ", 0), 0u) << l;
  EXPECT_EQ(d.fx.stop, 2);
}

TEST(GrowthText, FramesAreWrittenAsRunsByTheFrameStep) {
  const struct { std::vector<int> frames; int step, offset; const char* text; } cases[] = {
      {{25, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 1, 0, " Cam 12-20, 25"},
      {{4}, 1, 1, " Cam 5"},
      {{1, 3, 5, 8}, 2, 0, " Cam 1-5, 8"},
      {{1, 3, 5, 8}, 1, 0, " Cam 1, 3, 5, 8"},
  };
  for (const auto& c : cases) {
    Str t;
    AppendFrameRuns(&t, "Cam", c.frames.data(), static_cast<int>(c.frames.size()), c.step,
                    c.offset, true);
    EXPECT_STREQ(t.Text(), c.text);
  }
  Str two;
  const int a[] = {3}, b[] = {7, 8};
  AppendFrameRuns(&two, "A", a, 1, 1, 0, true);
  AppendFrameRuns(&two, "B", b, 2, 1, 0, false);
  EXPECT_STREQ(two.Text(), " A 3, B 7-8");

  std::vector<int> every;
  for (int f = 0; f < 200; f += 2) every.push_back(f);
  Str longText;
  AppendFrameRuns(&longText, "Cam", every.data(), 100, 1, 0, true);
  ASSERT_GT(longText.Len(), 256);
  const std::string head(longText.Text(), 256);
  CutFrameText(&longText);
  EXPECT_EQ(std::string(longText.Text()), head + "...");
  Str shortText(" Cam 1");
  CutFrameText(&shortText);
  EXPECT_STREQ(shortText.Text(), " Cam 1");
}

TEST(WorldScale, SnapsToTheLadderAtTheGeometricMean) {
  double ladder[63];
  BuildStepLadder(ladder);
  const struct { double h, w; } cases[] = {
      {7.3, 10}, {6.9, 5}, {0.6, 0.5}, {5, 5}, {1.5, 2}, {1.4, 1}, {1e-12, 1e-10}, {1e12, 5e10},
  };
  for (const auto& c : cases) EXPECT_EQ(SnapToLadder(ladder, 63, c.h), c.w) << c.h;
}

TEST(WorldScale, TwoRanksAreFoundTogether) {
  std::mt19937 gen(7);
  for (int n : {1, 2, 3, 7, 50, 101}) {
    std::vector<double> v(n);
    for (double& x : v) x = static_cast<int>(gen() % 13);  // many ties
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    const int k1 = static_cast<int>(std::nearbyint((n - 1) * 0.3));
    const int k2 = static_cast<int>(std::nearbyint((n - 1) * 0.7));
    double a, b;
    SelectTwoRanks(v.data(), n, k1, k2, &a, &b);
    EXPECT_EQ(a, sorted[k1]) << n;
    EXPECT_EQ(b, sorted[k2]) << n;
  }
}

// A camera path whose box has the diagonal given; far trackers follow the
// new size.
TEST(WorldScale, TheSolutionBoxGivesTheWorldSize) {
  const struct { double diagonal, w; } cases[] = {{7.3, 10}, {6.9, 5}};
  for (const auto& c : cases) {
    CrankFixture fx;
    BuildStepLadder(fx.crank.stepLadder);
    const int cam = fx.AddCamera(2, 50);
    const double at[3] = {0, 100, 0};
    const double e0[3] = {0, 0, 0}, e1[3] = {c.diagonal, 0, 0};
    fx.SetWorldPose(cam, 0, CrankFixture::LookAt(e0, at));
    fx.SetWorldPose(cam, 1, CrankFixture::LookAt(e1, at));
    const double dir[3] = {0, 1, 0};
    fx.AddTracker(cam, dir, true);
    CrankObject* o = fx.crank.objTracks[cam];
    UpdateWorldScale(&fx.crank, o);
    EXPECT_EQ(o->posScale, c.w) << c.diagonal;
    EXPECT_DOUBLE_EQ(o->trk[0]->pos[1], c.w);
    EXPECT_DOUBLE_EQ(o->trk[0]->lockPos[1], c.w);
    fx.crank.keepWorldSize = 1;
    o->posScale = 1;
    UpdateWorldScale(&fx.crank, o);
    EXPECT_EQ(o->posScale, 1);
  }
}

// A left-eye pair 0.05 apart inside a box of diagonal 0.4: twelve times the
// separation, 0.6, snaps to 0.5, and both eyes take it.
TEST(WorldScale, AStereoPairSizesByTwelveTimesItsSeparation) {
  CrankFixture fx;
  BuildStepLadder(fx.crank.stepLadder);
  const int left = fx.AddCamera(2, 50), right = fx.AddCamera(2, 50);
  CrankObject* l = fx.crank.objTracks[left];
  CrankObject* r = fx.crank.objTracks[right];
  l->stereo = CRSTEREO_LEFT;
  r->stereo = CRSTEREO_RIGHT;
  l->stereoPartner = right;
  r->stereoPartner = left;
  const double at[3] = {0, 100, 0};
  const double p[4][3] = {{0, 0, 0}, {0.4, 0, 0}, {0.05, 0, 0}, {0.35, 0, 0}};
  fx.SetWorldPose(left, 0, CrankFixture::LookAt(p[0], at));
  fx.SetWorldPose(left, 1, CrankFixture::LookAt(p[1], at));
  fx.SetWorldPose(right, 0, CrankFixture::LookAt(p[2], at));
  fx.SetWorldPose(right, 1, CrankFixture::LookAt(p[3], at));
  EXPECT_NEAR(MaxEyeSeparation(l, r), 0.05, 1e-15);
  UpdateWorldScale(&fx.crank, l);
  EXPECT_EQ(l->posScale, 0.5);
  EXPECT_EQ(r->posScale, 0.5);
  r->posScale = 1;
  UpdateWorldScale(&fx.crank, r);  // the right eye follows its left
  EXPECT_EQ(r->posScale, 1);
}

}  // namespace
