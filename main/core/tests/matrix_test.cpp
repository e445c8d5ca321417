/*
 * Checks the dense solvers, inverses and decompositions against Eigen on generated matrices, and
 * against small hand-made ones whose results are known exactly. The solvers and inverses share one
 * convention: they return how many singular values the threshold counted as zero, or -1 when the
 * decomposition fails or is cancelled. A negative threshold is relative to the largest singular
 * value, while zero or a positive one is absolute. The arena tests follow block bookkeeping
 * through its public counters, and the death tests at the end pin the size rules that callers must
 * keep.
 */
#include "core/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/cpufeatures.h"
#include "core/tests/linalg_synthetic.h"

namespace {

// As the program does at start-up: the decompositions take this processor's
// vector path where it has one, the plain path elsewhere.
const bool kFeaturesDetected = (DetectProcessorFeatures(), true);

// One NaN in the input is how the tests make a decomposition fail.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Fills row by row, so {1, 2, 3, 4, 5, 6} as 2x3 has 4 at (1, 0). The number of values is not
// checked: pass exactly m * n of them.
Matrix Make(int64_t m, int64_t n, std::initializer_list<double> values) {
  Matrix a(m, n);
  int64_t i = 0;
  for (double v : values) a.data[i++] = v;
  return a;
}

RowMat Diagonal(const std::vector<double>& d) {
  RowMat a = RowMat::Zero(static_cast<int64_t>(d.size()), static_cast<int64_t>(d.size()));
  for (size_t i = 0; i < d.size(); ++i) a(i, i) = d[i];
  return a;
}

TEST(MatrixMultiplyInto, ProductEmptyAndInnerZero) {
  Matrix a = Make(2, 3, {1, 2, 3, 4, 5, 6});
  Matrix b = Make(3, 2, {7, 8, 9, 10, 11, 12});
  Matrix c(2, 2);
  Matrix::MultiplyInto(c, a, b);
  // Row 0 of a times column 0 of b: 1*7 + 2*9 + 3*11 = 58.
  EXPECT_EQ(c.At(0, 0), 58);
  EXPECT_EQ(c.At(0, 1), 64);
  EXPECT_EQ(c.At(1, 0), 139);
  EXPECT_EQ(c.At(1, 1), 154);

  // With an inner size of 0 each entry is a sum of no terms. The target starts as ones, so zeros
  // prove that it is written and not skipped.
  Matrix noInner(2, 0), noInnerB(0, 2), zeroed = Make(2, 2, {1, 1, 1, 1});
  Matrix::MultiplyInto(zeroed, noInner, noInnerB);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(zeroed.data[i], 0.0);

  Matrix empty(0, 2);
  Matrix::MultiplyInto(empty, noInner, b);  // nothing happens
}

TEST(MatrixSolveSVD, SquareAndOverdeterminedMatchOracle) {
  SynthRandom rng(11);
  const struct {
    int m, n;
  } kCases[] = {{1, 1}, {3, 3}, {9, 9}, {12, 5}, {40, 12}, {100, 30}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.m << "x" << c.n);
    RowMat a = rng.Matrix(c.m, c.n);
    Eigen::VectorXd b = rng.Matrix(c.m, 1);
    // The solution must already have its n x 1 size, while w may start empty because the call
    // sizes it.
    Matrix ma, mx(c.n, 1), mb, w;
    ToMatrix(a, &ma);
    ToMatrix(b, &mb);
    // 0 means that no singular value was dropped, which the comparison needs: with one dropped, x
    // would no longer be the plain least-squares answer.
    ASSERT_EQ(Matrix::SolveSVD(ma, mx, mb, &w, -1e-12), 0);
    Eigen::VectorXd oracle = a.jacobiSvd(Eigen::ComputeThinU | Eigen::ComputeThinV).solve(b);
    for (int i = 0; i < c.n; ++i) EXPECT_NEAR(mx.data[i], oracle(i), /*maxErr=*/1e-12);
    EXPECT_EQ(w.m, c.n);
    EXPECT_EQ(w.n, 1);
  }
}

TEST(MatrixSolveSVD, PairEqualsTwoSolvesToTheBit) {
  SynthRandom rng(13);
  const struct {
    int m, n, rank;
  } kCases[] = {{3, 3, 3}, {12, 5, 5}, {20, 6, 3}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.m << "x" << c.n << " rank " << c.rank);
    // The product of an m x rank and a rank x n factor has that rank, so the 20x6 case of rank 3
    // must report 6 - 3 = 3 zeroed values.
    RowMat a = rng.Matrix(c.m, c.rank) * rng.Matrix(c.rank, c.n);
    Matrix ma, mb, mc, x(c.n, 1), y(c.n, 1), px(c.n, 1), py(c.n, 1), w, pw;
    ToMatrix(a, &ma);
    ToMatrix(Eigen::VectorXd(rng.Matrix(c.m, 1)), &mb);
    ToMatrix(Eigen::VectorXd(rng.Matrix(c.m, 1)), &mc);
    const int zx = Matrix::SolveSVD(ma, x, mb, &w, -1e-10), zy = Matrix::SolveSVD(ma, y, mc, nullptr, -1e-10);
    EXPECT_EQ(zx, c.n - c.rank);
    EXPECT_EQ(Matrix::SolveSVDPair(ma, px, mb, py, mc, &pw, -1e-10), zx);
    EXPECT_EQ(zy, zx);
    for (int i = 0; i < c.n; ++i) {
      // EXPECT_EQ on doubles leaves no room for rounding, so solving two right-hand sides together
      // may not change even the last bit of either solution.
      EXPECT_EQ(px.data[i], x.data[i]) << i;
      EXPECT_EQ(py.data[i], y.data[i]) << i;
      EXPECT_EQ(pw.data[i], w.data[i]) << i;
    }
  }
}

TEST(MatrixSolveSVD, KeptDecompositionSolvesAsThePairToTheBit) {
  // A run of problems as a solver object meets them: an A again with new
  // right-hand sides, another A, a rank-deficient one, an A changed in its
  // last element only, the first A again, another threshold.
  SynthRandom rng(17);
  std::vector<RowMat> as = {rng.Matrix(8, 3), rng.Matrix(12, 5), rng.Matrix(9, 2) * rng.Matrix(2, 4)};
  RowMat nudged = as[0];
  // Moves element (7, 2), the last of the 8x3 matrix, to the neighbouring double. A solver that
  // compared only the shape or the leading elements would take this matrix for the first one and
  // answer from the wrong decomposition.
  nudged(7, 2) = std::nextafter(nudged(7, 2), 2.0);
  as.push_back(nudged);
  const struct {
    int a;
    // Each step is an index into `as` and a threshold; index 3 is the nudged copy. The last step
    // keeps the matrix of the step before and changes only the threshold, so the threshold must be
    // applied on each solve and not kept with the decomposition.
    double t;
  } kRun[] = {{0, -1e-6}, {0, -1e-6}, {1, -1e-6}, {2, -1e-10}, {2, -1e-10}, {3, -1e-6}, {0, -1e-6}, {0, 0.5}};
  // Lives outside the loop so that what it kept from one step meets the next.
  SVDPairSolver solver;
  for (const auto& step : kRun) {
    const RowMat& a = as[step.a];
    const int m = static_cast<int>(a.rows()), n = static_cast<int>(a.cols());
    SCOPED_TRACE(testing::Message() << "A " << step.a << " t " << step.t);
    Matrix ma, mb, mc, x(n, 1), y(n, 1), kx(n, 1), ky(n, 1);
    ToMatrix(a, &ma);
    ToMatrix(Eigen::VectorXd(rng.Matrix(m, 1)), &mb);
    ToMatrix(Eigen::VectorXd(rng.Matrix(m, 1)), &mc);
    EXPECT_EQ(solver.Solve(ma, kx, mb, ky, mc, step.t), Matrix::SolveSVDPair(ma, x, mb, y, mc, nullptr, step.t));
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(kx.data[i], x.data[i]) << i;
      EXPECT_EQ(ky.data[i], y.data[i]) << i;
    }
  }
}

TEST(MatrixSolveSVD, RankDeficientGivesMinimumNormLeastSquares) {
  SynthRandom rng(12);
  RowMat a = rng.Matrix(20, 3) * rng.Matrix(3, 6);  // rank 3 of 6
  Eigen::VectorXd b = rng.Matrix(20, 1);
  Matrix ma, mx(6, 1), mb;
  ToMatrix(a, &ma);
  ToMatrix(b, &mb);
  EXPECT_EQ(Matrix::SolveSVD(ma, mx, mb, nullptr, -1e-10), 3);
  // At rank 3 of 6 many x reach the same smallest residual. Eigen's complete orthogonal
  // decomposition gives the one of least norm, so the comparison holds only if SolveSVD also
  // leaves the dropped directions at zero.
  Eigen::VectorXd oracle = a.completeOrthogonalDecomposition().solve(b);
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(mx.data[i], oracle(i), /*maxErr=*/1e-12);
}

// Singular values of a diagonal matrix are its entries, so the threshold rule
// is seen directly.
TEST(MatrixThreshold, RelativeAndAbsoluteRules) {
  // For t = -1e-6 and a largest value of 1 the limit is 1e-6: in the first row 1e-6 itself is
  // zeroed and 2e-6 stays. In the last row the limit is 0, and all three values are at it.
  const struct {
    std::vector<double> diag;
    double t;
    int zeroed;
  } kCases[] = {
      {{1, 1e-6, 2e-6, 0.5}, -1e-6, 1},     // at a millionth counts as zero
      {{1, 1e-7, 0, 0.5}, -1e-6, 2},        // below it too
      {{1, 1e-300, 0, 0.5}, 0.0, 1},        // 0 zeroes only exact zeros
      {{1, 1e-3, 2, 0.5}, 1e-3, 1},         // absolute: at the threshold is zero
      {{0, 0, 0}, -1e-6, 3},                // relative to the largest of 0 and w
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "t=" << c.t << " first small " << c.diag[1]);
    const int64_t n = static_cast<int64_t>(c.diag.size());
    Matrix a, x(n, 1), b(n, 1), w;
    ToMatrix(Diagonal(c.diag), &a);
    for (int64_t i = 0; i < n; ++i) b.data[i] = 1.0;
    EXPECT_EQ(Matrix::SolveSVD(a, x, b, &w, c.t), c.zeroed);
    // Rank counts what the solve keeps, so the two must add up to n. Together with InvertLocal
    // this holds three entry points to one threshold rule.
    EXPECT_EQ(Matrix::Rank(a, nullptr, c.t), n - c.zeroed);
    Matrix inv(n, n);
    EXPECT_EQ(Matrix::InvertLocal(inv, a, c.t), c.zeroed);
    // w reports the values as found, including those treated as zero: 1e-7 comes back as 1e-7 and
    // not as 0.
    for (int64_t i = 0; i < n; ++i) {
      // Unsorted values come back in the diagonal's order here.
      EXPECT_EQ(w.data[i], c.diag[i]);
    }
  }
}

// On failure x is cleared, so its old fives cannot pass for a solution, but w keeps both its old
// size and its content. Callers must look at the result before they read w.
TEST(MatrixSolveSVD, FailedDecompositionZeroesXAndKeepsW) {
  Matrix a = Make(3, 3, {1, 0, 0, 0, 1, kNaN, 0, 0, 1});
  Matrix x = Make(3, 1, {5, 5, 5}), b = Make(3, 1, {1, 1, 1}), w = Make(1, 1, {7});
  EXPECT_EQ(Matrix::SolveSVD(a, x, b, &w, -1e-6), -1);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(x.data[i], 0.0);
  EXPECT_EQ(w.m, 1);
  EXPECT_EQ(w.data[0], 7.0);
  // Rank does not pass on the -1: a failed decomposition gives 0, as an all-zero matrix does.
  EXPECT_EQ(Matrix::Rank(a, nullptr, -1e-6), 0);
}

TEST(MatrixSolveSquareCancellable, SolvesNonSymmetricSystems) {
  SynthRandom rng(13);
  for (int n : {1, 2, 5, 17}) {
    SCOPED_TRACE(n);
    RowMat a = rng.Matrix(n, n);
    Eigen::VectorXd b = rng.Matrix(n, 1);
    Matrix ma, mx(n, 1), mb, w, plain(n, 1);
    ToMatrix(a, &ma);
    ToMatrix(b, &mb);
    const int cancel = 0;
    ASSERT_EQ(Matrix::SolveSquareCancellable(ma, mx, mb, &w, &cancel, -1e-12), 0);
    ASSERT_EQ(Matrix::SolveSVD(ma, plain, mb, nullptr, -1e-12), 0);
    Eigen::VectorXd oracle = a.fullPivLu().solve(b);
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(mx.data[i], oracle(i), /*maxErr=*/1e-10);
      EXPECT_NEAR(mx.data[i], plain.data[i], /*maxErr=*/1e-10);
    }
    // Eigen lists singular values in decreasing order, whereas w follows the order of the
    // decomposition, so w is sorted before the two are compared.
    EXPECT_LT((Sorted(w.data, n) - Eigen::JacobiSVD<RowMat>(a).singularValues()).cwiseAbs().maxCoeff(),
              /*maxErr=*/1e-13);
  }
}

TEST(MatrixSolveSquareCancellable, CancelledZeroesX) {
  SynthRandom rng(14);
  Matrix a, x(400, 1), b, w = Make(1, 1, {7});
  ToMatrix(rng.Matrix(400, 400), &a);
  ToMatrix(rng.Matrix(400, 1), &b);
  for (int i = 0; i < 400; ++i) x.data[i] = 1.0;
  // The flag is set before the call, so the outcome does not depend on timing. Cancelling looks
  // the same to the caller as a failed decomposition: -1, x zeroed, w untouched.
  const int cancel = 1;
  EXPECT_EQ(Matrix::SolveSquareCancellable(a, x, b, &w, &cancel, -1e-6), -1);
  for (int i = 0; i < 400; ++i) ASSERT_EQ(x.data[i], 0.0);
  EXPECT_EQ(w.data[0], 7.0);
}

TEST(MatrixSolveNull, FindsNullVectorAndFirstOfEqualMinima) {
  SynthRandom rng(15);
  // Rows orthogonal to a known unit vector: that vector spans the null space.
  Eigen::VectorXd nullDir = Eigen::VectorXd(rng.Matrix(4, 1)).normalized();
  RowMat a = rng.Matrix(10, 4);
  // Takes from each row its part along nullDir, which makes a * nullDir zero up to rounding.
  a -= (a * nullDir) * nullDir.transpose();
  Matrix ma, x(4, 1);
  ToMatrix(a, &ma);
  EXPECT_LT(Matrix::SolveNull(ma, x), /*maxErr=*/1e-14);
  // A null vector is defined only up to its sign. Both vectors have length 1, so an absolute dot
  // product of 1 means they are parallel.
  const double dot = nullDir.dot(Eigen::Map<Eigen::VectorXd>(x.data, 4));
  EXPECT_NEAR(std::fabs(dot), 1.0, /*maxErr=*/1e-14);

  // diag(3, 1, 1): values come back unsorted in diagonal order and V = ±I,
  // so the first minimum (index 1) picks axis 1.
  Matrix d, e(3, 1);
  ToMatrix(Diagonal({3, 1, 1}), &d);
  EXPECT_EQ(Matrix::SolveNull(d, e), 1.0);
  EXPECT_EQ(std::fabs(e.data[0]), 0.0);
  EXPECT_EQ(std::fabs(e.data[1]), 1.0);
  EXPECT_EQ(std::fabs(e.data[2]), 0.0);

  // Several columns: row i of x gets row i of V from the found column on,
  // as far as V's row reaches.
  Matrix f, several = Make(3, 3, {9, 9, 9, 9, 9, 9, 9, 9, 9});
  ToMatrix(Diagonal({3, 2, 1}), &f);
  // The smallest value, 1, is at index 2, so row i of the result starts with V(i, 2). That gives
  // ±1 at (2, 0) and 0 at (0, 0), and V has no column 3 to fill (0, 1).
  EXPECT_EQ(Matrix::SolveNull(f, several), 1.0);
  EXPECT_EQ(std::fabs(several.At(2, 0)), 1.0);
  EXPECT_EQ(several.At(0, 0), 0.0);
  EXPECT_EQ(several.At(0, 1), 9.0);  // beyond V's row: untouched
}

// Every singular value far above any fixed start of the running minimum.
TEST(MatrixSolveNull, HugeSingularValuesStillFindTheSmallest) {
  Matrix d, x(3, 1);
  ToMatrix(Diagonal({4e40, 3e40, 5e40}), &d);
  // A running minimum that began at 1e30, for example, would never be replaced by 3e40, and axis 1
  // would not be found.
  EXPECT_EQ(Matrix::SolveNull(d, x), 3e40);
  EXPECT_EQ(std::fabs(x.data[0]), 0.0);
  EXPECT_EQ(std::fabs(x.data[1]), 1.0);
  EXPECT_EQ(std::fabs(x.data[2]), 0.0);
}

TEST(MatrixSVD, WrapsTheDecomposition) {
  SynthRandom rng(16);
  RowMat a = rng.Matrix(8, 5);
  Matrix ma, u(8, 5), d(5, 1), v(5, 5);
  ToMatrix(a, &ma);
  // Here -1 accompanies a good decomposition, unlike in the solvers, where it reports failure.
  ASSERT_EQ(Matrix::SVD(ma, u, d, v), -1);
  // Multiplies U * diag(D) * V^T back together. v therefore holds V itself, and its columns must
  // be in the same order as the values in d.
  RowMat rebuilt = FromMatrix(u) * Eigen::Map<Eigen::VectorXd>(d.data, 5).asDiagonal() *
                   FromMatrix(v).transpose();
  EXPECT_LT((rebuilt - a).cwiseAbs().maxCoeff(), /*maxErr=*/1e-14);
}

// Invert works in storage that the caller owns and passes in again, while InvertLocal needs none
// from the caller. Both must give equal inverses.
TEST(MatrixInvert, InverseAndReuseOfWorkStorage) {
  SynthRandom rng(17);
  Matrix U, V, w, winv;
  for (int n : {6, 6, 4, 3}) {  // the first size is the largest
    SCOPED_TRACE(n);
    RowMat a = rng.Matrix(n, n) + n * RowMat::Identity(n, n);
    Matrix src, dst(n, n), local(n, n);
    ToMatrix(a, &src);
    // Null in the first round, when U has no storage yet, so the check for reuse starts with the
    // second.
    const double* before = U.data;
    ASSERT_EQ(Matrix::Invert(dst, src, U, V, w, winv, -1e-12), 0);
    if (before) {
      EXPECT_EQ(U.data, before);  // the block from n = 6 serves: no reallocation
    }
    ASSERT_EQ(Matrix::InvertLocal(local, src, -1e-12), 0);
    RowMat inv = FromMatrix(dst);
    EXPECT_LT((inv * a - RowMat::Identity(n, n)).cwiseAbs().maxCoeff(), /*maxErr=*/1e-13);
    EXPECT_TRUE(FromMatrix(local) == inv);
  }
}

// The two inverses differ on failure. Invert overwrites the target with the identity, while
// InvertLocal leaves it as it was, so its caller must check for -1 before using the target.
TEST(MatrixInvert, FailedDecompositionGivesIdentity) {
  Matrix src = Make(3, 3, {1, 0, 0, 0, 1, kNaN, 0, 0, 1});
  Matrix dst = Make(3, 3, {5, 5, 5, 5, 5, 5, 5, 5, 5}), U, V, w, winv;
  EXPECT_EQ(Matrix::Invert(dst, src, U, V, w, winv, -1e-6), -1);
  EXPECT_TRUE(FromMatrix(dst) == RowMat::Identity(3, 3));
  Matrix kept = Make(3, 3, {5, 5, 5, 5, 5, 5, 5, 5, 5});
  EXPECT_EQ(Matrix::InvertLocal(kept, src, -1e-6), -1);
  EXPECT_EQ(kept.data[4], 5.0);
}

// Unlike SolveSVD, this accepts fewer rows than columns. The result counts all n directions, so a
// 3x8 matrix of rank 2 reports 6, including those that are zero because of its shape alone.
TEST(MatrixPseudoInverse, MoorePenroseForEveryShape) {
  SynthRandom rng(18);
  const struct {
    int m, n, rank;
  } kCases[] = {{6, 4, 4}, {4, 6, 4}, {7, 7, 3}, {3, 8, 2}, {1, 3, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.m << "x" << c.n << " rank " << c.rank);
    RowMat a = rng.Matrix(c.m, c.rank) * rng.Matrix(c.rank, c.n);
    Matrix ma, res(c.n, c.m);
    ToMatrix(a, &ma);
    EXPECT_EQ(Matrix::PseudoInverse(ma, res, -1e-10), c.n - c.rank);
    RowMat oracle = a.completeOrthogonalDecomposition().pseudoInverse();
    EXPECT_LT((FromMatrix(res) - oracle).cwiseAbs().maxCoeff(), /*maxErr=*/1e-11);
  }
}

TEST(Mat3Inverse, IdentitySingularAndGeneral) {
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double out[9];
  Mat3Inverse(out, identity);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], identity[i]);

  // Row 1 is twice row 0 and the determinant is exactly 0 (-12 + 48 - 36). The result is then all
  // zeros, not infinities or the old content of out.
  const double singular[9] = {1, 2, 3, 2, 4, 6, 7, 8, 9};
  Mat3Inverse(out, singular);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out[i], 0.0);

  const double a[9] = {2, -1, 0.5, 1, 3, -2, 0.25, 4, 1};
  Mat3Inverse(out, a);
  Eigen::Map<const Eigen::Matrix<double, 3, 3, Eigen::RowMajor>> ma(a), mi(out);
  EXPECT_LT((ma * mi - Eigen::Matrix3d::Identity()).cwiseAbs().maxCoeff(), /*maxErr=*/1e-15);
}

TEST(Xform3x3FromMatrix, TransposesAndClearsTranslation) {
  Matrix m = Make(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  Transform xf;
  // Fills all twelve numbers first, so the zeros expected in the last three show that the
  // translation is written and not merely left alone.
  for (double& v : xf.m) v = 42;
  Xform3x3FromMatrix(m, &xf);
  const double expected[12] = {1, 4, 7, 2, 5, 8, 3, 6, 9, 0, 0, 0};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(xf.m[i], expected[i]);
}

// An address is a multiple of 64 when its low six bits are zero; 64 bytes are 8 doubles.
bool Aligned64(const double* p) { return (reinterpret_cast<uintptr_t>(p) & 63) == 0; }

TEST(DoubleArena, AlignmentRoundingAndOversizedBlocks) {
  DoubleArena arena;
  double* a = arena.Alloc(1);
  // Read after the first Alloc, because that call creates the block; only the second one shows the
  // cost of a single piece.
  const int left = arena.remaining;
  double* b = arena.Alloc(1);
  EXPECT_EQ(left - arena.remaining, 8);  // 1 double takes 8
  EXPECT_TRUE(Aligned64(a));
  EXPECT_TRUE(Aligned64(b));
  EXPECT_GE(reinterpret_cast<char*>(b) - reinterpret_cast<char*>(a), 64);
  EXPECT_EQ(arena.used, 1);
  EXPECT_EQ(arena.blockSizes[0], DoubleArena::kMinBlockDoubles);

  const int big = 300001;
  double* c = arena.Alloc(big);
  EXPECT_TRUE(Aligned64(c));
  EXPECT_EQ(arena.used, 2);
  EXPECT_EQ(arena.current, 1);
  // (300001 + 7) | 7 is 300015. That is 7 more than 300008, the request rounded up to a multiple
  // of 8, and 7 doubles are the most that moving the start to a 64-byte boundary can take.
  EXPECT_EQ(arena.blockSizes[1], (big + 7) | 7);
  c[big - 1] = 1.0;  // the whole piece is usable

  double* d = arena.Alloc(13);  // the big block is full: a fresh standard one
  EXPECT_TRUE(Aligned64(d));
  // A third block is made although the first has given out only two small pieces: Alloc does not
  // go back to earlier blocks.
  EXPECT_EQ(arena.used, 3);
  EXPECT_EQ(arena.blockSizes[2], DoubleArena::kMinBlockDoubles);

  arena.FreeAll();
  EXPECT_EQ(arena.used, 0);
  EXPECT_EQ(arena.blocks.Count(), 0);
  EXPECT_EQ(arena.blocks.Capacity(), 0);
  EXPECT_EQ(arena.blockSizes.Capacity(), 0);
}

TEST(DoubleArena, ReusedSmallerBlockIsReplaced) {
  DoubleArena arena;
  arena.Alloc(100);
  // After 100 doubles the first block has less than this left, so a second one must be made.
  arena.Alloc(DoubleArena::kMinBlockDoubles - 50);  // second block
  // Rewind as an owner does to reuse its blocks, then ask for more than the
  // reused block holds.
  arena.current = -1;
  // With nothing remaining and current at -1, the next Alloc moves on to block 0, finds it too
  // small and replaces it in place. `used` therefore stays 2, and the new size is (400000 + 7) | 7
  // = 400007.
  arena.remaining = 0;
  double* p = arena.Alloc(400000);
  EXPECT_EQ(arena.current, 0);
  EXPECT_EQ(arena.used, 2);
  EXPECT_EQ(arena.blockSizes[0], (400000 + 7) | 7);
  EXPECT_TRUE(Aligned64(p));
}

// A second round of the same sizes after Rewind gets the same pieces and
// makes no block, across a block boundary too.
TEST(DoubleArena, RewindReusesEveryBlock) {
  DoubleArena empty;
  // Rewinding an arena that has no block must leave it empty, without touching block 0.
  empty.Rewind();
  EXPECT_EQ(empty.cursor, nullptr);
  EXPECT_EQ(empty.remaining, 0);
  EXPECT_EQ(empty.used, 0);

  DoubleArena arena;
  // The third size does not fit behind 5 and 1000, and 300001 is more than a standard block
  // serves, so the pieces are spread over several blocks. The same addresses come back only
  // because the second round asks for the same sizes in the same order.
  const int sizes[] = {5, 1000, DoubleArena::kMinBlockDoubles - 900, 77, 300001, 3};
  double* first[6];
  for (int i = 0; i < 6; ++i) first[i] = arena.Alloc(sizes[i]);
  const int blocks = arena.used;
  ASSERT_GE(blocks, 3);
  arena.Rewind();
  EXPECT_EQ(arena.current, 0);
  EXPECT_TRUE(Aligned64(arena.cursor));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(arena.Alloc(sizes[i]), first[i]) << i;
  EXPECT_EQ(arena.used, blocks);
}

// Each call breaks one size rule and keeps the others, so the text matched is that of the intended
// assertion. EXPECT_EXIT runs the call in a child process, which lets the matrices be used again
// after each death.
TEST(MatrixDeath, SizeMismatchesAssert) {
  Matrix wide(2, 3), x3(3, 1), x2(2, 1), b2(2, 1), b3(3, 1), sq(3, 3);
  EXPECT_EXIT(Matrix::SolveSVD(wide, x3, b2, nullptr, 0), testing::KilledBySignal(SIGILL), "m >= n");
  EXPECT_EXIT(Matrix::SolveSVD(sq, x2, b3, nullptr, 0), testing::KilledBySignal(SIGILL),
              "x.m == n && x.n == 1");
  EXPECT_EXIT(Matrix::SolveSVD(sq, x3, b2, nullptr, 0), testing::KilledBySignal(SIGILL),
              "b.m == m && b.n == 1");
  Matrix tall(4, 3), x4(3, 1), b4(4, 1);
  EXPECT_EXIT(Matrix::SolveSquareCancellable(tall, x4, b4, nullptr, nullptr, 0),
              testing::KilledBySignal(SIGILL), "m == n");
  EXPECT_EXIT(Matrix::Rank(wide, nullptr, 0), testing::KilledBySignal(SIGILL), "m >= n");
  EXPECT_EXIT(Matrix::SolveNull(wide, x3), testing::KilledBySignal(SIGILL), "m >= n");
  Matrix u(3, 3), d(3, 1), v(3, 3), badU(2, 3), badD(2, 1), badV(3, 2);
  EXPECT_EXIT(Matrix::SVD(sq, badU, d, v), testing::KilledBySignal(SIGILL), "U.m == m && U.n == n");
  EXPECT_EXIT(Matrix::SVD(sq, u, d, badV), testing::KilledBySignal(SIGILL), "V.m == n && V.n == n");
  EXPECT_EXIT(Matrix::SVD(sq, u, badD, v), testing::KilledBySignal(SIGILL), "D.m == n && D.n == 1");
  Matrix notSquare(3, 2);
  EXPECT_EXIT(Matrix::InvertLocal(notSquare, sq, 0), testing::KilledBySignal(SIGILL),
              "m == n && src.m == src.n && m == src.m");
  Matrix U, V, w, winv;
  EXPECT_EXIT(Matrix::Invert(sq, tall, U, V, w, winv, 0), testing::KilledBySignal(SIGILL),
              "m == n && src.m == src.n && m == src.m");
  // The pseudo-inverse of a 2x3 matrix is 3x2, so a 2x2 target must be refused.
  Matrix res(2, 2);
  EXPECT_EXIT(Matrix::PseudoInverse(wide, res, 0), testing::KilledBySignal(SIGILL),
              "res.m == n && res.n == m");
}

}  // namespace
