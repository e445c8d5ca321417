// The advanced lens models through the engine: every model's two directions
// invert each other, the derivatives agree with central differences, the
// anamorphic factor is the polar series it stands for, and degenerate
// settings give clear answers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scene/lens/lenseng.h"
#include "scene/shotaxs.h"

namespace {

constexpr double kAspect = 1.5, kSqueeze = 1.2, kFocal = 1.3;

LensParams Neutral(int model) {
  LensParams p;
  p.type = model;
  p.squeeze = kSqueeze;
  for (int i = 0; i < 23; i++) p.params[i] = AdvLensParamDefault(model, i);
  return p;
}

// Moderate lenses of every model, each with its centre off the middle.
LensParams Moderate(int model) {
  LensParams p = Neutral(model);
  double* k = p.params;
  switch (model) {
    case 2:
    case 6: {
      const double v[8] = {0.05, 0.01, -0.02, 0.003, 0.002, -0.001, 0.03, -0.02};
      for (int i = 0; i < 8; i++) k[i] = v[i];
      break;
    }
    case 3:
    case 7: {
      const double v[18] = {0.04, 0.01, 0.003, -0.002, 0.001, 0.0005, 0.0002, -0.0001, 0.0001,
                            0.03, -0.012, 0.004, 0.001, -0.001, 0.0004, -0.0002, 0.0001, -0.0001};
      for (int i = 0; i < 18; i++) k[i] = v[i];
      k[18] = 0.02, k[19] = -0.03, k[20] = 1.05, k[21] = 0.96, k[22] = 0.04;
      break;
    }
    case 5:
    case 8: {
      const double v[9] = {-0.04, 0.015, 0.004, -0.001, 0.0008, 0.0003, -0.0002, 0.0001, -0.00005};
      for (int i = 0; i < 9; i++) k[i] = v[i];
      k[9] = -0.01, k[10] = 0.02, k[11] = 0.97, k[12] = 1.03, k[13] = -0.05;
      break;
    }
    case 4: {
      const double v[7] = {-0.06, 0.012, 0.004, 0.85, 1.08, 0.015, -0.025};
      for (int i = 0; i < 7; i++) k[i] = v[i];
      break;
    }
    default: {
      const double v[8] = {0.02, -0.003, 0.0004, -0.00002, 1.1, 0.9, 0.01, -0.02};
      for (int i = 0; i < 8; i++) k[i] = v[i];
      break;
    }
  }
  return p;
}

SolverLensEng Engine(const LensParams& p) {
  SolverLensEng e;
  SolverLensEng::Init(&e, p, kAspect);
  return e;
}

std::vector<std::pair<double, double>> Grid() {
  std::vector<std::pair<double, double>> g;
  for (double x = -1; x <= 1.001; x += 0.25)
    for (double y = -1; y <= 1.001; y += 0.25) g.push_back({x, y});
  return g;
}

TEST(AdvancedLens, UndistortInvertsDistortForEveryModel) {
  for (int model = 2; model <= 12; model++) {
    const SolverLensEng e = Engine(Moderate(model));
    ASSERT_EQ(e.identity, 0) << model;
    for (auto [x, y] : Grid()) {
      SCOPED_TRACE(testing::Message() << "model " << model << " at " << x << ", " << y);
      double image[2], back[2];
      int valid = -1;
      e.Distort(&valid, x, y, kFocal, image);
      EXPECT_EQ(valid, 1);
      e.Undistort(&valid, image[0], image[1], kFocal, back);
      EXPECT_EQ(valid, 1);
      EXPECT_NEAR(back[0], x, 1e-9);
      EXPECT_NEAR(back[1], y, 1e-9);
    }
  }
}

TEST(AdvancedLens, CentresMapToTheAxis) {
  for (int model = 2; model <= 12; model++) {
    SCOPED_TRACE(model);
    const LensParams p = Moderate(model);
    const SolverLensEng e = Engine(p);
    const int c = AdvLensCenterParam(model);
    double out[2];
    e.Distort(nullptr, 0, 0, kFocal, out);
    EXPECT_NEAR(out[0], p.params[c], 1e-12);
    EXPECT_NEAR(out[1], p.params[c + 1], 1e-12);
    e.Undistort(nullptr, p.params[c], p.params[c + 1], kFocal, out);
    EXPECT_NEAR(out[0], 0, 1e-12);
    EXPECT_NEAR(out[1], 0, 1e-12);
  }
}

// The anamorphic factor A(X, Y) is 1 + Σ Kkl·r^k·cos(lφ): with no rotation,
// squeeze or axis scales, model 5 distorts each half-diagonal offset by it.
TEST(AdvancedLens, AnamorphicFactorIsThePolarSeries) {
  const int order[9][2] = {{2, 0}, {2, 2}, {4, 0}, {4, 2}, {4, 4}, {6, 0}, {6, 2}, {6, 4}, {6, 6}};
  for (int term = 0; term < 9; term++) {
    LensParams p = Neutral(5);
    p.squeeze = 1;
    p.params[term] = 0.07;
    const SolverLensEng e = Engine(p);
    for (auto [x, y] : Grid()) {
      const double X = x * kAspect / std::sqrt(kAspect * kAspect + 1), Y = -y / std::sqrt(kAspect * kAspect + 1);
      const double r = std::hypot(X, Y), phi = std::atan2(Y, X);
      const double a = 1 + 0.07 * std::pow(r, order[term][0]) * std::cos(order[term][1] * phi);
      double out[2];
      e.Distort(nullptr, x, y, kFocal, out);
      SCOPED_TRACE(testing::Message() << "term " << term << " at " << x << ", " << y);
      EXPECT_NEAR(out[0], x * a, 1e-12);
      EXPECT_NEAR(out[1], y * a, 1e-12);
    }
  }
}

// The fourth-order decentering terms, which OpenCV lacks, in polar form:
// x gains r^4·(U4·(2 + cos 2φ) + V4·sin 2φ), y gains r^4·(V4·(2 - cos 2φ) +
// U4·sin 2φ), in half-diagonal units with y up.
TEST(AdvancedLens, FourthOrderDecenteringIsItsPolarForm) {
  const double d = std::sqrt(kAspect * kAspect + 1);
  const double terms[][2] = {{0.02, 0}, {0, -0.03}, {0.015, 0.01}};
  for (const auto& t : terms) {
    LensParams p = Neutral(2);
    p.params[4] = t[0];
    p.params[5] = t[1];
    const SolverLensEng e = Engine(p);
    for (auto [x, y] : Grid()) {
      const double X = x * kAspect / d, Y = -y / d, r = std::hypot(X, Y), phi = std::atan2(Y, X);
      const double r4 = r * r * r * r;
      const double dx = r4 * (t[0] * (2 + std::cos(2 * phi)) + t[1] * std::sin(2 * phi));
      const double dy = r4 * (t[1] * (2 - std::cos(2 * phi)) + t[0] * std::sin(2 * phi));
      double out[2];
      e.Distort(nullptr, x, y, kFocal, out);
      SCOPED_TRACE(testing::Message() << t[0] << ", " << t[1] << " at " << x << ", " << y);
      EXPECT_NEAR(out[0], (X + dx) * d / kAspect, 1e-12);
      EXPECT_NEAR(out[1], -(Y + dy) * d, 1e-12);
    }
  }
}

double Tolerance(double v) { return 1e-6 * std::fmax(1, std::fabs(v)); }

// The point of DistortDerivs is distort's; J and P agree with central
// differences of distort in the point and in each parameter.
TEST(AdvancedLens, DerivativesMatchCentralDifferences) {
  const double h = 1e-6;
  const double points[][2] = {{0.3, -0.4}, {-0.7, 0.6}, {0.9, 0.8}, {0.05, 0.02}};
  for (int model = 2; model <= 12; model++) {
    const LensParams p = Moderate(model);
    const SolverLensEng e = Engine(p);
    const int n = AdvLensParamCount(model);
    for (const auto& pt : points) {
      SCOPED_TRACE(testing::Message() << "model " << model << " at " << pt[0] << ", " << pt[1]);
      double point[2], jac[4], par[2 * 23], plain[2];
      e.DistortDerivs(point, LensMatrix{jac, 2}, LensMatrix{par, 23}, pt[0], pt[1], kFocal);
      e.Distort(nullptr, pt[0], pt[1], kFocal, plain);
      EXPECT_NEAR(point[0], plain[0], 1e-12);
      EXPECT_NEAR(point[1], plain[1], 1e-12);
      for (int axis = 0; axis < 2; axis++) {
        double lo[2], hi[2];
        e.Distort(nullptr, pt[0] - (axis == 0) * h, pt[1] - (axis == 1) * h, kFocal, lo);
        e.Distort(nullptr, pt[0] + (axis == 0) * h, pt[1] + (axis == 1) * h, kFocal, hi);
        for (int row = 0; row < 2; row++) {
          const double fd = (hi[row] - lo[row]) / (2 * h);
          EXPECT_NEAR(jac[2 * row + axis], fd, Tolerance(fd)) << "J " << row << axis;
        }
      }
      for (int i = 0; i < n; i++) {
        LensParams a = p, b = p;
        a.params[i] -= h;
        b.params[i] += h;
        double lo[2], hi[2];
        Engine(a).Distort(nullptr, pt[0], pt[1], kFocal, lo);
        Engine(b).Distort(nullptr, pt[0], pt[1], kFocal, hi);
        for (int row = 0; row < 2; row++) {
          const double fd = (hi[row] - lo[row]) / (2 * h);
          EXPECT_NEAR(par[23 * row + i], fd, Tolerance(fd)) << AdvLensParamName(model, i) << " row " << row;
        }
      }
    }
  }
}

// A zero squeeze, HSCL, VSCL or VScale would divide by zero: the point comes
// back unchanged and invalid in both directions, and the derivatives are
// those of the unchanged point.
TEST(AdvancedLens, ZeroScalesLeaveThePointInvalid) {
  struct Case {
    int model, param;  // param -1: the squeeze
  } cases[] = {{3, -1}, {3, 20}, {3, 21}, {5, 11}, {5, 12}, {7, -1}, {7, 21}, {8, -1}, {8, 11}, {4, 4}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "model " << k.model << " param " << k.param);
    LensParams p = Moderate(k.model);
    (k.param < 0 ? p.squeeze : p.params[k.param]) = 0;
    const SolverLensEng e = Engine(p);
    for (LensConvertSlot slot : {e.distort, e.undistort}) {
      double out[2];
      int valid = -1;
      (e.*slot)(&valid, 0.4, -0.3, kFocal, out);
      EXPECT_EQ(out[0], 0.4);
      EXPECT_EQ(out[1], -0.3);
      EXPECT_EQ(valid, 0);
    }
    double point[2], jac[4], par[2 * 23];
    e.DistortDerivs(point, LensMatrix{jac, 2}, LensMatrix{par, 23}, 0.4, -0.3, kFocal);
    EXPECT_EQ(point[0], 0.4);
    EXPECT_EQ(point[1], -0.3);
    EXPECT_EQ(jac[0], 1);
    EXPECT_EQ(jac[1], 0);
    for (int i = 0; i < AdvLensParamCount(k.model); i++) EXPECT_EQ(par[i], 0);
  }
}

TEST(AdvancedLens, FisheyeEdgeCases) {
  // Equidistant without terms: the nominal angle is the radius, so a radius
  // of pi/2 half-diagonals is the horizon.
  LensParams flat = Neutral(10);
  const SolverLensEng e = Engine(flat);
  EXPECT_EQ(e.identity, 0);
  EXPECT_EQ(e.simple, 1);
  const double d = std::sqrt(kAspect * kAspect + 1);
  struct Case {
    double rho;
    int valid;
  } cases[] = {{0.5, 1}, {1.5, 1}, {1.5708, 0}, {1.8, 0}};
  for (const Case& k : cases) {
    double out[2];
    int valid = -1;
    e.Undistort(&valid, k.rho * d / kAspect, 0, kFocal, out);
    EXPECT_EQ(valid, k.valid) << k.rho;
  }
  // Beyond the image circle of the equisolid and orthographic projections
  // the answer is finite and invalid.
  for (int model : {11, 12}) {
    double out[2];
    int valid = -1;
    Engine(Neutral(model)).Undistort(&valid, 2.5 * d / kAspect, 0.5, kFocal, out);
    EXPECT_EQ(valid, 0) << model;
    EXPECT_TRUE(std::isfinite(out[0]) && std::isfinite(out[1])) << model;
  }
  // Degenerate projections put every point at the lens centre.
  LensParams noAngle = Moderate(9);
  noAngle.params[5] = 0;
  LensParams noScale = Moderate(11);
  noScale.params[4] = 0;
  for (const LensParams& p : {noAngle, noScale}) {
    double out[2];
    Engine(p).Distort(nullptr, 0.4, 0.3, kFocal, out);
    EXPECT_EQ(out[0], p.params[6]);
    EXPECT_EQ(out[1], p.params[7]);
  }
}

TEST(AdvancedLens, SquashWithNegativeEccentricityStillMaps) {
  LensParams p = Moderate(4);
  p.params[3] = -0.5;
  const SolverLensEng e = Engine(p);
  // s = X^2 - 0.5 Y^2 <= 0 on the vertical axis: no cubic term there.
  double out[2];
  e.Distort(nullptr, 0, 0.6, kFocal, out);
  const double d = std::sqrt(kAspect * kAspect + 1), Y = -0.6 / d / p.params[4];
  const double s = -0.5 * Y * Y, g = 1 + p.params[0] * s + p.params[2] * s * s;
  EXPECT_NEAR(out[0], p.params[5], 1e-15);
  EXPECT_NEAR(out[1], -d * g * Y + p.params[6], 1e-15);
  EXPECT_TRUE(std::isfinite(out[1]));
}

TEST(AdvancedLens, ClassicDerivativesAreLeftToTheSolver) {
  LensParams p;
  p.quadratic = 0.1;
  const SolverLensEng e = Engine(p);
  double point[2] = {7, 7}, jac[4] = {7, 7, 7, 7}, par[2] = {7, 7};
  e.DistortDerivs(point, LensMatrix{jac, 2}, LensMatrix{par, 1}, 0.3, 0.2, kFocal);
  EXPECT_EQ(point[0], 7);
  EXPECT_EQ(jac[0], 7);
}

}  // namespace
