#include "core/varmet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

struct Bounds {
  double low;
  double high;
};

// A minimiser of a function of the parameters that records every point it
// is evaluated at.
class FnMin : public VarMet {
public:
  FnMin(std::vector<Bounds> bounds, std::function<double(const double*)> fn)
      : bounds_(std::move(bounds)), fn_(std::move(fn)) {
    Setup(static_cast<int>(bounds_.size()));
  }
  double ParamLow(int i) override { return bounds_[i].low; }
  double ParamHigh(int i) override { return bounds_[i].high; }
  int DerivMode(int i) override { return i < static_cast<int>(modes.size()) ? modes[i] : 1; }
  double Evaluate() override {
    probes.emplace_back(params, params + n);
    return fn_(params);
  }
  int MaxIterations() override { return maxIterations; }
  int Restarts() override { return restarts; }

  std::vector<int> modes;
  int maxIterations = 60;
  int restarts = 3;
  std::vector<std::vector<double>> probes;

private:
  std::vector<Bounds> bounds_;
  std::function<double(const double*)> fn_;
};

double Quadratic(const double* p) {
  return 3 * (p[0] - 0.3) * (p[0] - 0.3) + (p[1] + 0.2) * (p[1] + 0.2) +
         0.5 * (p[0] - 0.3) * (p[1] + 0.2) + 2 * (p[2] - 0.1) * (p[2] - 0.1);
}

TEST(VarMet, SetupNormalisesAndLaysOutTheBlock) {
  FnMin fn({{-1, 3}, {10, 20}}, [](const double*) { return 0.0; });
  EXPECT_EQ(fn.centre[0], 1.0);
  EXPECT_EQ(fn.halfRange[0], 2.0);
  EXPECT_EQ(fn.centre[1], 15.0);
  EXPECT_EQ(fn.halfRange[1], 5.0);
  EXPECT_EQ(fn.params, fn.block);
  EXPECT_EQ(fn.hessian, fn.block + 11 * 2);
  EXPECT_EQ(fn.derivStep, 4e-5);
  EXPECT_EQ(fn.params[0], 0.0);
}

TEST(VarMet, QuadraticConvergesInTheFirstPass) {
  FnMin fn({{-1, 1}, {-1, 1}, {-1, 1}}, Quadratic);
  fn.modes = {2, 2, 2};
  double u[3] = {0.15, -0.05, 0.0};
  EXPECT_EQ(fn.Minimize(u), 1);
  EXPECT_EQ(fn.pass, 0);
  EXPECT_NEAR(fn.params[0], 0.3, /*maxErr=*/1e-4);
  EXPECT_NEAR(fn.params[1], -0.2, /*maxErr=*/1e-4);
  EXPECT_NEAR(fn.params[2], 0.1, /*maxErr=*/1e-4);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(fn.params[i], u[i]);  // centre 0, half-range 1
}

TEST(VarMet, NegativeRestartsEvaluateNothing) {
  FnMin fn({{-1, 1}}, [](const double* p) { return p[0] * p[0]; });
  fn.restarts = -1;
  double u[1] = {0.5};
  EXPECT_EQ(fn.Minimize(u), 0);
  EXPECT_TRUE(fn.probes.empty());
  EXPECT_EQ(u[0], 0.5);
}

TEST(VarMet, FirstTrialMovesAtMostMaxStep) {
  FnMin fn({{-4, 4}, {-4, 4}}, [](const double* p) {
    return (p[0] - 3) * (p[0] - 3) + 10 * (p[1] + 2) * (p[1] + 2);
  });
  fn.maxIterations = 1;
  fn.restarts = 0;
  double u[2] = {0.0, 0.0};
  fn.Minimize(u);
  // Evaluations: the start, one per forward difference, then the trial.
  ASSERT_GE(fn.probes.size(), 4u);
  double largest = 0;
  for (int i = 0; i < 2; ++i) largest = std::fmax(largest, std::fabs(fn.probes[3][i] / 4.0));
  EXPECT_NEAR(largest, 0.01, /*maxErr=*/1e-17);
}

TEST(VarMet, FixedParameterKeepsItsStartValue) {
  FnMin fn({{-1, 1}, {-1, 1}}, [](const double* p) {
    return (p[0] - 0.05) * (p[0] - 0.05) + (p[1] - 0.3) * (p[1] - 0.3);
  });
  fn.modes = {1, 0};
  double u[2] = {0.0, 0.125};
  fn.Minimize(u);
  EXPECT_EQ(u[1], 0.125);
  for (const auto& p : fn.probes) ASSERT_EQ(p[1], 0.125);
  EXPECT_NEAR(u[0], 0.05, /*maxErr=*/1e-4);
}

// On -p², moving to larger p goes downhill while the secant curvature is
// negative: the update (fac < 0 but fac² above the guard) makes the metric
// -0.5 in one dimension.
TEST(VarMet, MetricUpdatedAlsoWhenFacIsNegative) {
  FnMin fn({{-1, 1}}, [](const double* p) { return -p[0] * p[0]; });
  fn.maxIterations = 1;
  fn.restarts = 0;
  double u[1] = {0.1};
  fn.Minimize(u);
  EXPECT_NEAR(u[0], 0.11, /*maxErr=*/1e-15);
  EXPECT_NEAR(fn.hessian[0], -0.5, /*maxErr=*/1e-3);
}

// On -p0 + p0·p1 the first step runs along p0 and the gradient changes only
// in p1: dg is perpendicular to the step, fac² falls below the guard and the
// metric stays the identity.
TEST(VarMet, MetricKeptWhenTheCurvatureGuardFails) {
  FnMin fn({{-1, 1}, {-1, 1}}, [](const double* p) { return -p[0] + p[0] * p[1]; });
  fn.maxIterations = 1;
  fn.restarts = 0;
  double u[2] = {0.0, 0.0};
  fn.Minimize(u);
  EXPECT_NEAR(u[0], 0.01, /*maxErr=*/1e-12);
  EXPECT_EQ(fn.hessian[0], 1.0);
  EXPECT_EQ(fn.hessian[1], 0.0);
  EXPECT_EQ(fn.hessian[2], 0.0);
  EXPECT_EQ(fn.hessian[3], 1.0);
}

// With the metric -0.5 the next direction points uphill (to smaller p); it
// is reversed and the search goes on to larger p.
TEST(VarMet, UphillDirectionIsReversed) {
  FnMin fn({{-1, 1}}, [](const double* p) { return -p[0] * p[0]; });
  fn.maxIterations = 2;
  fn.restarts = 0;
  double u[1] = {0.1};
  fn.Minimize(u);
  // Start and its difference, first trial (accepted), the gradient there
  // (two), the second search's first trial.
  ASSERT_GE(fn.probes.size(), 6u);
  EXPECT_NEAR(fn.probes[2][0], 0.11, /*maxErr=*/1e-15);
  EXPECT_NEAR(fn.probes[5][0], 0.12, /*maxErr=*/1e-15);
}

// At the kink of |p - 0.3| every trial along the estimated descent rises, so
// the line search shrinks the step until it gives up. The point reached is
// the start, and params and fval must describe it, not the last probe.
TEST(VarMet, GivingUpReturnsTheLastAcceptedPoint) {
  FnMin fn({{-1, 1}}, [](const double* p) { return std::fabs(p[0] - 0.3); });
  fn.restarts = 0;
  double u[1] = {0.3};
  EXPECT_EQ(fn.Minimize(u), 1);
  EXPECT_EQ(u[0], 0.3);
  EXPECT_EQ(fn.params[0], 0.3);
  EXPECT_EQ(fn.fval, 0.0);
  EXPECT_NE(fn.probes.back()[0], 0.3);  // the rejected probe was elsewhere
}

TEST(VarMet, PassesRunOutReturnZero) {
  // A steep slope that the 0.01 step limit cannot cross in 2 iterations.
  FnMin fn({{-1, 1}}, [](const double* p) { return (p[0] - 0.9) * (p[0] - 0.9); });
  fn.maxIterations = 2;
  fn.restarts = 1;
  double u[1] = {0.0};
  EXPECT_EQ(fn.Minimize(u), 0);
  EXPECT_EQ(fn.pass, 2);
  EXPECT_NEAR(u[0], 0.04, /*maxErr=*/1e-12);  // four steps of 0.01
  EXPECT_EQ(fn.params[0], u[0]);
}

}  // namespace
