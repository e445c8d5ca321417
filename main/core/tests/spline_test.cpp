/*
 * Checks cubic spline interpolation against hand-worked values and against the equations the
 * second derivatives must satisfy, then checks the curve tuning on a synthetic picture. In the
 * spline tests a setup call usually fills y2 from the knots, and the evaluators then need that y2
 * together with the same x, y and count. The periodic form takes one more x than y, the extra one
 * marking the end of the period. The tuning tests build a FakeCurveScene with one vertical edge,
 * run CurveToon on it and read the outcome from the key lists and from the count of image reads.
 */
#include "core/spline.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <limits>
#include <vector>

#include "core/curvetune.h"
#include "core/tests/scene_fake.h"

namespace {

// The third entry is a guard: its 9 must survive, which shows that a count of 2 writes two entries
// only. With y2 zero the value at 0.25 is 3 + 0.25 * 4 = 4.
TEST(SplineSetup, TwoOrFewerKnotsGiveZeroSecondDerivatives) {
  const double x[] = {0, 1}, y[] = {3, 7};
  double y2[] = {9, 9, 9};
  SplineSetup(x, y, 2, y2);
  EXPECT_EQ(y2[0], 0.0);
  EXPECT_EQ(y2[1], 0.0);
  EXPECT_EQ(y2[2], 9.0);
  // The output now points at the guard itself, so a single write for a count of 0 would show.
  SplineSetup(x, y, 0, y2 + 2);
  EXPECT_EQ(y2[2], 9.0);
  EXPECT_DOUBLE_EQ(SplineEval(x, y, y2, 2, 0.25), 4.0);  // linear
}

TEST(SplineSetup, NaturalSplineThroughAPeak) {
  // (0,0), (1,1), (2,0): y2 = (0, −3, 0); the value at 0.5 is 0.5 + 1.125/6.
  const double x[] = {0, 1, 2}, y[] = {0, 1, 0};
  double y2[3];
  SplineSetup(x, y, 3, y2);
  EXPECT_EQ(y2[0], 0.0);
  // The one inner row reads (1 + 1) / 3 * y2[1] = (0 - 1) - (1 - 0), so y2[1] = -2 * 3 / 2 = -3.
  EXPECT_DOUBLE_EQ(y2[1], -3.0);
  EXPECT_EQ(y2[2], 0.0);
  EXPECT_DOUBLE_EQ(SplineEval(x, y, y2, 3, 0.5), 0.6875);
  EXPECT_DOUBLE_EQ(SplineEval(x, y, y2, 3, 1.5), 0.6875);
  // At a knot the cubic term vanishes, so the curve returns the given y whatever y2 holds.
  for (int i = 0; i < 3; i++) EXPECT_DOUBLE_EQ(SplineEval(x, y, y2, 3, x[i]), y[i]);
}

// The values meet at the knots even with a wrong y2; only the slope shows whether the setup solved
// its equations. The samples lie 2e-7 apart, so the bend of the curve itself changes the slope by
// far less than the 1e-5 allowed.
TEST(SplineSetup, SlopeIsContinuousAtInnerKnots) {
  const double x[] = {0, 0.5, 2, 3, 4.5}, y[] = {1, -1, 2, 2.5, 0};
  double y2[5];
  SplineSetup(x, y, 5, y2);
  for (int i = 1; i < 4; i++) {
    double left, right;
    SplineEvalSlope(x, y, y2, 5, nullptr, &left, x[i] - 1e-7);
    SplineEvalSlope(x, y, y2, 5, nullptr, &right, x[i] + 1e-7);
    EXPECT_NEAR(left, right, 1e-5) << "knot " << i;
  }
}

TEST(SplineEval, EndValuesOutsideTheKnots) {
  const double x[] = {0, 1, 3}, y[] = {2, 5, -1};
  double y2[3];
  SplineSetup(x, y, 3, y2);
  struct Case {
    int n;
    // A count of 0 gives 0, a count of 1 gives the only y at the tested position, and positions at
    // or beyond the end knots give the end values. The comparison is exact because those values
    // are returned as stored.
    double t, want;
  } cases[] = {{0, 1.0, 0.0}, {1, 10.0, 2.0}, {3, -5.0, 2.0}, {3, 0.0, 2.0}, {3, 3.0, -1.0}, {3, 99.0, -1.0}};
  for (const Case& c : cases) EXPECT_EQ(SplineEval(x, y, y2, c.n, c.t), c.want) << c.n << " " << c.t;
}

// Unlike SplineEval, this evaluator runs on along a straight line outside the knots: at -1 it
// gives -1, not the end value 0. The end knots themselves already count as outside, so 0 reports
// kSplineBefore and 2 reports kSplineAfter.
TEST(SplineEvalSlope, StraightLineHasSlopeOneAndExtrapolates) {
  const double x[] = {0, 1, 2}, y[] = {0, 1, 2};
  double y2[3];
  SplineSetup(x, y, 3, y2);
  struct Case {
    double t, value;
    int code;
  } cases[] = {{-1, -1, kSplineBefore}, {0, 0, kSplineBefore}, {0.3, 0.3, kSplineInside},
               {1.7, 1.7, kSplineInside}, {2, 2, kSplineAfter}, {3, 3, kSplineAfter}};
  for (const Case& c : cases) {
    // The start value -99 is no expected result, so it would show an output left unwritten.
    double value = -99, slope = -99;
    EXPECT_EQ(SplineEvalSlope(x, y, y2, 3, &value, &slope, c.t), c.code) << c.t;
    EXPECT_DOUBLE_EQ(value, c.value) << c.t;
    EXPECT_DOUBLE_EQ(slope, 1.0) << c.t;
  }
}

// With no knots both outputs stay untouched, so a caller must look at the code before using them.
// One knot gives its y and slope 0. Either output may be null, and the returned code stays the
// same.
TEST(SplineEvalSlope, DegenerateCountsAndNullOutputs) {
  const double x[] = {0, 1}, y[] = {4, 6}, y2[] = {0, 0};
  double value = -99, slope = -99;
  EXPECT_EQ(SplineEvalSlope(x, y, y2, 0, &value, &slope, 0.5), kSplineEmpty);
  EXPECT_EQ(value, -99);
  EXPECT_EQ(slope, -99);
  EXPECT_EQ(SplineEvalSlope(x, y, y2, 1, &value, &slope, 0.5), kSplineSingle);
  EXPECT_EQ(value, 4);
  EXPECT_EQ(slope, 0);
  slope = -99;
  EXPECT_EQ(SplineEvalSlope(x, y, y2, 2, nullptr, &slope, 5), kSplineAfter);
  // Beyond two knots the slope is that of the line through them, (6 - 4) / (1 - 0) = 2.
  EXPECT_DOUBLE_EQ(slope, 2);
  EXPECT_EQ(SplineEvalSlope(x, y, y2, 2, nullptr, nullptr, 0.5), kSplineInside);
}

// The two- and three-component evaluators take interleaved values, while the setup works on one
// component at a time. Each component is therefore solved alone and then woven in, the second
// derivatives in the same layout as the values.
TEST(SplineEval23, MatchTheScalarEvaluatorPerComponent) {
  const double x[] = {0, 1, 2.5, 4};
  const double cx[] = {0, 2, 1, 3}, cy[] = {1, -1, 0, 2}, cz[] = {5, 4, 4, 1};
  double x2[4], y2s[4], z2[4];
  SplineSetup(x, cx, 4, x2);
  SplineSetup(x, cy, 4, y2s);
  SplineSetup(x, cz, 4, z2);
  double pairs[8], pairs2[8], triples[12], triples2[12];
  for (int i = 0; i < 4; i++) {
    // Component c of knot i stands at 2 * i + c in the pairs and 3 * i + c in the triples; z of
    // knot 2 is triples[8] = 4.
    pairs[2 * i] = cx[i], pairs[2 * i + 1] = cy[i];
    pairs2[2 * i] = x2[i], pairs2[2 * i + 1] = y2s[i];
    triples[3 * i] = cx[i], triples[3 * i + 1] = cy[i], triples[3 * i + 2] = cz[i];
    triples2[3 * i] = x2[i], triples2[3 * i + 1] = y2s[i], triples2[3 * i + 2] = z2[i];
  }
  // The positions cover both outsides, both end knots, an inner knot and the inside of each
  // interval, so the end handling must agree with SplineEval too.
  for (double t : {-1.0, 0.0, 0.4, 1.0, 2.2, 3.9, 4.0, 7.0}) {
    SplinePoint2 p = SplineEval2(x, pairs, pairs2, 4, t);
    EXPECT_NEAR(p.x, SplineEval(x, cx, x2, 4, t), 1e-12) << t;
    EXPECT_NEAR(p.y, SplineEval(x, cy, y2s, 4, t), 1e-12) << t;
    double out[3];
    SplineEval3(out, x, triples, triples2, 4, t);
    EXPECT_NEAR(out[0], SplineEval(x, cx, x2, 4, t), 1e-12) << t;
    EXPECT_NEAR(out[2], SplineEval(x, cz, z2, 4, t), 1e-12) << t;
  }
  SplinePoint2 none = SplineEval2(x, pairs, pairs2, 0, 1.0);
  EXPECT_EQ(none.x, 0.0);
  EXPECT_EQ(none.y, 0.0);
}

TEST(SplineEvalDeathTest, ZeroIntervalFailsTheAssertion) {
  // A NaN position passes every comparison and lands in the last interval.
  const double x[] = {0, 1, 1}, y[] = {0, 1, 2}, y2[] = {0, 0, 0};
  // The last two knots coincide, but an ordinary position either lies before 1 or gets the end
  // value, so NaN is what reaches the interval of width zero. The statement runs in a child
  // process, so the trap does not end the test program.
  EXPECT_EXIT(SplineEval(x, y, y2, 3, std::numeric_limits<double>::quiet_NaN()),
              testing::KilledBySignal(SIGILL), "");
}

// The cyclic system the periodic second derivatives must satisfy.
void ExpectSolvesCyclicSystem(const double* x, const double* y, const double* y2, int n) {
  // x holds n + 1 entries, and row 0 takes its left interval from the end of the period. For the
  // knots 0, 1, 2.5, 3 with period end 4, row 0 has hp = 4 - 3 = 1 and h = 1, and its right side
  // is (1 - 0) / 1 - (0 + 1) / 1 = 0.
  for (int i = 0; i < n; i++) {
    int prev = (i + n - 1) % n, next = (i + 1) % n;
    double hp = x[prev + 1] - x[prev], h = x[i + 1] - x[i];
    double lhs = hp / 6 * y2[prev] + (hp + h) / 3 * y2[i] + h / 6 * y2[next];
    double rhs = (y[next] - y[i]) / h - (y[i] - y[prev]) / hp;
    EXPECT_NEAR(lhs, rhs, 1e-12) << "row " << i;
  }
}

TEST(SplinePeriodic, SolvesTheCyclicSystemAndWraps) {
  const double x[] = {0, 1, 2.5, 3, 4}, y[] = {0, 1, 0.5, -1};
  double y2[4];
  SplineSetupPeriodic(x, y, 4, y2);
  ExpectSolvesCyclicSystem(x, y, y2, 4);
  for (int i = 0; i < 4; i++) EXPECT_NEAR(SplineEvalPeriodic(x, y, y2, 4, x[i]), y[i], 1e-15);
  // Position 4 is the end of the period and wraps to 0, so it must give the first y although no
  // fifth y exists.
  EXPECT_NEAR(SplineEvalPeriodic(x, y, y2, 4, 4.0), y[0], 1e-15);
  // A quarter period before 0 is three quarters into the period.
  EXPECT_EQ(SplineEvalPeriodic(x, y, y2, 4, -1.0), SplineEvalPeriodic(x, y, y2, 4, 3.0));
  // Two whole periods come off: 9.5 - 2 * 4 = 1.5. These numbers are exact in binary, so the
  // results can be compared for equality.
  EXPECT_EQ(SplineEvalPeriodic(x, y, y2, 4, 9.5), SplineEvalPeriodic(x, y, y2, 4, 1.5));
}

// With two knots the previous and the next knot are the same, so both side terms of a row fall on
// one unknown. The rows become m0 + 0.5 * m1 = -6 and m1 + 0.5 * m0 = 6, with the solution m0 =
// -12 and m1 = 12.
TEST(SplinePeriodic, TwoKnotsAndDegenerateCases) {
  const double x[] = {0, 1, 3}, y[] = {2, -2};
  double y2[2];
  SplineSetupPeriodic(x, y, 2, y2);
  ExpectSolvesCyclicSystem(x, y, y2, 2);
  double one[] = {7};
  // One knot makes a constant curve: the second derivative is overwritten with 0 and the evaluator
  // returns y[0].
  SplineSetupPeriodic(x, y, 1, one);
  EXPECT_EQ(one[0], 0.0);
  EXPECT_EQ(SplineEvalPeriodic(x, y, one, 1, 0.7), 2.0);
  EXPECT_EQ(SplineEvalPeriodic(x, y, y2, 0, 0.7), 0.0);
  const double flat[] = {0, 0, 0};
  EXPECT_EQ(SplineEvalPeriodic(flat, y, y2, 2, 0.7), 2.0);  // zero period
  // Far-off and endless positions end instead of stepping forever.
  EXPECT_TRUE(std::isfinite(SplineEvalPeriodic(x, y, y2, 2, 1e300)));
  // An infinite position has no place within a period, so the result is NaN.
  EXPECT_TRUE(std::isnan(SplineEvalPeriodic(x, y, y2, 2, std::numeric_limits<double>::infinity())));
}

// With no interval of non-zero width the equations would divide by zero. The setup must still
// overwrite the 5s, since an evaluator would otherwise use stale values.
TEST(SplinePeriodic, CoincidentKnotsLeaveZeros) {
  const double x[] = {0, 0, 0}, y[] = {1, 2};
  double y2[] = {5, 5};
  SplineSetupPeriodic(x, y, 2, y2);
  EXPECT_EQ(y2[0], 0.0);
  EXPECT_EQ(y2[1], 0.0);
}

// One coincident pair among otherwise spread knots, at every place it can
// stand (the last place closes the loop at the period).
TEST(SplinePeriodic, OneCoincidentPairAnywhereLeavesZeros) {
  // One zero-width interval is enough to zero the whole result, not just the entries next to it.
  const int n = 5;
  const double y[n] = {0, 1, 0.5, -1, 2};
  for (int pair = 0; pair < n; pair++) {
    SCOPED_TRACE(pair);
    double x[n + 1];
    for (int i = 0, v = 0; i <= n; i++) {
      // For pair = 1 the knots become 0, 1, 1, 2, 3, 4; for pair = 4 they become 0, 1, 2, 3, 4, 4,
      // where the last interval of the loop has no width.
      x[i] = v;
      if (i != pair) v++;  // x[pair + 1] repeats x[pair]
    }
    double y2[n] = {5, 5, 5, 5, 5};
    SplineSetupPeriodic(x, y, n, y2);
    for (int i = 0; i < n; i++) EXPECT_EQ(y2[i], 0.0) << "y2[" << i << "]";
  }
}

// ---- curve tuning -----------------------------------------------------------

constexpr int kW = 64, kH = 64;

// A shot whose image is dark left of column `edgeCol` and bright from it on.
FakeCurveScene EdgeScene(int edgeCol) {
  // The play range 1 to 2 is narrower than the shot's 0 to 3, so a test can tell which of the two
  // a run covered.
  FakeCurveScene s;
  FakeShot shot;
  shot.width = kW;
  shot.height = kH;
  shot.start = 0;
  shot.stop = 3;
  // All four channels are filled alike, 0 or 60000, so the edge does not depend on which channels
  // are read.
  shot.pixels.assign(kW * kH * 4, 0);
  for (int r = 0; r < kH; r++)
    for (int c = edgeCol; c < kW; c++)
      for (int ch = 0; ch < 4; ch++) shot.pixels[(r * kW + c) * 4 + ch] = 60000;
  s.shots.push_back(shot);
  s.objectShot = {0};
  s.playFirst = 1;
  s.playLast = 2;
  return s;
}

// A vertical curve of three control points at normalised x, keyed at frame 0.
FakeCurve VerticalCurve(float x, int frames) {
  // The position is the same at each frame, but only frame 0 is a key, so a key at a later frame
  // must come from the code under test. There must be at least one frame, because list[0] is
  // written.
  FakeCurve c;
  c.enables = {kEnableOn | 0};
  c.filterSize = 1.0;
  c.searchWidth = 4;
  for (float y : {-0.5f, 0.0f, 0.5f}) {
    std::vector<RotoKey> list(frames, RotoKey{0, x, y});
    list[0].isKey = 1;
    c.points.push_back(list);
  }
  return c;
}

TEST(CurveToon, SnapsToTheNearestEdgeAndKeys) {
  FakeCurveScene s = EdgeScene(40);  // the edge lies at pixel 39.5: x = 0.25
  // One unit of x is 32 pixels here, so the curve starts (0.25 - 0.16) * 32 = 2.88 pixels from the
  // edge. The tolerance of 0.02 below is about 0.6 pixel.
  s.curves.push_back(VerticalCurve(0.16f, 4));
  int active = 0;
  CurveToon(&s, 0, 2, &active, 1, 0, 0, nullptr, nullptr);
  for (const std::vector<RotoKey>& list : s.curves[0].points) {
    EXPECT_EQ(list[2].isKey, 1);
    EXPECT_NEAR(list[2].x, 0.25, 0.02);
  }
  // The curve is vertical, so snapping moves its points sideways and the middle one keeps its
  // height.
  EXPECT_FLOAT_EQ(s.curves[0].points[1][2].y, 0.0f);
}

// Without a search distance the point keeps its exact x, hence the equality test, yet the frame
// still becomes a key.
TEST(CurveToon, SearchWidthZeroKeysInPlace) {
  FakeCurveScene s = EdgeScene(40);
  s.curves.push_back(VerticalCurve(0.16f, 4));
  s.curves[0].searchWidth = 0;
  CurveToon(&s, 0, 1, nullptr, 0, 0, 0, nullptr, nullptr);
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(s.curves[0].points[k][1].isKey, 1);
    EXPECT_EQ(s.curves[0].points[k][1].x, 0.16f);
    EXPECT_FLOAT_EQ(s.curves[0].points[k][1].y, -0.5f + 0.5f * k);
  }
}

// Each case must drop out before the picture is read. The last enable word at or before the frame
// decides: with on at 0 and off at 1, the curve is off at frame 2. Key mode 1 takes only keyed
// frames and -1 only unkeyed ones.
TEST(CurveToon, SkipsCurvesTheTrackOrKeyModeExcludes) {
  struct Case {
    const char* name;
    std::vector<uint32_t> enables;
    int keyMode, frame;
  } cases[] = {
      {"no enable words", {}, 0, 2},
      {"first word after the frame", {kEnableOn | 3}, 0, 2},
      {"last word before the frame is off", {kEnableOn | 0, 1}, 0, 2},
      {"only keyed frames, none keyed", {kEnableOn | 0}, 1, 2},
      {"only unkeyed frames, frame keyed", {kEnableOn | 0}, -1, 0},
  };
  for (const Case& c : cases) {
    FakeCurveScene s = EdgeScene(40);
    s.curves.push_back(VerticalCurve(0.16f, 4));
    s.curves[0].enables = c.enables;
    // Frame 0 is a key from the start, so the flags are compared with a copy and not with 0.
    std::vector<std::vector<RotoKey>> before = s.curves[0].points;
    CurveToon(&s, 0, c.frame, nullptr, 1, c.keyMode, 0, nullptr, nullptr);
    EXPECT_EQ(s.frameReads, 0) << c.name;
    for (int k = 0; k < 3; k++)
      for (int f = 0; f < 4; f++) EXPECT_EQ(s.curves[0].points[k][f].isKey, before[k][f].isKey) << c.name;
  }
}

// Both objects belong to shot 0, so only the active object can keep the second curve out. Search
// width 0 lets the first curve be keyed without depending on the edge.
TEST(CurveToon, RangeProgressAndOtherObjects) {
  FakeCurveScene s = EdgeScene(40);
  s.objectShot = {0, 0};
  s.curves.push_back(VerticalCurve(0.16f, 4));
  s.curves.push_back(VerticalCurve(0.16f, 4));
  s.curves[1].parent = 1;
  s.curves[0].searchWidth = 0;
  int active = 0;
  std::atomic<double> progress{0};
  CurveToon(&s, -1, -1, &active, 0, 0, /*rangeFlag=*/1, &progress, nullptr);
  EXPECT_DOUBLE_EQ(progress.load(), 100.0);
  // The play range is frames 1 and 2; the other object's curve is left alone.
  for (int f = 0; f < 4; f++) EXPECT_EQ(s.curves[0].points[0][f].isKey, f <= 2 ? 1 : 0) << f;
  // Starts at frame 1 because VerticalCurve has already keyed frame 0.
  for (int f = 1; f < 4; f++) EXPECT_EQ(s.curves[1].points[0][f].isKey, 0) << f;
}

TEST(CurveToon, NoActiveObjectWithoutRangeDoesNothing) {
  FakeCurveScene s = EdgeScene(40);
  s.curves.push_back(VerticalCurve(0.16f, 4));
  // Frame -1 names no single frame, and with the range flag clear and no active object there is
  // nothing to work on.
  CurveToon(&s, 0, -1, nullptr, 0, 0, 0, nullptr, nullptr);
  EXPECT_EQ(s.frameReads, 0);
}

// The cancel flag is set before the call, so no picture is read, but the frames between the keys
// must still be brought up to date. They held x = 0 before, so 0.2 at frame 2, halfway from 0 to
// 0.4, can only come from that step.
TEST(CurveToon, CancelStillRederives) {
  FakeCurveScene s = EdgeScene(40);
  s.curves.push_back(VerticalCurve(0.0f, 5));
  s.curves[0].points[0][4] = RotoKey{1, 0.4f, -0.5f};
  std::atomic<int> cancel{1};
  CurveToon(&s, 0, -1, nullptr, 0, 0, 1, nullptr, &cancel);
  EXPECT_EQ(s.frameReads, 0);
  // Keys at frames 0 and 4: the frames between are interpolated linearly.
  EXPECT_FLOAT_EQ(s.curves[0].points[0][2].x, 0.2f);
  EXPECT_EQ(s.curves[0].points[0][2].isKey, 0);
}

TEST(CurveServices, KeyedFlagsAndRecalc) {
  FakeCurveScene s = EdgeScene(40);
  s.curves.push_back(VerticalCurve(0.0f, 3));
  EXPECT_EQ(IsCurveKeyed(&s, 0, 1, 0), 1);
  EXPECT_EQ(IsCurveKeyed(&s, 0, 1, 1), 0);
  EXPECT_EQ(IsCurveKeyed(&s, 0, 1, 7), 0);  // past the list
  // Point -1 asks about the curve instead of one control point; all three points are keyed at
  // frame 0 here.
  EXPECT_EQ(IsCurveKeyed(&s, 0, -1, 0), 1);
  for (auto& list : s.curves[0].points) list[0].isKey = 0;
  // The 3 stands in a frame that is not a key, so it must not spread to frame 1.
  s.curves[0].points[2][0].x = 3;
  RecalcCurvePoint(&s, 0, 2);
  EXPECT_EQ(s.curves[0].points[2][1].x, 0.0f);  // nothing keyed: 0
}

}  // namespace
