// Key approximation: the natural spline against an independent solve, the
// greedy knot insertion's reports and kept keys on real tracker channels,
// joint fitting of a key group, and frames without a value.
#include "graph/keyapprox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graph/chantracker.h"
#include "graph/tests/chanscene.h"
#include "scene/sceneaxs.h"

namespace {

// The natural cubic spline by brute force: per interval a + b d + c d^2 +
// e d^3, with interpolation, C1 and C2 at the inner knots and zero second
// derivatives at both ends, solved densely.
double DenseSpline(const std::vector<double>& x, const std::vector<double>& y, double t) {
  // Each of the n intervals has four unknowns, stored as columns 4i to 4i+3, with the right-hand
  // side in column m. The rows add up to the same number: 2n for interpolation, 2(n-1) for the
  // inner knots and 2 for the ends. At least two knots are needed, in ascending order.
  const int n = static_cast<int>(x.size()) - 1, m = 4 * n;
  std::vector<std::vector<double>> A(m, std::vector<double>(m + 1, 0.0));
  int row = 0;
  for (int i = 0; i < n; ++i) {
    const double h = x[i + 1] - x[i];
    A[row][4 * i] = 1, A[row++][m] = y[i];
    A[row][4 * i] = 1, A[row][4 * i + 1] = h, A[row][4 * i + 2] = h * h, A[row][4 * i + 3] = h * h * h;
    A[row++][m] = y[i + 1];
    if (i + 1 < n) {
      // Columns 4i+5 and 4i+6 belong to the next interval, its b and c. There d is 0, so its slope
      // is just b and its second derivative 2c. The right-hand sides stay at their initial zero.
      A[row][4 * i + 1] = 1, A[row][4 * i + 2] = 2 * h, A[row][4 * i + 3] = 3 * h * h, A[row++][4 * i + 5] = -1;
      A[row][4 * i + 2] = 2, A[row][4 * i + 3] = 6 * h, A[row++][4 * i + 6] = -2;
    }
  }
  A[row++][2] = 2;
  const double hl = x[n] - x[n - 1];
  A[row][4 * (n - 1) + 2] = 2, A[row][4 * (n - 1) + 3] = 6 * hl;
  // Gauss-Jordan elimination. Swapping in the largest pivot matters because the slope and
  // curvature rows have zeros in many columns, so the diagonal entry may be zero when its turn
  // comes.
  for (int c = 0; c < m; ++c) {
    int p = c;
    for (int r = c + 1; r < m; ++r)
      if (std::fabs(A[r][c]) > std::fabs(A[p][c])) p = r;
    std::swap(A[c], A[p]);
    // Rows above the pivot are cleared as well as those below, which leaves a diagonal matrix.
    // That is why coef can read each unknown with one division and no back substitution.
    for (int r = 0; r < m; ++r) {
      if (r == c || A[r][c] == 0) continue;
      const double k = A[r][c] / A[c][c];
      for (int k2 = c; k2 <= m; ++k2) A[r][k2] -= k * A[c][k2];
    }
  }
  // A t on an inner knot belongs to the interval on its right. Beyond either end the outermost
  // cubic simply continues, so this solve is comparable with the tested spline only inside the
  // knots.
  int i = 0;
  while (i + 1 < n && t >= x[i + 1]) ++i;
  const double d = t - x[i];
  auto coef = [&](int k) { return A[4 * i + k][m] / A[4 * i + k][4 * i + k]; };
  return coef(0) + coef(1) * d + coef(2) * d * d + coef(3) * d * d * d;
}

TEST(NaturalSpline, MatchesAnIndependentSolveAndHoldsTheEndsOutside) {
  const std::vector<std::vector<double>> knots[] = {
      {{0, 1, 2}, {0, 1, 0}},
      {{0, 1, 3, 7, 8}, {2, -1, 4, 0.5, 3}},
      {{-5, -2, 0.5, 1, 10, 11}, {1e3, -2e3, 7, 7.5, 40, -3}},
  };
  for (const auto& k : knots) {
    std::vector<double> y2;
    NaturalSplineSecondDerivatives(k[0], k[1], &y2);
    EXPECT_EQ(y2.front(), 0);
    EXPECT_EQ(y2.back(), 0);
    // The tolerance grows with the value, since the third knot set reaches into the thousands
    // while the others stay in single digits.
    for (double t = k[0].front(); t < k[0].back(); t += 0.37)
      EXPECT_NEAR(NaturalSplineValue(k[0], k[1], y2, t), DenseSpline(k[0], k[1], t), 1e-9 * (1 + std::fabs(DenseSpline(k[0], k[1], t)))) << t;
    // Outside the knots the end value is held, where the dense solve would run on along its cubic.
    EXPECT_EQ(NaturalSplineValue(k[0], k[1], y2, k[0].front() - 3), k[1].front());
    EXPECT_EQ(NaturalSplineValue(k[0], k[1], y2, k[0].back() + 3), k[1].back());
  }
  // Three knots by hand: the middle second derivative is -3, halfway 0.6875.
  std::vector<double> y2;
  NaturalSplineSecondDerivatives({0, 1, 2}, {0, 1, 0}, &y2);
  // The middle equation is 2(1 + 1) y2 = 6((0 - 1) - (1 - 0)) = -12, so y2 is -3. Halfway, the
  // chord gives 0.5 and the curvature adds (0.125 - 0.5) * -3 / 6 = 0.1875.
  EXPECT_DOUBLE_EQ(y2[1], -3);
  EXPECT_DOUBLE_EQ(NaturalSplineValue({0, 1, 2}, {0, 1, 0}, y2, 0.5), 0.6875);
  // Fewer than three knots: a straight line, one knot a constant.
  NaturalSplineSecondDerivatives({0, 4}, {1, 3}, &y2);
  // One quarter of the way from 1 to 3. The y2 passed in still held three entries from the call
  // before, so this covers reuse of the output vector too.
  EXPECT_DOUBLE_EQ(NaturalSplineValue({0, 4}, {1, 3}, y2, 1), 1.5);
  EXPECT_DOUBLE_EQ(NaturalSplineValue({2}, {5}, {0}, 9), 5);
  EXPECT_EQ(NaturalSplineValue({}, {}, {}, 1), 0);
}

KeyAddr TrackerAddr(int t, int channel) { return KeyAddr{A_TRACKER, t, -1, 255, channel}; }

class KeyApproxTest : public ChanScene {
 protected:
  void SetUp() override {
    ChanScene::SetUp();
    scene.activeObject = cam;
  }
  void TearDown() override {
    // The tree was built on the fixture's editor, so it goes before the base class tears its part
    // down.
    delete root;
    ChanScene::TearDown();
  }
  // Builds a new tree on each call and deletes the last one, so a pointer from an earlier call
  // must not be kept.
  ChannelRoot* Root() {
    delete root;
    root = new ChannelRoot(&editor, 0, 0);
    return root;
  }
  // Selections add up over calls, also across channels, until ClearKeySelections. The tests rely
  // on this to select several channels for one run.
  void Select(const KeyAddr& a, std::initializer_list<int> frames) {
    Tab<int> t;
    for (int f : frames) t.Add(f);
    scene.ChangeKeySelection(KeyHeaderOf(a), t, true);
  }
  // A tracker with weight keys w(f) at frames 0 .. 20.
  int Weighted(double (*w)(int)) {
    const int t = Tracked(0, 30);
    for (int f = 0; f <= 20; ++f) scene.SetWeightKey(t, f, w(f));
    return t;
  }
  // Returns the report, with one "name: n keys, e err" entry per fitted channel or group, joined
  // by commas. It is empty when nothing was fitted.
  std::string Approximate(int maxKeys, double limit) {
    Str report;
    ApproximateSelectedKeys(&editor, Root(), maxKeys, &report, limit);
    return report.Text();
  }
  // The frames 0 .. 30 the channel's curve shows a key at.
  std::vector<int> KeyFrames(int t, int channel) {
    // A node of its own, apart from the tree the approximation ran on, reads the keys back from
    // the scene.
    ChannelTracker node(&editor, t, cam.row);
    Tab<ChannelData*> d;
    node.Fetch(0, 30, &d);
    std::vector<int> out;
    for (const ChannelData* c : d) {
      if (c->value != channel) continue;
      for (int f = 0; f < c->status.Count(); ++f)
        if (c->status[f] == 2) out.push_back(c->firstFrame + f);
    }
    FreeChannelData(&d);
    return out;
  }
  ChannelRoot* root = nullptr;
};

// Over frames 0 to 20 the sine runs through 8 radians, more than a full period, so two keys cannot
// follow it.
double Bump(int f) { return 0.5 + 0.3 * std::sin(f * 0.4); }
// Exact in single precision, and so on the spline between frames 0 and 16.
double Line(int f) { return 0.25 + f / 64.0; }

TEST_F(KeyApproxTest, FewAllowedKeysOrAStraightLineKeepOnlyTheEnds) {
  struct Case {
    int maxKeys;
    double (*w)(int);
    double limit;
    const char* report;
  } const cases[] = {
      {0, Bump, 1, "Weight: 2 keys, 1000 err"},
      {1, Bump, 1, "Weight: 2 keys, 1000 err"},
      {2, Bump, 1, "Weight: 2 keys, 1000 err"},
      {24, Line, 1, "Weight: 2 keys, 0 err"},
  };
  for (const Case& c : cases) {
    // Without this the previous case's tracker would still be selected and would appear in the
    // report again.
    scene.ClearKeySelections();
    const int t = Weighted(c.w);
    // The selection marks a stretch from its first to its last frame. The selected frame 7
    // therefore gets no protection and loses its key, while 17 to 20 lie outside and keep theirs.
    Select(TrackerAddr(t, kTkWeight), {0, 7, 16});
    EXPECT_EQ(Approximate(c.maxKeys, c.limit), c.report) << c.maxKeys;
    EXPECT_EQ(KeyFrames(t, kTkWeight), (std::vector<int>{0, 16, 17, 18, 19, 20})) << c.maxKeys;
  }
}

TEST_F(KeyApproxTest, KnotsGrowUntilTheLimitOrTheCountAndKeepTheirValues) {
  const int t = Weighted(Bump);
  Select(TrackerAddr(t, kTkWeight), {0, 20});
  // With a limit of 0 the wave's error does not get low enough to stop the growth, so the count of
  // 6 decides.
  const std::string report = Approximate(6, 0);
  EXPECT_EQ(report.rfind("Weight: 6 keys, ", 0), 0u) << report;
  const std::vector<int> kept = KeyFrames(t, kTkWeight);
  ASSERT_EQ(kept.size(), 6u);
  EXPECT_EQ(kept.front(), 0);
  EXPECT_EQ(kept.back(), 20);
  ChannelTracker node(&editor, t, cam.row);
  Tab<ChannelData*> d;
  // Fetching from frame 0 makes the index into values equal to the frame number.
  node.Fetch(0, 20, &d);
  for (const ChannelData* c : d) {
    if (c->value != kTkWeight) continue;
    for (int f : kept) EXPECT_NEAR(c->values[f], Bump(f), 1e-6) << f;
  }
  FreeChannelData(&d);
  // A loose limit stops early: fewer keys, an error under it.
  scene.ClearKeySelections();
  const int u = Weighted(Bump);
  Select(TrackerAddr(u, kTkWeight), {0, 20});
  // The count of 24 exceeds the 21 frames in the stretch, so here the limit must be what ends the
  // growth.
  const std::string loose = Approximate(24, 100);
  int keys = 0;
  double err = 0;
  ASSERT_EQ(std::sscanf(loose.c_str(), "Weight: %d keys, %lf err", &keys, &err), 2) << loose;
  EXPECT_LT(err, 100);
  EXPECT_LT(keys, 6);
  EXPECT_EQ(static_cast<int>(KeyFrames(u, kTkWeight).size()), keys);
}

TEST_F(KeyApproxTest, APositionGroupKeepsTheSameFramesInBothAndTwoGroupsJoin) {
  const int t = Tracked(0, 30);
  // U is a straight line and V a wave, so the five knots are needed for V, yet U has to take the
  // same frames.
  for (int f = 0; f <= 20; ++f) scene.SetKey(t, f, 0.02 * f, 0.3 * std::sin(f * 0.5), true);
  const int w = Weighted(Line);
  Select(TrackerAddr(t, kTkUPos), {0, 20});
  // Frame 4 alone would be too short a stretch to fit. As part of the group it joins the U
  // selection's 0 to 20.
  Select(TrackerAddr(t, kTkVPos), {4});
  Select(TrackerAddr(w, kTkWeight), {0, 16});
  const std::string report = Approximate(5, 0);
  EXPECT_EQ(report.rfind("U. Pos: 5 keys, ", 0), 0u) << report;
  // The line stops at two keys although five are allowed and the limit is 0, so an error equal to
  // the limit is enough to stop.
  EXPECT_NE(report.find(", Weight: 2 keys, 0 err"), std::string::npos) << report;
  EXPECT_EQ(report.find("V. Pos"), std::string::npos) << "the group is named once";
  std::vector<int> keys;
  for (int f = 0; f <= 30; ++f)
    if (scene.FindKey(t, f) >= 0) keys.push_back(f);
  EXPECT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys.front(), 0);
  EXPECT_EQ(keys.back(), 20);
}

TEST_F(KeyApproxTest, FramesWithoutAValueAreNeitherKnotsNorErrorsAndGetNoKey) {
  // The range 0 to -1 is empty, so the tracker has no positions except those set in the loop.
  const int t = Tracked(0, -1);
  for (int f = 0; f <= 20; ++f) {
    if (f >= 8 && f <= 10) continue;  // lost frames
    scene.SetPos2D(t, f, 7, Line(f), 0.25, true, 0.5);
    scene.SetKey(t, f, Line(f), 0.25, true);
  }
  Select(TrackerAddr(t, kTkUPos), {0, 16});
  // Read as 0 the lost frames would be the worst errors and become keys.
  const std::string report = Approximate(24, 0.001);
  // U is a line and V constant over the valued frames, so the two ends fit both exactly.
  EXPECT_EQ(report, "U. Pos: 2 keys, 0 err");
  std::vector<int> keys;
  for (int f = 0; f <= 20; ++f)
    if (scene.FindKey(t, f) >= 0) keys.push_back(f);
  EXPECT_EQ(keys, (std::vector<int>{0, 16, 17, 18, 19, 20})) << "no key at the lost frames 8 to 10";
}

TEST_F(KeyApproxTest, StretchesOfOneFrameOrWithoutValuesAreLeftAlone) {
  const int t = Weighted(Bump);
  Select(TrackerAddr(t, kTkWeight), {7});
  EXPECT_EQ(Approximate(24, 1), "");
  // All 21 keys from frames 0 to 20 are still there, the selected one included.
  EXPECT_EQ(KeyFrames(t, kTkWeight).size(), 21u);
  scene.ClearKeySelections();
  const int lost = Tracked(0, -1);
  Select(TrackerAddr(lost, kTkUPos), {2, 9});
  EXPECT_EQ(Approximate(24, 1), "");
  // One valued frame in a longer stretch is no curve either: its key stays.
  scene.ClearKeySelections();
  const int once = Tracked(0, -1);
  scene.SetPos2D(once, 5, 7, 0.5, 0.25, true, 0.5);
  scene.SetKey(once, 5, 0.5, 0.25, true);
  Select(TrackerAddr(once, kTkUPos), {2, 9});
  EXPECT_EQ(Approximate(24, 1), "");
  // Frames 2 and 9 have no value and could not take over as end keys, so thinning this stretch
  // would lose the curve's one key.
  EXPECT_GE(scene.FindKey(once, 5), 0);
}

}  // namespace
