// Block-pentadiagonal solves against a dense solve of the same matrix.
#include "curves/solve/pentasolve.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>

#include "curves/tests/pentasystem.h"

namespace {

// Starts from zeros because ForEachEntry visits only the five stored block diagonals.
Eigen::MatrixXd Dense(const BlockPenta& q) {
  Eigen::MatrixXd a = Eigen::MatrixXd::Zero(3 * q.Size(), 3 * q.Size());
  ForEachEntry(q, [&](int r, int c, double v) { a(r, c) = v; });
  return a;
}

TEST(PentaSolve, MatchesADenseSolveAtEverySize) {
  // Sizes 1 and 2 have no coupling between points; 3 is the smallest with a block two away.
  for (int n : {1, 2, 3, 4, 7, 64}) {
    SCOPED_TRACE(n);
    BlockPenta q = FlexLikeSystem(n, 17u + n);
    // Taken before Solve, which overwrites rhs with the solution.
    const Eigen::VectorXd want = Dense(q).ldlt().solve(RightSide(q));
    q.Solve();
    for (int r = 0; r < n; ++r) {
      // The tolerance is absolute near zero and relative for large values.
      EXPECT_NEAR(q.rhs[r].x, want(3 * r), 1e-8 * (1 + std::abs(want(3 * r))));
      EXPECT_NEAR(q.rhs[r].y, want(3 * r + 1), 1e-8 * (1 + std::abs(want(3 * r + 1))));
      EXPECT_NEAR(q.rhs[r].z, want(3 * r + 2), 1e-8 * (1 + std::abs(want(3 * r + 2))));
    }
  }
}

TEST(PentaSolve, ASingularPivotGivesItsRowNoStep) {
  // Uncoupled rows; row 1 has no information at all.
  BlockPenta q;
  // Row 1 gets no diagonal block below, so its pivot stays singular.
  q.Resize(3);
  for (int r : {0, 2}) q.d[r] = Mat3{{2, 0, 0, 0, 4, 0, 0, 0, 8}};
  for (int r = 0; r < 3; ++r) q.rhs[r] = Vector{2, 4, 8};
  q.Solve();
  for (int r : {0, 2}) {
    EXPECT_DOUBLE_EQ(q.rhs[r].x, 1);
    EXPECT_DOUBLE_EQ(q.rhs[r].z, 1);
  }
  // The row's right side is not zero, yet its step must be exactly zero.
  EXPECT_EQ(q.rhs[1].x, 0);
  EXPECT_EQ(q.rhs[1].y, 0);
  EXPECT_EQ(q.rhs[1].z, 0);
}

}  // namespace
