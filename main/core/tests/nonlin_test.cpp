#include "core/nonlin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

struct Bounds {
  double low;
  double high;
};

// A fit whose residuals come from a function of the parameters; it records
// every point it is evaluated at.
class FnFit : public NonLin {
public:
  FnFit(std::vector<Bounds> bounds, int nRes, std::function<void(const double*, double*)> fn)
      : bounds_(std::move(bounds)), fn_(std::move(fn)) {
    Setup(static_cast<int>(bounds_.size()), nRes);
  }
  void Evaluate() override {
    probes.emplace_back(params.data, params.data + nParams);
    fn_(params.data, residuals.data);
  }
  double ParamLow(int i) override { return bounds_[i].low; }
  double ParamHigh(int i) override { return bounds_[i].high; }
  int DerivMode(int i) override { return i < static_cast<int>(modes.size()) ? modes[i] : 2; }
  int MaxIterations() override { return maxIterations; }

  std::vector<int> modes;
  int maxIterations = 60;
  std::vector<std::vector<double>> probes;

private:
  std::vector<Bounds> bounds_;
  std::function<void(const double*, double*)> fn_;
};

double Rms(const std::vector<double>& r) {
  double s = 0;
  for (double v : r) s += v * v;
  return std::sqrt(s / r.size());
}

// y = a·exp(b·x) + c, sampled without noise.
constexpr double kTruth[3] = {1.5, -0.7, 0.25};
void Exponential(const double* p, double* r) {
  for (int k = 0; k < 12; ++k) {
    const double x = 0.25 * k;
    r[k] = p[0] * std::exp(p[1] * x) + p[2] - (kTruth[0] * std::exp(kTruth[1] * x) + kTruth[2]);
  }
}

TEST(NonLin, SetupNormalisesAndZeroesParameters) {
  FnFit fit({{-1, 3}, {10, 20}}, 2, [](const double*, double* r) { r[0] = r[1] = 0; });
  EXPECT_EQ(fit.centre.data[0], 1.0);
  EXPECT_EQ(fit.halfRange.data[0], 2.0);
  EXPECT_EQ(fit.centre.data[1], 15.0);
  EXPECT_EQ(fit.halfRange.data[1], 5.0);
  EXPECT_EQ(fit.params.data[0], 0.0);
  EXPECT_EQ(fit.params.data[1], 0.0);
  EXPECT_EQ(fit.jacobian.m, 2);
  EXPECT_EQ(fit.jacobian.n, 2);
}

TEST(NonLin, FitsSyntheticExponential) {
  FnFit fit({{0, 3}, {-2, 0}, {-1, 1}}, 12, Exponential);
  fit.maxIterations = 200;
  const double start[3] = {1.2, -0.5, 0.1};
  for (int i = 0; i < 3; ++i) fit.params.data[i] = start[i];
  EXPECT_EQ(fit.Solve(), 1);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(fit.params.data[i], kTruth[i], /*maxErr=*/1e-7);
  EXPECT_LT(fit.rms, /*maxErr=*/1e-8);
  EXPECT_LT(fit.iteration, 201);  // stopped by the step test, not the limit
}

TEST(NonLin, FixedParameterKeepsItsStartValueExactly) {
  FnFit fit({{0, 3}, {-2, 0}, {-1, 1}}, 12, Exponential);
  fit.modes = {2, 0, 2};
  fit.params.data[0] = 1.2;
  fit.params.data[1] = -0.5;  // exact in the normalisation: (-0.5 + 1) / 1
  fit.params.data[2] = 0.1;
  fit.Solve();
  EXPECT_EQ(fit.params.data[1], -0.5);
  for (const auto& p : fit.probes) ASSERT_EQ(p[1], -0.5);
}

TEST(NonLin, FirstStepIsLimitedToMaxStep) {
  // A far minimum: the Gauss-Newton step is much longer than 0.08.
  FnFit fit({{-10, 10}, {-10, 10}}, 2, [](const double* p, double* r) {
    r[0] = p[0] - 9;
    r[1] = 2 * (p[1] + 8);
  });
  fit.maxIterations = 1;
  fit.Solve();
  // Evaluations: the start, two per central difference, then the step.
  ASSERT_GE(fit.probes.size(), 6u);
  const std::vector<double>& stepped = fit.probes[5];
  EXPECT_NEAR(std::fabs(stepped[0] / 10.0), 0.08, /*maxErr=*/1e-15);
  EXPECT_LE(std::fabs(stepped[1] / 10.0), 0.08);
}

// Any move beyond a tiny neighbourhood of the start is penalised, so the
// full step and every shortened one fail: the fit stays at the start.
TEST(NonLin, BackOffShortensByPowersOfPoint81ThenStops) {
  const double kReach = 1e-3;
  FnFit fit({{-1, 1}}, 2, [=](const double* p, double* r) {
    r[0] = p[0] - 1;
    r[1] = 100 * std::fmax(0.0, std::fabs(p[0]) - kReach);
  });
  fit.params.data[0] = 0.0;
  fit.Solve();
  EXPECT_EQ(fit.params.data[0], 0.0);
  EXPECT_EQ(fit.iteration, 2);  // one iteration ran
  EXPECT_EQ(fit.rms, Rms({-1.0, 0.0}));
  // Start, two central-difference probes, the full step (0.08), 10 tries.
  ASSERT_EQ(fit.probes.size(), 14u);
  EXPECT_EQ(fit.probes[3][0], 0.08);
  double factor = 1.0;
  for (int t = 0; t < 10; ++t) {
    factor *= 0.81;
    EXPECT_EQ(fit.probes[4 + t][0], factor * 0.08) << "try " << t + 1;
  }
}

TEST(NonLin, AcceptedFullStepIsClampedToTheBounds) {
  FnFit fit({{0, 1}}, 1, [](const double* p, double* r) { r[0] = p[0] - 1.5; });
  fit.maxIterations = 1;
  fit.params.data[0] = 0.99;
  fit.Solve();
  EXPECT_EQ(fit.params.data[0], 1.0);
  // rms is the one at the start of the last iteration, not after its step.
  EXPECT_NEAR(fit.rms, 0.51, /*maxErr=*/1e-15);
}

// At the bound the clamped full step goes nowhere and the shortened tries
// would step outside; they are clamped too, so the fit stays in its bounds.
TEST(NonLin, ShortenedStepsStayInsideTheBounds) {
  FnFit fit({{0, 1}}, 1, [](const double* p, double* r) { r[0] = p[0] - 10; });
  fit.params.data[0] = 0.5;
  fit.Solve();
  for (const std::vector<double>& p : fit.probes) {
    EXPECT_GE(p[0], 0.0 - 2 * 4e-5);  // the derivative probes straddle the point
    EXPECT_LE(p[0], 1.0 + 2 * 4e-5);
  }
  EXPECT_EQ(fit.params.data[0], 1.0);
}

TEST(NonLin, AtTheMinimumStopsInTheFirstIteration) {
  // Linear least squares with a noisy line; start at its exact solution.
  const double xs[5] = {0, 1, 2, 3, 4};
  const double ys[5] = {0.1, 0.9, 2.2, 2.8, 4.1};
  auto line = [&](const double* p, double* r) {
    for (int k = 0; k < 5; ++k) r[k] = p[0] * xs[k] + p[1] - ys[k];
  };
  FnFit fit({{-4, 4}, {-4, 4}}, 5, line);
  fit.params.data[0] = 0.99;  // slope: Σ(x - 2)(y - 2.02) / 10
  fit.params.data[1] = 0.04;  // intercept: 2.02 - 2 · 0.99
  std::vector<double> r(5);
  line(fit.params.data, r.data());
  const double startRms = Rms(r);
  fit.Solve();
  EXPECT_EQ(fit.iteration, 2);
  EXPECT_EQ(fit.rms, startRms);
  EXPECT_NEAR(fit.params.data[0], 0.99, /*maxErr=*/1e-8);
  EXPECT_NEAR(fit.params.data[1], 0.04, /*maxErr=*/1e-8);
}

TEST(NonLin, NoIterationsLeaveParametersAlone) {
  FnFit fit({{0, 3}}, 1, [](const double* p, double* r) { r[0] = p[0] - 2; });
  fit.maxIterations = 0;
  fit.params.data[0] = 0.1;  // not exact through the normalisation
  fit.rms = -5;
  EXPECT_EQ(fit.Solve(), 1);
  EXPECT_EQ(fit.params.data[0], 0.1);
  EXPECT_EQ(fit.rms, -5);
  EXPECT_EQ(fit.iteration, 1);
  EXPECT_TRUE(fit.probes.empty());
}

}  // namespace
