#include "core/svd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>
#include <vector>

#include "core/tests/linalg_synthetic.h"

namespace {

struct Decomposition {
  RowMat u;
  RowMat v;
  Eigen::VectorXd w;
  int result;
};

Decomposition Decompose(const RowMat& a) {
  const int m = static_cast<int>(a.rows());
  const int n = static_cast<int>(a.cols());
  Decomposition d{a, RowMat(n, n), Eigen::VectorXd(n), 0};
  d.result = SingularValueDecompose(d.u.data(), d.v.data(), m, n, d.w.data(), nullptr);
  return d;
}

// Largest element of |A - U diag(w) Vᵀ| relative to the largest of |A|.
double ReconstructionError(const RowMat& a, const Decomposition& d) {
  const double scale = std::max(a.cwiseAbs().maxCoeff(), 1e-300);
  return (a - d.u * d.w.asDiagonal() * d.v.transpose()).cwiseAbs().maxCoeff() / scale;
}

double OrthogonalityError(const RowMat& q) {
  return (q.transpose() * q - RowMat::Identity(q.cols(), q.cols())).cwiseAbs().maxCoeff();
}

Eigen::VectorXd OracleValues(const RowMat& a) {
  return Eigen::JacobiSVD<RowMat>(a).singularValues();
}

TEST(SingularValueDecompose, OneByOneNegativeGoesIntoU) {
  Decomposition d = Decompose(RowMat::Constant(1, 1, -3.0));
  EXPECT_EQ(d.result, -1);
  EXPECT_EQ(d.w(0), 3.0);
  EXPECT_EQ(d.u(0, 0), -1.0);
  EXPECT_EQ(d.v(0, 0), 1.0);
}

TEST(SingularValueDecompose, DiagonalKeepsOrderAndNegatesBothFactors) {
  RowMat a = RowMat::Zero(3, 3);
  a(0, 0) = 3;
  a(1, 1) = 1;
  a(2, 2) = 2;
  Decomposition d = Decompose(a);
  EXPECT_EQ(d.result, -1);
  EXPECT_EQ(d.w(0), 3.0);
  EXPECT_EQ(d.w(1), 1.0);
  EXPECT_EQ(d.w(2), 2.0);
  EXPECT_TRUE(d.u == -RowMat::Identity(3, 3));
  EXPECT_TRUE(d.v == -RowMat::Identity(3, 3));
}

TEST(SingularValueDecompose, ZeroMatrixGivesIdentities) {
  Decomposition d = Decompose(RowMat::Zero(4, 3));
  EXPECT_EQ(d.result, -1);
  EXPECT_TRUE(d.w.isZero(0.0));
  EXPECT_TRUE(d.u == RowMat::Identity(4, 3));
  EXPECT_TRUE(d.v == RowMat::Identity(3, 3));
}

struct Shape {
  int m;
  int n;
};

// The fixed sizes the program calls directly, and general ones.
const Shape kShapes[] = {{1, 1}, {2, 1}, {2, 2}, {3, 3}, {4, 3},  {9, 9},   {12, 12},
                         {30, 3}, {40, 9}, {50, 12}, {7, 5}, {60, 60}, {120, 80}};

TEST(SingularValueDecompose, RandomMatricesMatchOracle) {
  SynthRandom rng(1);
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(testing::Message() << s.m << "x" << s.n);
    RowMat a = rng.Matrix(s.m, s.n);
    Decomposition d = Decompose(a);
    ASSERT_EQ(d.result, -1);
    EXPECT_LT(ReconstructionError(a, d), /*maxErr=*/1e-14 * s.n);
    EXPECT_LT(OrthogonalityError(d.u), /*maxErr=*/1e-14 * s.n);
    EXPECT_LT(OrthogonalityError(d.v), /*maxErr=*/1e-14 * s.n);
    EXPECT_GE(d.w.minCoeff(), 0.0);
    Eigen::VectorXd oracle = OracleValues(a);
    EXPECT_LT((Sorted(d.w.data(), s.n) - oracle).cwiseAbs().maxCoeff(),
              /*maxErr=*/1e-14 * s.n * oracle(0));
  }
}

TEST(SingularValueDecompose, RankDeficientHasZeroValues) {
  SynthRandom rng(2);
  const struct {
    int m, n, rank;
  } kCases[] = {{6, 4, 2}, {20, 9, 5}, {50, 12, 1}, {30, 30, 29}, {12, 12, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.m << "x" << c.n << " rank " << c.rank);
    RowMat a = c.rank ? RowMat(rng.Matrix(c.m, c.rank) * rng.Matrix(c.rank, c.n)) : RowMat::Zero(c.m, c.n);
    Decomposition d = Decompose(a);
    ASSERT_EQ(d.result, -1);
    Eigen::VectorXd sv = Sorted(d.w.data(), c.n);
    const double largest = std::max(sv(0), 1.0);
    for (int i = c.rank; i < c.n; ++i) EXPECT_LT(sv(i), /*maxErr=*/1e-14 * c.n * largest);
    if (c.rank) {
      EXPECT_GT(sv(c.rank - 1), 1e-3 * largest);
    }
    EXPECT_LT(ReconstructionError(a, d), /*maxErr=*/1e-14 * c.n);
    EXPECT_LT(OrthogonalityError(d.v), /*maxErr=*/1e-14 * c.n);
  }
}

TEST(SingularValueDecompose, IllConditionedKeepsSmallValuesToAbsoluteAccuracy) {
  SynthRandom rng(3);
  for (int n : {4, 9, 16}) {
    SCOPED_TRACE(n);
    std::vector<double> sv(n);
    for (int i = 0; i < n; ++i) sv[i] = std::pow(10.0, -15.0 * i / (n - 1));  // cond 1e15
    RowMat a = rng.WithSingularValues(2 * n, sv);
    Decomposition d = Decompose(a);
    ASSERT_EQ(d.result, -1);
    Eigen::VectorXd got = Sorted(d.w.data(), n);
    Eigen::VectorXd oracle = OracleValues(a);
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(got(i), sv[i], /*maxErr=*/1e-14 * n);
      EXPECT_NEAR(got(i), oracle(i), /*maxErr=*/1e-14 * n);
    }
    EXPECT_LT(ReconstructionError(a, d), /*maxErr=*/1e-14 * n);
  }
}

TEST(SingularValueDecompose, OwnScratchGivesTheSameBits) {
  SynthRandom rng(4);
  RowMat a = rng.Matrix(15, 7);
  Decomposition own = Decompose(a);
  RowMat u = a, v(7, 7);
  Eigen::VectorXd w(7);
  std::vector<double> scratch(7, 12345.0);  // contents must not matter
  ASSERT_EQ(SingularValueDecompose(u.data(), v.data(), 15, 7, w.data(), scratch.data()), -1);
  EXPECT_TRUE(u == own.u);
  EXPECT_TRUE(v == own.v);
  EXPECT_TRUE(w == own.w);
}

// The columns variant is the same algorithm on transposed storage: the same
// bits in the exchanged layout.
TEST(SingularValueDecomposeCols, MatchesRowMajorBitForBit) {
  SynthRandom rng(5);
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(testing::Message() << s.m << "x" << s.n);
    RowMat a = rng.Matrix(s.m, s.n);
    Decomposition rows = Decompose(a);
    using ColMat = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::ColMajor>;
    ColMat u = a;
    ColMat v(s.n, s.n);
    Eigen::VectorXd w(s.n);
    ASSERT_EQ(SingularValueDecomposeCols(u.data(), v.data(), s.m, s.n, w.data(), nullptr), -1);
    EXPECT_TRUE(w == rows.w);
    EXPECT_TRUE(u == ColMat(rows.u));
    EXPECT_TRUE(v == ColMat(rows.v));
  }
}

TEST(SingularValueDecomposeCols, CancelFlagIsWatchedFromTheSizeLimitOn) {
  SynthRandom rng(6);
  const int cancel = 1;
  const struct {
    int m, n, expected;
  } kCases[] = {{401, 399, -1}, {400, 400, kSvdCancelled}, {1600, 100, kSvdCancelled}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.m << "x" << c.n);
    RowMat a = rng.Matrix(c.m, c.n);
    std::vector<double> v(static_cast<size_t>(c.n) * c.n), w(c.n);
    EXPECT_EQ(SingularValueDecomposeCols(a.data(), v.data(), c.m, c.n, w.data(), &cancel), c.expected);
  }
}

TEST(SingularValueDecompose, NotANumberDoesNotConverge) {
  RowMat a = RowMat::Identity(3, 3);
  a(1, 2) = std::numeric_limits<double>::quiet_NaN();
  Decomposition d = Decompose(a);
  EXPECT_GE(d.result, 0);
  EXPECT_LT(d.result, 3);
}

TEST(SingularValueDecomposeDeath, WideMatrixAsserts) {
  std::vector<double> a(6), v(9), w(3);
  EXPECT_EXIT(SingularValueDecompose(a.data(), v.data(), 2, 3, w.data(), nullptr),
              testing::KilledBySignal(SIGILL), "m >= n");
  EXPECT_EXIT(SingularValueDecomposeCols(a.data(), v.data(), 2, 3, w.data(), nullptr),
              testing::KilledBySignal(SIGILL), "m >= n");
}

}  // namespace
