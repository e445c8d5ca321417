#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/parallel.h"
#include "lens/lensgrid.h"
#include "lens/lensgridfits.h"
#include "lens/tests/lensgridsynth.h"

namespace {

ParallelPool* Pool15() {
  static ParallelPool* pool = [] {
    auto* p = new ParallelPool();
    ParallelPool::Init(p, 15);
    return p;
  }();
  return pool;
}

TEST(LensGridModel, RadialFactorIsOneAtTheCentreAndRational) {
  LensGridTrial L;
  L.k = 0.1, L.c = -0.02, L.d2 = 0.05;
  double den = -1;
  EXPECT_EQ(GridRadialFactor(L, 0, 0, &den), 1.0);
  EXPECT_EQ(den, 0.0);
  const double r = 0.7;
  EXPECT_NEAR(GridRadialFactor(L, r, r * r, &den), (1 + 0.1 * r * r - 0.02 * r * r * r) / (1 + 0.05 * r * r), 1e-15);
  EXPECT_NEAR(den, 1 + 0.05 * r * r, 1e-15);
}

TEST(LensGridModel, ErrorIsZeroOnTheTruthAndNaNWithoutObservations) {
  SynthGrid g;
  LensGridState st;
  g.Fill(&st);
  for (size_t i = 0; i < st.trials.size(); ++i) {
    const LensGridTrial pose = g.Pose(static_cast<int>(i));
    LensGridTrial& t = st.trials[i];
    t.zo = pose.zo, t.xg = pose.xg, t.yg = pose.yg, t.rx = pose.rx, t.ry = pose.ry, t.rz = pose.rz;
  }
  EXPECT_LT(GridModelError(st, g.lens, false), 1e-12);
  std::fill(st.valid.begin(), st.valid.end(), 0);
  EXPECT_TRUE(std::isnan(GridModelError(st, g.lens, false)));
}

// A frontal frame: the estimate alone finds the centre, the spacing and
// the sign and size of the bend.
TEST(LensGridEstimate, FrontalFrameGivesCentreSpacingAndBend) {
  SynthGrid g;
  g.frames = 1;
  g.panRad = 0;
  LensGridState st;
  g.Fill(&st);
  st.trials[0].xg = 99;  // cleared by the estimate
  EstimateFrameLens(st, &st.trials[0]);
  const LensGridTrial& t = st.trials[0];
  EXPECT_NEAR(t.u0, g.lens.u0, 0.01);
  EXPECT_NEAR(t.v0, g.lens.v0, 0.01);
  EXPECT_NEAR(t.xs, g.lens.xs, 0.01);
  EXPECT_LT(t.k, 0);
  EXPECT_LT(st.ToHpix(t.error), 3.0);
}

// The first fit of every frame starts from its line estimate, whose tilt
// angles are 0, with the centre held where the estimate put it. Within one
// frame the tilt is seen mostly as the perspective strength times the
// angles: the fit must still find the tilt, not a strength beyond 10.
TEST(LensGridEstimate, TheFirstFitFromTheEstimateFindsTheTilt) {
  SynthGrid g;
  LensGridState st;
  g.Fill(&st);
  const LensGridContext cx = MakeLensGridContext(st);
  for (LensGridTrial& t : st.trials) {
    SCOPED_TRACE(t.index);
    EstimateFrameLens(st, &t);
    const double estimated = st.ToHpix(t.error);
    FitGridFramePoly(cx, kHoldCentre, &t);
    EXPECT_LE(t.rc, std::log(10.0));
    EXPECT_GE(t.rc, std::log(0.001));
    EXPECT_LT(st.ToHpix(t.error), 0.02);
    EXPECT_LT(st.ToHpix(t.error), estimated);
    EXPECT_NEAR(t.ry, g.Pose(t.index).ry, 2e-3);
  }
}

// A frame fit whose perspective strength starts at the edge of its range,
// or past it, ends with the strength the fit evaluated: inside the range.
TEST(LensGridEstimate, TheFrameFitKeepsTheStrengthItEvaluated) {
  const double low = std::log(0.001), high = std::log(10.0);
  for (double start : {high - 1e-3, high + 3, low + 1e-3, low - 3}) {
    SCOPED_TRACE(start);
    SynthGrid g;
    g.frames = 2;
    LensGridState st;
    g.Fill(&st);
    const LensGridContext cx = MakeLensGridContext(st);
    for (LensGridTrial& t : st.trials) {
      EstimateFrameLens(st, &t);
      t.rc = start;
      FitGridFramePoly(cx, kHoldCentre, &t);
      EXPECT_LE(t.rc, high) << t.index;
      EXPECT_GE(t.rc, low) << t.index;
    }
  }
}

TEST(LensGridEstimate, TooFewPointsKeepZeros) {
  SynthGrid g;
  g.cols = 3, g.rows = 3, g.frames = 1;
  LensGridState st;
  g.Fill(&st);
  EstimateFrameLens(st, &st.trials[0]);
  EXPECT_EQ(st.trials[0].xs, 0.0);
  EXPECT_EQ(st.trials[0].k, 0.0);
}

// Bows: a straight row has none; a bent one bows towards its centre with
// the sign of the bend; an isolated cell is not measurable.
TEST(LensGridEstimate, LineBows) {
  SynthGrid g;
  g.frames = 1, g.panRad = 0;
  g.lens.u0 = g.lens.v0 = 0;
  LensGridState st;
  g.Fill(&st);
  double bow = 1;
  ASSERT_TRUE(MeasureLineBow(st, 0, 0, 1, 0, 0, &bow));  // the row through the centre
  EXPECT_NEAR(bow, 0, 1e-12);
  double up, down;
  ASSERT_TRUE(MeasureLineBow(st, 0, -3, 1, 0, 0, &up));
  ASSERT_TRUE(MeasureLineBow(st, 0, 3, 1, 0, 0, &down));
  EXPECT_NE(up, 0);
  EXPECT_NEAR(up, -down, 1e-12);
  EXPECT_FALSE(MeasureLineBow(st, 6, 0, 1, 0, 0, &bow));  // at the end: nothing ahead
  const int c1[2] = {0, -3}, c2[2] = {0, 3};
  double grid[2], image[2];
  ASSERT_TRUE(InterpolateStraightLine(st, c1, c2, 1, 0, 0, grid, image));
  EXPECT_NEAR(grid[1], 0, 1e-9);
  EXPECT_NEAR(image[1], 0, 1e-9);
}

TEST(LensGridFuse, AveragingDropsNonFiniteTrialsAndFailsWithoutAny) {
  LensGridState st;
  st.trials.resize(3);
  st.trials[0].k = 1, st.trials[1].k = std::numeric_limits<double>::quiet_NaN(), st.trials[2].k = 3;
  ASSERT_TRUE(AverageCommonParams(&st, kGridK));
  for (const LensGridTrial& t : st.trials) EXPECT_EQ(t.k, 2.0);
  st.trials[0].u0 = st.trials[1].u0 = st.trials[2].u0 = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(AverageCommonParams(&st, kGridK));
  EXPECT_FALSE(st.message.empty());
}

TEST(LensGridFuse, SetCommonParamsCopiesOnlyTheMaskedGroups) {
  struct Case {
    int mask;
    double k, u0, xs, rc;
  } cases[] = {{0, 0, 0, 0, 0}, {kGridK, 1, 0, 0, 0}, {kGridCentre | kGridXs, 0, 2, 3, 0}, {255, 1, 2, 3, 4}};
  LensGridTrial L;
  L.k = 1, L.u0 = 2, L.v0 = 2, L.xs = 3, L.rc = 4;
  for (const Case& c : cases) {
    LensGridState st;
    st.trials.resize(2);
    SetCommonParams(&st, L, c.mask);
    SCOPED_TRACE(c.mask);
    for (const LensGridTrial& t : st.trials) {
      EXPECT_EQ(t.k, c.k);
      EXPECT_EQ(t.u0, c.u0);
      EXPECT_EQ(t.v0, c.u0);
      EXPECT_EQ(t.xs, c.xs);
      EXPECT_EQ(t.rc, c.rc);
    }
  }
}

// The whole fusion recovers the lens that drew the frames; without higher
// order the rational and quartic terms stay 0; a pool of 15 threads gives
// exactly what the trial-by-trial run gives.
TEST(LensGridFuse, RecoversTheLensAndPoolsAgree) {
  SynthGrid g;
  LensGridState seq;
  g.Fill(&seq);
  ASSERT_TRUE(FuseLensGrid(&seq));
  const LensGridTrial& L = seq.trials[0];
  EXPECT_LT(g.CurveErrorPx(L), 0.05);
  EXPECT_NEAR(L.u0, g.lens.u0, 1e-4);
  EXPECT_NEAR(L.v0, g.lens.v0, 1e-4);
  EXPECT_LT(seq.ToHpix(GridModelError(seq, L, false)), 0.01);
  for (const LensGridTrial& t : seq.trials) {
    EXPECT_EQ(t.q, 0.0);
    EXPECT_EQ(t.p, 0.0);
    EXPECT_EQ(t.d2, 0.0);
    EXPECT_EQ(t.d6, 0.0);
    EXPECT_EQ(t.k, L.k);  // one lens on every frame
  }
  EXPECT_NEAR(seq.progress.load(), 1500.0 / 17, 1e-9);

  LensGridState par;
  g.Fill(&par);
  par.pool = Pool15();
  par.blockSize = 1;
  ASSERT_TRUE(FuseLensGrid(&par));
  for (size_t i = 0; i < seq.trials.size(); ++i) {
    EXPECT_EQ(par.trials[i].k, seq.trials[i].k);
    EXPECT_EQ(par.trials[i].u0, seq.trials[i].u0);
    EXPECT_EQ(par.trials[i].rx, seq.trials[i].rx);
  }
}

TEST(LensGridFuse, CancelledRunStopsAndFails) {
  SynthGrid g;
  LensGridState st;
  g.Fill(&st);
  st.cancel = 1;
  EXPECT_FALSE(FuseLensGrid(&st));
  EXPECT_EQ(st.trials[1].xs, 0.0);  // no trial was estimated
}

}  // namespace
