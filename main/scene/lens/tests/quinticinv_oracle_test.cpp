// Polished inversions against the roots of the classic curve found the way
// numpy's roots finds them: the eigenvalues of the companion matrix of
// k4 r^5 + k3 r^4 + k2 r^3 + r - rOut, of which the inverse is the smallest
// positive real one.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <vector>

#include "scene/lens/quinticinv.h"

namespace {

// Coefficients from the highest power down; the leading one is non-zero.
double SmallestPositiveRoot(std::vector<double> c) {
  const int n = static_cast<int>(c.size()) - 1;
  Eigen::MatrixXd companion = Eigen::MatrixXd::Zero(n, n);
  for (int j = 0; j < n; j++) companion(0, j) = -c[j + 1] / c[0];
  for (int i = 1; i < n; i++) companion(i, i - 1) = 1;
  const Eigen::VectorXcd roots = Eigen::EigenSolver<Eigen::MatrixXd>(companion).eigenvalues();
  double best = INFINITY;
  for (int i = 0; i < n; i++)
    if (std::fabs(roots[i].imag()) < 1e-9 && roots[i].real() > 0) best = std::fmin(best, roots[i].real());
  return best;
}

TEST(QuinticInvertOracle, PolishedAnswersAreTheCompanionMatrixRoot) {
  const struct {
    double k2, k3, k4;
  } lenses[] = {{-0.1, 0, 0}, {0.08, 0, 0}, {-0.3, 0.1, -0.02}, {0.05, 0.02, 0.01}, {-0.2, 0.05, 0}, {-0.1, 0, 0.01}};
  for (const auto& c : lenses) {
    QuinticInverse q;
    q.quadratic = c.k2;
    q.cubic = c.k3;
    q.quartic = c.k4;
    q.polish = 1;
    q.SetRange(1.4);
    q.BuildTable(0);
    for (int i = 1; i <= 15; i++) {
      const double rOut = q.outEnd * i / 15.5;
      std::vector<double> poly = {c.k4, c.k3, c.k2, 0, 1, -rOut};
      while (poly.front() == 0) poly.erase(poly.begin());
      SCOPED_TRACE(testing::Message() << c.k2 << ", " << c.k3 << ", " << c.k4 << " at " << rOut);
      double g = 0;
      ASSERT_EQ(q.Invert(&g, rOut), 1);
      EXPECT_NEAR(g * rOut, SmallestPositiveRoot(poly), 1e-10);
    }
  }
}

}  // namespace
