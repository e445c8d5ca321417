// The three bounded fits of the lens grid analysis over a synthetic chart:
// what each may change, what a fit that cannot improve leaves, and that
// they find the lens and poses that drew the chart.
#include "lens/lensgridfits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

LensGridTrial TrueLens() {
  LensGridTrial t;
  t.k = -0.06, t.c = 0.004, t.q = 0.01;
  t.u0 = 0.02, t.v0 = -0.01;
  t.xs = 0.12, t.ys = 0.11, t.rc = std::log(0.3);
  return t;
}

LensGridTrial Pose(int f) {
  LensGridTrial t = TrueLens();
  t.index = f;
  t.zo = 0.02 * f, t.xg = 0.3 - 0.2 * f, t.yg = -0.1 * f;
  t.rx = (2 - f) * kDeg, t.ry = (1 + f) * kDeg, t.rz = 0.5 * f * kDeg;
  return t;
}

// Three frames of a 9 x 7 chart seen through the true lens (rational form
// with the given denominator).
struct Chart {
  explicit Chart(double d2 = 0.0) {
    st.SetAspect(1.5);
    for (int r = -3; r <= 3; ++r)
      for (int c = -4; c <= 4; ++c) {
        GridSlot s;
        s.col = c, s.row = r;
        st.slots.push_back(s);
      }
    for (int f = 0; f < 3; ++f) {
      LensGridTrial p = Pose(f);
      p.d2 = d2;
      st.trials.push_back(p);
      st.frames.push_back(f);
      for (const GridSlot& s : st.slots) {
        double o[2];
        GridFitPredict(p, p, s.col, s.row, 1, o);
        st.valid.push_back(1);
        st.pos.push_back(o[0]), st.pos.push_back(o[1]);
      }
    }
    cx = MakeLensGridContext(st);
    cx.fitQuartic = 1;
  }
  LensGridState st;
  LensGridContext cx;
};

// The record's parameters in field order, k to rz.
std::vector<double> Fields(const LensGridTrial& t) {
  return {t.k, t.c, t.q, t.p, t.d2, t.d3, t.d4, t.d5, t.d6, t.u0, t.v0, t.xs, t.ys, t.rc, t.zo, t.xg, t.yg, t.rx, t.ry, t.rz};
}
enum { K, C, Q, P, D2, D3, D4, D5, D6, U0, V0, XS, YS, RC, ZO, XG, YG, RX, RY, RZ, kFields };

// Which fields moved between two records.
std::vector<int> Moved(const LensGridTrial& a, const LensGridTrial& b) {
  const std::vector<double> x = Fields(a), y = Fields(b);
  std::vector<int> out;
  for (int i = 0; i < kFields; ++i)
    if (x[i] != y[i]) out.push_back(i);
  return out;
}

LensGridTrial Off(LensGridTrial t) {
  t.k += 0.02, t.c -= 0.002, t.q += 0.005, t.u0 += 0.01, t.v0 -= 0.01, t.xs *= 1.03, t.ys *= 0.98, t.rc += 0.1;
  t.xg += 0.05, t.yg -= 0.05, t.rx += 0.5 * kDeg, t.ry -= 0.5 * kDeg, t.rz += 0.3 * kDeg;
  return t;
}

TEST(LensGridFits, HoldFlagsLeaveOnlyTheFreeParametersToMove) {
  Chart chart;
  const std::vector<int> pose = {XG, YG, RX, RY, RZ};
  const struct {
    int hold, fitQuartic;
    std::vector<int> free;
  } cases[] = {
      {63, 1, {Q, XG, YG, RX, RY, RZ}},
      {63, 0, pose},
      {kHoldK | kHoldC | kHoldQ, 1, {U0, V0, XS, YS, RC, XG, YG, RX, RY, RZ}},
  };
  for (const auto& c : cases) {
    chart.cx.fitQuartic = c.fitQuartic;
    const LensGridTrial start = Off(chart.st.trials[1]);
    LensGridTrial t = start;
    FitGridFramePoly(chart.cx, c.hold, &t);
    EXPECT_LT(t.error, t.errorBefore) << c.hold;
    for (int i : Moved(start, t)) {
      bool allowed = false;
      for (int f : c.free) allowed = allowed || f == i;
      EXPECT_TRUE(allowed) << "hold " << c.hold << " moved field " << i;
    }
    EXPECT_GT(t.its, 0);
  }
}

// Noise-free nodes: the frame fit must run on to the lens and pose that drew
// them, not stop while the error, tiny in image units, still falls.
TEST(LensGridFits, TheFrameFitRunsOnToTheLensThatDrewTheChart) {
  Chart chart;
  chart.cx.fitQuartic = 0;
  for (LensGridTrial& t : chart.st.trials) t.q = 0.0;
  for (size_t j = 0; j < chart.st.slots.size(); ++j) {
    const GridSlot& s = chart.st.slots[j];
    GridFitPredict(chart.st.trials[1], chart.st.trials[1], s.col, s.row, 1, &chart.st.pos[2 * (chart.st.slots.size() + j)]);
  }
  const LensGridTrial truth = chart.st.trials[1];
  LensGridTrial t = Off(truth);
  t.q = 0.0;
  FitGridFramePoly(chart.cx, 0, &t);
  EXPECT_LT(chart.st.ToHpix(t.error), 1e-3);
  EXPECT_NEAR(t.k, truth.k, 1e-4);
  EXPECT_NEAR(t.u0, truth.u0, 1e-5);
  EXPECT_NEAR(t.v0, truth.v0, 1e-5);
}

TEST(LensGridFits, TheMasterLensWithoutHigherTermsChangesOnlyItsLowTerms) {
  Chart chart;
  chart.cx.fitQuartic = 0;
  LensGridTrial lens = chart.st.trials[0];
  lens.k += 0.02, lens.u0 += 0.01, lens.xs *= 1.02, lens.q = 0.003, lens.d2 = 0.01, lens.p = 0.001;
  const LensGridTrial start = lens;
  FitGridMasterLens(chart.cx, &lens);
  EXPECT_LT(lens.error, lens.errorBefore);
  for (int i : Moved(start, lens)) EXPECT_TRUE(i == U0 || i == V0 || i == K || i == C || i == XS || i == YS) << i;
  // With the higher terms free the shared lens is found again.
  chart.cx.fitQuartic = 1;
  LensGridTrial full = chart.st.trials[0];
  full.k += 0.01;
  FitGridMasterLens(chart.cx, &full);
  EXPECT_LT(full.error, 1e-5);
  EXPECT_LT(full.error, full.errorBefore);
}

TEST(LensGridFits, AFitThatCannotImproveKeepsTheRecordAndCounts) {
  Chart chart;
  LensGridTrial exact = chart.st.trials[2];
  exact.its = 7, exact.res = 2;
  const LensGridTrial start = exact;
  FitGridMasterLens(chart.cx, &exact);
  EXPECT_TRUE(Moved(start, exact).empty());
  EXPECT_EQ(exact.error, exact.errorBefore);
  EXPECT_GE(exact.res, 2);
  EXPECT_GE(exact.its, 7);
  // A frame with no valid node has no error at all: nothing is written.
  for (size_t j = 0; j < chart.st.slots.size(); ++j) chart.st.valid[2 * chart.st.slots.size() + j] = 0;
  LensGridTrial empty = Off(chart.st.trials[2]);
  const LensGridTrial before = empty;
  FitGridFramePoly(chart.cx, 0, &empty);
  EXPECT_TRUE(Moved(before, empty).empty());
  EXPECT_TRUE(std::isnan(empty.errorBefore));
  PerFrameVarMetPoly pose(chart.cx, &empty);
  pose.Fit();
  EXPECT_TRUE(Moved(before, empty).empty());
}

TEST(LensGridFits, ThePoseFitStartsFromZeroAndFindsThePose) {
  Chart chart(0.02);
  LensGridTrial t = chart.st.trials[1];
  const LensGridTrial truth = t;
  t.xg += 0.1, t.yg -= 0.1, t.zo = 0.3, t.rx = 4 * kDeg;
  PerFrameVarMetPoly fit(chart.cx, &t);
  fit.Fit();
  EXPECT_LT(t.error, 1e-5);
  EXPECT_NEAR(t.zo, truth.zo, 1e-4);
  EXPECT_NEAR(t.xg, truth.xg, 1e-3);
  EXPECT_NEAR(t.ry, truth.ry, 1e-3);
  // The lens is the record's own and stays.
  EXPECT_EQ(t.d2, 0.02);
  EXPECT_EQ(t.k, truth.k);
}

TEST(LensGridFits, TheRMSOfNoFramesIsNotANumber) {
  Chart chart;
  const LensGridTrial lens = chart.st.trials[0];
  EXPECT_LT(LensGridRMS(chart.cx, lens), 1e-12);
  chart.st.trials.clear();
  EXPECT_TRUE(std::isnan(LensGridRMS(chart.cx, lens)));
}

}  // namespace
