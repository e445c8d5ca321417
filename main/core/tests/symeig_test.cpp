/*
 * Checks SymEigen, which diagonalises a symmetric matrix by rotations and returns the eigenvalues
 * in d and the eigenvectors as the columns of v. Diagonalise converts between Eigen's matrices and
 * the Matrix type the routine takes, and keeps the input as the call leaves it, because its upper
 * triangle serves as working space. Most tests start from a known spectrum or rotation; as neither
 * the order of the eigenvalues nor the sign of the vectors is fixed, they sort, search or align
 * before comparing.
 */
#include "core/symeig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <limits>
#include <vector>

#include "core/tests/linalg_synthetic.h"

namespace {

// d is an n x 1 column, and column i of v belongs to d(i).
struct EigenResult {
  bool ok;
  RowMat d;
  RowMat v;
  RowMat a;  // A after the call
};

EigenResult Diagonalise(const RowMat& a) {
  // d and v go in without a size, and SymEigen gives them theirs.
  Matrix ma, d, v;
  ToMatrix(a, &ma);
  EigenResult r;
  r.ok = SymEigen(ma, d, v);
  r.d = FromMatrix(d);
  r.v = FromMatrix(v);
  r.a = FromMatrix(ma);
  return r;
}

TEST(SymEigen, DiagonalIsDoneAtTheFirstCheck) {
  for (int n : {1, 3, 5}) {
    SCOPED_TRACE(n);
    RowMat a = RowMat::Zero(n, n);
    // Gives -2, -0.5, 1, 2.5 and 4 for n = 5, all exact in binary, so the comparisons below can be
    // exact too.
    for (int i = 0; i < n; ++i) a(i, i) = 1.5 * i - 2;
    EigenResult r = Diagonalise(a);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.d == a.diagonal());
    EXPECT_TRUE(r.v == RowMat::Identity(n, n));
  }
}

TEST(SymEigen, TwoByTwo) {
  RowMat a(2, 2);
  a << 2, 1, 1, 2;
  EigenResult r = Diagonalise(a);
  ASSERT_TRUE(r.ok);
  // The eigenvalue 1 has the vector (1, -1) / √2 and 3 has (1, 1) / √2. Either may come first and
  // with either sign, so the checks use magnitudes and the relation between the two components.
  const int lo = r.d(0) < r.d(1) ? 0 : 1;
  EXPECT_NEAR(r.d(lo), 1.0, /*maxErr=*/1e-15);
  EXPECT_NEAR(r.d(1 - lo), 3.0, /*maxErr=*/1e-15);
  const double k = 1.0 / std::sqrt(2.0);
  EXPECT_NEAR(std::fabs(r.v(0, lo)), k, /*maxErr=*/1e-15);
  EXPECT_NEAR(r.v(0, lo), -r.v(1, lo), /*maxErr=*/1e-15);
  EXPECT_NEAR(std::fabs(r.v(0, 1 - lo)), k, /*maxErr=*/1e-15);
  EXPECT_NEAR(r.v(0, 1 - lo), r.v(1, 1 - lo), /*maxErr=*/1e-15);
}

TEST(SymEigen, RandomSymmetricFromKnownSpectrum) {
  SynthRandom rng(21);
  for (int n : {3, 4, 7, 12}) {
    SCOPED_TRACE(n);
    RowMat q = rng.Orthonormal(n, n);
    Eigen::VectorXd lambda(n);
    for (int i = 0; i < n; ++i) lambda(i) = 3.0 * rng.Next();
    RowMat a = q * lambda.asDiagonal() * q.transpose();
    // Rounding can leave a(i, j) and a(j, i) unequal in the last bits. The explicit RowMat
    // evaluates the mean into a temporary first; without it the assignment would overwrite
    // elements that the transpose has yet to read.
    a = RowMat((a + a.transpose()) * 0.5);
    EigenResult r = Diagonalise(a);
    ASSERT_TRUE(r.ok);
    Eigen::VectorXd d = r.d.col(0);
    // A V = V diag(d) also fails if the values and the vectors are out of step, which comparing
    // sorted spectra would miss.
    EXPECT_LT((a * r.v - r.v * d.asDiagonal()).cwiseAbs().maxCoeff(), /*maxErr=*/1e-14);
    EXPECT_LT((r.v.transpose() * r.v - RowMat::Identity(n, n)).cwiseAbs().maxCoeff(),
              /*maxErr=*/1e-14);
    EXPECT_LT((Sorted(d.data(), n) - Sorted(lambda.data(), n)).cwiseAbs().maxCoeff(),
              /*maxErr=*/1e-14);
    // The strictly upper triangle is rotated to 0; the rest stays as given.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        if (j > i) {
          EXPECT_EQ(r.a(i, j), 0.0);
        } else {
          // Covers the diagonal as well, so the input can be rebuilt from what remains.
          EXPECT_EQ(r.a(i, j), a(i, j));
        }
      }
  }
}

// Horn's absolute orientation: the eigenvector of the largest eigenvalue of
// the 4 x 4 matrix built from the cross-covariance is the rotation.
TEST(SymEigen, HornQuaternionRecoversRotation) {
  SynthRandom rng(22);
  // The constructor takes w, x, y, z. The squares sum to 0.87, so it has to be normalised to be a
  // rotation.
  const Eigen::Quaterniond truth = Eigen::Quaterniond(0.3, -0.5, 0.7, 0.2).normalized();
  const Eigen::Matrix3d rot = truth.toRotationMatrix();
  Eigen::Matrix3d s = Eigen::Matrix3d::Zero();
  for (int i = 0; i < 8; ++i) {
    Eigen::Vector3d a(rng.Next(), rng.Next(), rng.Next());
    // The points are rotated without a shift, so no centroid needs subtracting.
    s += a * (rot * a).transpose();  // s(x, y) = Σ a_x b_y
  }
  RowMat n(4, 4);
  n << s(0, 0) + s(1, 1) + s(2, 2), s(1, 2) - s(2, 1), s(2, 0) - s(0, 2), s(0, 1) - s(1, 0),
      s(1, 2) - s(2, 1), s(0, 0) - s(1, 1) - s(2, 2), s(0, 1) + s(1, 0), s(2, 0) + s(0, 2),
      s(2, 0) - s(0, 2), s(0, 1) + s(1, 0), -s(0, 0) + s(1, 1) - s(2, 2), s(1, 2) + s(2, 1),
      s(0, 1) - s(1, 0), s(2, 0) + s(0, 2), s(1, 2) + s(2, 1), -s(0, 0) - s(1, 1) + s(2, 2);
  EigenResult r = Diagonalise(n);
  ASSERT_TRUE(r.ok);
  int best = 0;
  for (int i = 1; i < 4; ++i)
    if (r.d(i) > r.d(best)) best = i;
  Eigen::Vector4d q = r.v.col(best);
  // Listed in the order of the rows of n, scalar part first, whereas Eigen stores a quaternion's
  // coefficients with w last.
  Eigen::Vector4d expected(truth.w(), truth.x(), truth.y(), truth.z());
  // q and -q are the same rotation, and an eigenvector may come with either sign.
  if (q.dot(expected) < 0) q = -q;
  EXPECT_LT((q - expected).cwiseAbs().maxCoeff(), /*maxErr=*/1e-13);
}

// From n = 4 on, an element negligible against both diagonal entries is set
// to 0 without a rotation; below 4 it is rotated away.
TEST(SymEigen, NegligibleElementsZeroedFromSizeFour) {
  for (int n : {3, 4, 5}) {
    SCOPED_TRACE(n);
    RowMat a = RowMat::Zero(n, n);
    for (int i = 0; i < n; ++i) a(i, i) = i + 1.0;
    // Adding 1e-20 to 1 or 2 changes neither. At n = 3 a rotation by an angle of about 1e-20 still
    // takes place and leaves a tiny nonzero v(0, 1).
    a(0, 1) = a(1, 0) = 1e-20;
    EigenResult r = Diagonalise(a);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.a(0, 1), 0.0);
    if (n >= 4) {
      EXPECT_TRUE(r.v == RowMat::Identity(n, n));
    } else {
      EXPECT_NE(r.v(0, 1), 0.0);
    }
  }
}

TEST(SymEigen, NotANumberNeverConverges) {
  RowMat a = RowMat::Identity(3, 3);
  // Set above the diagonal only, in the triangle that the rotations work on.
  a(0, 2) = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(Diagonalise(a).ok);
}

TEST(SymEigenDeath, NonSquareAsserts) {
  Matrix a(3, 2), d, v;
  EXPECT_EXIT(SymEigen(a, d, v), testing::KilledBySignal(SIGILL), "matA.m == matA.n");
}

}  // namespace
