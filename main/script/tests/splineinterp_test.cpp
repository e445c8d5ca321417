/*
 * Checks the script spline interpolator in two ways: through script text, whose result is read
 * back from the global `r`, and by direct calls on SplineInterpolatorThing. Small cases compare
 * with values from tables, and random knots compare with a dense natural spline solver written
 * here. Scripts evaluate straight after their Add calls, while the direct tests call SetUp between
 * the last Add and the first evaluation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "script/splineinterp.h"
#include "script/tests/scriptrun.h"

namespace {

// The number in the global `r` after the script; NaN when it holds none.
double Result(ScriptRun& run) {
  // NaN fails every EXPECT_NEAR, so a script that leaves no number cannot pass for a case that
  // expects 0.
  TmsRef* r = run.interp.GetGlobal("r")->Evaluate();
  return r && r->Kind() == kTmsNumber ? r->ToDouble() : NAN;
}

// Value at t of the natural cubic spline through (x, y), solved here from
// the full linear system of its second derivatives, independent of the
// tridiagonal sweep under test.
double NaturalSpline(const std::vector<double>& x, const std::vector<double>& y, double t) {
  // At least two knots are needed, as the end rows and the final interval read x[i + 1].
  const size_t n = x.size();
  std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0));
  // The first and last rows state that the end second derivatives are 0, the natural end
  // condition; their right sides keep the 0 they were filled with.
  a[0][0] = a[n - 1][n - 1] = 1;
  for (size_t i = 1; i + 1 < n; ++i) {
    const double h0 = x[i] - x[i - 1], h1 = x[i + 1] - x[i];
    // An inner row makes the slopes of the two cubics that meet at knot i equal. For (0, 0), (1,
    // 1), (2, 8) the row is 1/6, 2/3, 1/6 with right side 7 - 1 = 6, so the middle second
    // derivative is 9.
    a[i][i - 1] = h0 / 6;
    a[i][i] = (h0 + h1) / 3;
    a[i][i + 1] = h1 / 6;
    a[i][n] = (y[i + 1] - y[i]) / h1 - (y[i] - y[i - 1]) / h0;
  }
  for (size_t c = 0; c < n; ++c) {
    // The largest remaining entry becomes the pivot, to limit rounding error. Each column is then
    // cleared above and below it, so the matrix ends diagonal and needs no back substitution.
    size_t p = c;
    for (size_t r = c + 1; r < n; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
    std::swap(a[c], a[p]);
    for (size_t r = 0; r < n; ++r) {
      if (r == c) continue;
      const double k = a[r][c] / a[c][c];
      // Starting at column c is enough, since the pivot row is already zero to the left of it.
      for (size_t j = c; j <= n; ++j) a[r][j] -= k * a[c][j];
    }
  }
  std::vector<double> m(n);
  for (size_t i = 0; i < n; ++i) m[i] = a[i][n] / a[i][i];
  // A t on an inner knot takes the interval to its left; a t past either end would extend the end
  // cubic.
  size_t i = 0;
  while (i + 2 < n && t > x[i + 1]) ++i;
  const double h = x[i + 1] - x[i], u = (x[i + 1] - t) / h, v = (t - x[i]) / h;
  // With the knots above and t = 0.5, u = v = 0.5, so the chord gives 0.5 and the curvature term
  // (0.125 - 0.5) * 9 / 6 = -0.5625, together -0.0625.
  return u * y[i] + v * y[i + 1] + ((u * u * u - u) * m[i] + (v * v * v - v) * m[i + 1]) * h * h / 6;
}

TEST(SplineInterpolatorTest, InterpolatesAndInverts) {
  const struct {
    const char* points;  // Add calls on s
    const char* expr;
    double expected, tolerance;
  } cases[] = {
      {"", "s.Interpolate(5)", 0, 0},
      {"", "s.Invert(5)", 0, 0},
      {"s.Add(2, 7)", "s.Interpolate(-4)", 7, 0},
      {"s.Add(2, 7)", "s.Interpolate(40)", 7, 0},
      {"s.Add(2, 7)", "s.Invert(-1)", 2, 0},
      {"s.Add(2, 7)", "s.Invert(9)", 2, 0},
      {"s.Add(0, 0) s.Add(1, 10)", "s.Interpolate(0.25)", 2.5, 1e-15},
      {"s.Add(0, 0) s.Add(1, 10)", "s.Invert(2.5)", 0.25, 1e-10},
      {"s.Add(0, 0) s.Add(1, 10)", "s.Interpolate(-3)", 0, 0},
      {"s.Add(0, 0) s.Add(1, 10)", "s.Interpolate(9)", 10, 0},
      {"s.Add(0, 0) s.Add(1, 1) s.Add(2, 8)", "s.Invert(1)", 1, 0},
      {"s.Add(0, 0) s.Add(1, 1) s.Add(2, 8)", "s.Invert(20)", 2, 0},
      {"s.Add(0, 0) s.Add(1, 1) s.Add(2, 8)", "s.Invert(-1)", 0, 0},
      {"s.Add(0, 5) s.Add(1, 3) s.Add(2, 0)", "s.Invert(6)", 0, 0},
      {"s.Add(0, 5) s.Add(1, 3) s.Add(2, 0)", "s.Invert(-2)", 2, 0},
      {"s.Add(0, 5) s.Add(1, 3) s.Add(2, 0)", "s.Invert(3)", 1, 0},
      // A point added after an evaluation is used by the next one.
      {"s.Add(0, 0) s.Add(1, 10) s.Interpolate(0.5) s.Add(2, 0)", "s.Interpolate(2)", 0, 0},
      // Arguments are read as numbers whatever their kind.
      {"s.Add(\"0\", 0) s.Add(1, \"10\")", "s.Interpolate(\"0.5\")", 5, 1e-15},
      {"s.Add(0, 0) s.Add(1, 1) s.Add(2, 8)", "#s", 3, 0},
  };
  for (const auto& c : cases) {
    ScriptRun run;
    const std::string script = std::string("s = SplineInterpolator() ") + c.points + " r = " + c.expr;
    run.Output(script);
    // The streamed boxes[0] is evaluated just when the check fails, so an empty list is not
    // indexed.
    EXPECT_TRUE(run.reports.boxes.empty()) << script << ": " << run.reports.boxes[0];
    EXPECT_NEAR(Result(run), c.expected, c.tolerance) << script;
  }
}

// Falling values take the inverse search the other way round: 4 lies between the first two values,
// 5 and 3, so the x must lie between 0 and 1.
TEST(SplineInterpolatorTest, DescendingInverseLiesInItsInterval) {
  ScriptRun run;
  run.Output("s = SplineInterpolator() s.Add(0, 5) s.Add(1, 3) s.Add(2, 0) r = s.Invert(4) v = s.Interpolate(r)");
  const double r = Result(run);
  EXPECT_GT(r, 0);
  EXPECT_LT(r, 1);
  EXPECT_NEAR(run.interp.GetGlobal("v")->Evaluate()->ToDouble(), 4, 1e-9);
}

// Random knots against the dense reference, and each value inverted back.
TEST(SplineInterpolatorTest, MatchesNaturalSplineOnRandomPoints) {
  // The fixed seed repeats the same knots on each run with the same standard library.
  std::mt19937 rng(148);
  std::uniform_real_distribution<double> step(0.1, 2), rise(0.05, 3);
  for (int trial = 0; trial < 20; ++trial) {
    // Gives 3 to 11 knots.
    const int n = 3 + trial % 9;
    std::vector<double> x(n), y(n);
    SplineInterpolatorThing s(nullptr, 0);
    for (int i = 0; i < n; ++i) {
      // Steps of at least 0.1 and rises of at least 0.05 keep both x and y increasing, so each
      // knot value belongs to one knot.
      x[i] = (i ? x[i - 1] : -1) + step(rng);
      y[i] = (i ? y[i - 1] : 0) + rise(rng);
      s.Add(x[i], y[i]);
    }
    ASSERT_TRUE(s.SetUp());
    for (int k = 0; k <= 40; ++k) {
      const double t = x[0] + (x[n - 1] - x[0]) * k / 40;
      EXPECT_NEAR(s.Interpolate(t), NaturalSpline(x, y, t), 1e-12) << "trial " << trial << " t " << t;
    }
    // Equality is exact here: a value that is a knot's own must give that knot's x, not a root
    // found to a tolerance.
    for (int i = 0; i < n; ++i) EXPECT_EQ(s.Invert(y[i]), x[i]) << "trial " << trial << " knot " << i;
  }
}

TEST(SplineInterpolatorTest, ErrorsLeaveNothing) {
  const struct {
    const char* script;
    const char* report;
  } cases[] = {
      {"s.Add(1, 2) r = s[0]", "point index out of range"},
      {"s.Add(1, 2) r = s[2]", "point index out of range"},
      {"r = s.Add(1)", "Call, but not a function, or no member functions"},
      {"r = s.Interpolate()", "Call, but not a function, or no member functions"},
      {"r = s.Invert(1, 2)", "Call, but not a function, or no member functions"},
      {"r = s.Scale(2)", "Call, but not a function, or no member functions"},
      // Falling or repeated knots would divide by their widths.
      {"s.Add(1, 0) s.Add(0, 1) r = s.Interpolate(0.5)", "SplineInterpolator points must be added in increasing order of x"},
      {"s.Add(1, 0) s.Add(1, 1) s.Add(2, 3) r = s.Invert(0.5)",
       "SplineInterpolator points must be added in increasing order of x"},
  };
  for (const auto& c : cases) {
    ScriptRun run;
    const std::string script = std::string("s = SplineInterpolator() ") + c.script;
    run.Output(script);
    // The count is asserted first because the next check reads boxes[0].
    ASSERT_EQ(run.reports.boxes.size(), 1u) << script;
    EXPECT_NE(run.reports.boxes[0].find(c.report), std::string::npos) << script << ": " << run.reports.boxes[0];
    EXPECT_TRUE(std::isnan(Result(run))) << script;
  }
}

TEST(SplineInterpolatorTest, PointsAndClones) {
  ScriptRun run;
  // Interpolate runs before the clone is made, so the original has already been evaluated when it
  // is copied.
  run.Output("s = SplineInterpolator() s.Add(1, 2) s.Add(3, 4) p = s[2] r = s.Interpolate(2)");
  EXPECT_TRUE(run.reports.boxes.empty()) << run.reports.boxes[0];
  TmsRef* p = run.interp.GetGlobal("p")->Evaluate();
  ASSERT_TRUE(p && p->Kind() == kTmsPoint);
  double uv[2];
  p->GetComponents(uv);
  EXPECT_EQ(uv[0], 3);
  EXPECT_EQ(uv[1], 4);
  auto* s = static_cast<SplineInterpolatorThing*>(run.interp.GetGlobal("s")->Evaluate());
  TmsHold copy(s->Clone());
  auto* c = static_cast<SplineInterpolatorThing*>(copy.get());
  EXPECT_EQ(c->ObjectCount(), 2);
  // The clone takes the points but not the prepared state, so it needs its own SetUp before direct
  // evaluation.
  EXPECT_EQ(c->setUp, 0);
  c->Add(5, 0);
  EXPECT_EQ(c->ObjectCount(), 3);
  // The original still has two points, so the two do not share their point list.
  EXPECT_EQ(s->ObjectCount(), 2);
  ASSERT_TRUE(c->SetUp());
  EXPECT_EQ(c->Interpolate(5), 0);
}

}  // namespace
