/*
 * Tests the inverse of the radial curve r + k2 r^3 + k3 r^4 + k4 r^5. SetRange picks how far the
 * curve can be used, BuildTable samples it there, and Invert returns a factor g such that g * rOut
 * is the undistorted radius. Answers are compared with an independent bisection and by putting
 * them back through Curve, and the edge cases cover radii outside the table, unusable coefficients
 * and copies. The last test checks the polynomial root isolation against a brute-force scan.
 */
#include "scene/lens/quinticinv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct Coefs {
  double k2, k3, k4;
};

// The order matters: SetRange works from the coefficients, and BuildTable needs the range it
// chose.
void Prepare(QuinticInverse* q, Coefs c, double rNeeded, int polish, int fine = 0) {
  q->quadratic = c.k2;
  q->cubic = c.k3;
  q->quartic = c.k4;
  q->polish = polish;
  q->SetRange(rNeeded);
  q->BuildTable(fine);
}

// The smallest positive r with f(r) = rOut on [0, hi], by bisection (f
// increases there).
double BisectRoot(const QuinticInverse& q, double rOut, double hi) {
  // Needs hi no further than the curve's turn and rOut no greater than the curve's value at hi;
  // otherwise the search settles on hi or on another root. Two hundred halvings exhaust double
  // precision.
  double lo = 0;
  for (int i = 0; i < 200; i++) {
    const double m = (lo + hi) / 2;
    (q.Curve(m) < rOut ? lo : hi) = m;
  }
  return (lo + hi) / 2;
}

TEST(QuinticRange, ChosenRangeFollowsTheCurve) {
  // An unbounded curve reports 1e10 for both limit and limitSq, so the second is not the square of
  // the first in that case. Here third is rStar squared.
  const double big = 1e10, third = 10.0 / 3, rStar = 1 / std::sqrt(0.3);
  struct Case {
    Coefs c;
    double rNeeded, tableEnd, limit, limitSq, outEnd, tol;
    int bounded;
  } cases[] = {
      {{0, 0, 0}, 0, 10, big, big, 10, 1e-12, 0},
      {{0, 0, 0}, 2, 2.1, big, big, 2.1, 1e-12, 0},
      {{0.1, 0.2, 0}, 1, 1.05, big, big, 1.05 * (1 + 0.1 * 1.1025 + 0.2 * 1.157625), 1e-12, 0},
      // A pure quadratic turns at 1/sqrt(-3 k2) whatever the need.
      {{-0.1, 0, 0}, 0, rStar, rStar, third, rStar * 2 / 3, 1e-12, 1},
      {{-0.1, 0, 0}, 5, rStar, rStar, third, rStar * 2 / 3, 1e-12, 1},
      // Monotonic: the march stops where radius and image cover 1.575.
      {{-0.2, 0.05, 0}, 1.5, 3.0, 3.0, 9.0, 1.65, 1e-9, 1},
      // Turns before the need is covered.
      {{-0.3, 0.1, -0.02}, 1.3, 1.3595, 1.3595, 1.3595 * 1.3595, 0.8544, 2e-4, 1},
  };
  // A need of 2 asks for 2 * 1.05 = 2.1. For (-0.2, 0.05, 0) and a need of 1.5 the image must
  // reach 1.575: the curve gives only 1.559 at r = 2.9, but 3 - 5.4 + 4.05 = 1.65 at r = 3.
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.c.k2 << ", " << k.c.k3 << ", " << k.c.k4 << " at " << k.rNeeded);
    QuinticInverse q;
    q.quadratic = k.c.k2;
    q.cubic = k.c.k3;
    q.quartic = k.c.k4;
    const double out = q.SetRange(k.rNeeded);
    EXPECT_EQ(out, q.outEnd);
    EXPECT_NEAR(q.tableEnd, k.tableEnd, k.tol);
    EXPECT_NEAR(q.limit, k.limit, k.tol * k.limit);
    // Squaring doubles the relative error, hence twice the tolerance.
    EXPECT_NEAR(q.limitSq, k.limitSq, 2 * k.tol * k.limitSq);
    EXPECT_NEAR(q.outEnd, k.outEnd, k.tol * 10);
    EXPECT_EQ(q.bounded, k.bounded);
    // The monotonic case is left out because its limit of 3 is where the march stopped, not a
    // turn: the slope there is 1 - 5.4 + 5.4 = 1.
    if (k.bounded && k.c.k3 != 0 && k.limit < 3) {
      EXPECT_NEAR(q.Slope(q.limit), 0, 1e-4);  // at the slope's root
    }
  }
}

// The march gives up far short of the need instead of running on. The 50 entries are then spread
// very thinly, yet polishing still brings the answer to 1e-10.
TEST(QuinticRange, AHugeNeedEndsTheMarch) {
  QuinticInverse q;
  Prepare(&q, {-0.2, 0.05, 0}, 1e12, 1);
  EXPECT_GT(q.tableEnd, 3);
  EXPECT_LT(q.tableEnd, 2e5);
  EXPECT_EQ(q.count, 50);
  double g = 0;
  ASSERT_EQ(q.Invert(&g, 1.2), 1);
  EXPECT_NEAR(q.Curve(g * 1.2), 1.2, 1e-10);
}

TEST(QuinticRange, PureQuadraticTableEndsAtItsTurn) {
  QuinticInverse q;
  Prepare(&q, {-0.1, 0, 0}, 0, 0);
  EXPECT_EQ(q.count, 50);
  // At the turn r = rStar the curve has reached only 2/3 of rStar, so the ratio of undistorted to
  // distorted radius is 3/2. Any radius beyond the table, such as 1.3 against an end of 1.2172,
  // gets this factor and a result of 0.
  EXPECT_NEAR(q.farRatio, 1.5, 1e-12);
  double g = 0;
  EXPECT_EQ(q.Invert(&g, 1.3), 0);
  EXPECT_EQ(g, q.farRatio);
}

TEST(QuinticInvert, PolishedAnswersAreTheSmallestRoot) {
  const Coefs lenses[] = {{-0.1, 0, 0}, {-0.3, 0.1, -0.02}, {0.05, 0.02, 0.01}, {-0.2, 0.05, 0}, {-0.1, 0, 0.01}};
  for (int fine = 0; fine < 2; fine++)
    for (const Coefs& c : lenses) {
      QuinticInverse q;
      Prepare(&q, c, 1.3, 1, fine);
      for (int i = 1; i <= 20; i++) {
        // Dividing by 20.5 keeps the last sample at about 97.6% of outEnd, inside the table and
        // away from the turn, where the slope vanishes and the root is poorly conditioned.
        const double rOut = q.outEnd * i / 20.5;
        SCOPED_TRACE(testing::Message() << c.k2 << ", " << c.k3 << ", " << c.k4 << " fine " << fine << " at " << rOut);
        double g = 0;
        ASSERT_EQ(q.Invert(&g, rOut), 1);
        EXPECT_NEAR(g * rOut, BisectRoot(q, rOut, q.tableEnd), 1e-10);
        EXPECT_NEAR(q.Curve(g * rOut), rOut, 1e-10);
      }
    }
}

TEST(QuinticInvert, CopiesOwnTheirTables) {
  QuinticInverse copy;
  {
    QuinticInverse q;
    Prepare(&q, {-0.3, 0.1, -0.02}, 1.3, 1);
    // Assignment and copy construction are separate paths and both must duplicate the table. With
    // a shared pointer, the inversion after the block would read freed memory.
    copy = q;
    QuinticInverse second(q);
    EXPECT_NE(second.outTable, q.outTable);
  }  // the original's tables are gone
  double g = 0;
  ASSERT_EQ(copy.Invert(&g, 0.5), 1);
  EXPECT_NEAR(copy.Curve(g * 0.5), 0.5, 1e-12);
}

TEST(QuinticInvert, UnpolishedAnswersFollowTheSpline) {
  QuinticInverse coarse, fine;
  Prepare(&coarse, {-0.3, 0.1, -0.02}, 1.3, 0, 0);
  Prepare(&fine, {-0.3, 0.1, -0.02}, 1.3, 0, 1);
  EXPECT_EQ(coarse.count, 50);
  EXPECT_EQ(fine.count, 2000);
  // With polishing off, the error is that of the table alone, so going from 50 to 2000 entries
  // tightens the tolerance from 1e-4 to 1e-8. The radii stay below the curve's peak of about
  // 0.854.
  for (double rOut : {0.1, 0.4, 0.7, 0.8}) {
    const double exact = BisectRoot(coarse, rOut, coarse.tableEnd);
    double g = 0;
    ASSERT_EQ(coarse.Invert(&g, rOut), 1);
    EXPECT_NEAR(g * rOut, exact, 1e-4);
    ASSERT_EQ(fine.Invert(&g, rOut), 1);
    EXPECT_NEAR(g * rOut, exact, 1e-8);
  }
}

TEST(QuinticInvert, RadiiOutsideTheTable) {
  QuinticInverse q;
  Prepare(&q, {-0.3, 0.1, -0.02}, 1.3, 1);
  struct Case {
    double rOut, factor;
    int result;
  } cases[] = {{0, 1, 1}, {-0.5, 1, 1}, {0.9, q.farRatio, 0}, {50, q.farRatio, 0}};
  // Zero and negative radii count as valid with a factor of 1, while radii past 0.854 share one
  // fixed factor, about 1.3595 / 0.8544 = 1.59. Starting g at -7 proves that it is written even
  // when the result is 0.
  for (const Case& k : cases) {
    double g = -7;
    EXPECT_EQ(q.Invert(&g, k.rOut), k.result) << k.rOut;
    EXPECT_EQ(g, k.factor) << k.rOut;
  }
  EXPECT_NEAR(q.farRatio, q.limit / q.Curve(q.limit), 1e-9);
}

// A NaN or infinite coefficient, or a table never built, must leave Invert callable: it reports
// failure with the neutral factor 1.
TEST(QuinticInvert, EmptyAndUnusableCurvesAnswerOne) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const Coefs bad[] = {{nan, 0, 0}, {-0.1, nan, 0}, {0, 0, inf}, {-inf, 0, 0}, {0.1, -0.2, nan}};
  for (const Coefs& c : bad) {
    SCOPED_TRACE(testing::Message() << c.k2 << ", " << c.k3 << ", " << c.k4);
    QuinticInverse q;
    Prepare(&q, c, 1.3, 1);
    EXPECT_EQ(q.count, 1);
    EXPECT_EQ(q.limitSq, 0);  // no radius is valid
    double g = 0;
    EXPECT_EQ(q.Invert(&g, 0.5), 0);
    EXPECT_EQ(g, 1);
  }
  QuinticInverse empty;  // never built
  double g = 0;
  EXPECT_EQ(empty.Invert(&g, 0.5), 0);
  EXPECT_EQ(g, 1);
}

TEST(QuinticPoly, SignChangesBoundTheRootsAndIsolationFindsTheFirst) {
  // Slopes of classic curves, c0 = 1, c1 = 0.
  const QuinticPoly polys[] = {
      {{1, 0, -0.9, 0.4, -0.1, 0}},   // (-0.3, 0.1, -0.02)
      {{1, 0, -0.6, 0.2, 0, 0}},      // no root: minimum 0.2 at 2
      {{1, 0, -3.5, 0, 1.5, 0}},      // 1.5 x^4 - 3.5 x^2 + 1: roots at sqrt(1/3) and sqrt(2)
      {{1, 0, -2.0, 0.3, 0.5, 0}},
  };
  for (const QuinticPoly& p : polys) {
    for (double hi : {0.5, 1.0, 2.0, 4.0}) {
      int roots = 0;
      double first = -1;
      const int n = 200000;
      for (int i = 0; i < n; i++) {
        const double a = hi * i / n, b = hi * (i + 1) / n;
        if ((p.Eval(a) > 0) != (p.Eval(b) > 0)) {
          // Keeps the right end of the step that holds the first root, so the root itself lies in
          // [first - hi / n, first]. The interval checks below allow for that width.
          if (roots++ == 0) first = b;
        }
      }
      SCOPED_TRACE(testing::Message() << p.c[2] << ", " << p.c[3] << ", " << p.c[4] << " on (0, " << hi << ")");
      const int m = p.SignChanges(0, hi);
      // The count may exceed the number of roots but never fall short of it, and 0 or 1 is exact.
      // That is why isolation may stop once an interval has a count of at most 1.
      EXPECT_GE(m, roots);
      if (m <= 1) {
        EXPECT_EQ(m, roots);
      }
      double lo2 = 0, hi2 = 0;
      const int found = p.IsolateRoot(&lo2, &hi2, 0, hi);
      EXPECT_EQ(found, roots > 0 ? 1 : 0);
      if (found && roots > 0) {
        EXPECT_LE(lo2, first);
        EXPECT_GE(hi2, first - hi / n);
        EXPECT_LE(p.SignChanges(lo2, hi2), 1);
      }
    }
  }
}

}  // namespace
