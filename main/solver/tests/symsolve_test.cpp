#include "solver/symsolve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/cpufeatures.h"
#include "solver/fasthypot.h"
#include "solver/tests/testpools.h"

namespace {

// A symmetric n x n matrix Q diag(values) Qᵀ with Q a random orthogonal
// matrix (Gram–Schmidt of random columns, done twice for orthogonality).
Matrix WithEigenvalues(const std::vector<double>& values, uint64_t seed) {
  const int n = static_cast<int>(values.size());
  std::mt19937_64 rng(seed);
  std::normal_distribution<double> g;
  std::vector<double> q(size_t(n) * n);
  for (double& v : q) v = g(rng);
  for (int c = 0; c < n; ++c)
    for (int pass = 0; pass < 2; ++pass) {
      for (int k = 0; k < c; ++k) {
        double dot = 0;
        for (int i = 0; i < n; ++i) dot += q[size_t(i) * n + c] * q[size_t(i) * n + k];
        for (int i = 0; i < n; ++i) q[size_t(i) * n + c] -= dot * q[size_t(i) * n + k];
      }
      double norm = 0;
      for (int i = 0; i < n; ++i) norm += q[size_t(i) * n + c] * q[size_t(i) * n + c];
      norm = std::sqrt(norm);
      for (int i = 0; i < n; ++i) q[size_t(i) * n + c] /= norm;
    }
  Matrix A(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = 0;
      for (int k = 0; k < n; ++k) s += q[size_t(i) * n + k] * values[size_t(k)] * q[size_t(j) * n + k];
      A.At(i, j) = s;
    }
  // Exactly symmetric, as the step's mirrored matrix is.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < i; ++j) A.At(j, i) = A.At(i, j);
  return A;
}

Matrix Rhs(int n) {
  Matrix b(n, 1);
  for (int i = 0; i < n; ++i) b.data[i] = std::sin(1.0 + 0.7 * i);
  return b;
}

// The upper triangle is never read: poison it.
Matrix LowerOnly(const Matrix& A) {
  Matrix L(A.m, A.n);
  std::memcpy(L.data, A.data, sizeof(double) * size_t(A.m * A.n));
  for (int64_t i = 0; i < A.m; ++i)
    for (int64_t j = i + 1; j < A.n; ++j) L.At(i, j) = std::numeric_limits<double>::quiet_NaN();
  return L;
}

struct Case {
  const char* name;
  int n;
  // Eigenvalue of index k out of n.
  double (*value)(int k, int n);
  int dropped;  // expected count below 1e-12 of the largest
  double tol;   // agreement, relative to the largest component
};

const Case kCases[] = {
    {"one", 1, [](int, int) { return 3.0; }, 0, 1e-9},
    {"two", 2, [](int k, int) { return k ? -2.0 : 5.0; }, 0, 1e-9},
    {"positive definite", 40, [](int k, int) { return 1.0 + k; }, 0, 1e-9},
    // Condition 1e10: both solutions agree to about 1e10 ulp.
    {"wide spread", 60, [](int k, int) { return std::pow(10.0, -10.0 * k / 59); }, 0, 1e-5},
    {"indefinite", 50, [](int k, int) { return (k % 2 ? -1.0 : 1.0) * (1 + k); }, 0, 1e-9},
    {"three null directions", 45, [](int k, int) { return k < 3 ? 0.0 : 1.0 + k; }, 3, 1e-9},
    {"tiny values dropped", 30, [](int k, int) { return k < 2 ? 1e-14 : 2.0 + k; }, 2, 1e-9},
    {"repeated values", 64, [](int k, int) { return k < 32 ? 4.0 : 9.0; }, 0, 1e-9},
    {"large", 260, [](int k, int) { return k < 5 ? 0.0 : 0.5 + k; }, 5, 1e-9},
};

TEST(SymSolve, AgreesWithTheGeneralDecomposition) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<double> values(size_t(c.n));
    for (int k = 0; k < c.n; ++k) values[size_t(k)] = c.value(k, c.n);
    const Matrix A = WithEigenvalues(values, 17 + c.n);
    const Matrix b = Rhs(c.n);
    Matrix want(c.n, 1), w0;
    const int wantDropped = Matrix::SolveSquareCancellable(A, want, b, &w0, nullptr, -1e-12);
    ASSERT_EQ(wantDropped, c.dropped);
    double scale = 0;
    for (int i = 0; i < c.n; ++i) scale = std::max(scale, std::fabs(want.data[i]));
    for (int threads : {0, 4}) {
      UsePool pool(threads);
      Matrix x(c.n, 1), w;
      EXPECT_EQ(SolveSymmetricTruncated(LowerOnly(A), x, b, &w, nullptr, -1e-12, ThePool), c.dropped);
      for (int i = 0; i < c.n; ++i) EXPECT_NEAR(x.data[i], want.data[i], c.tol * scale) << i;
      // The singular values are the eigenvalues' magnitudes.
      std::vector<double> got(w.data, w.data + c.n), ref(values);
      for (double& v : ref) v = std::fabs(v);
      std::sort(got.begin(), got.end());
      std::sort(ref.begin(), ref.end());
      for (int k = 0; k < c.n; ++k) EXPECT_NEAR(got[size_t(k)], ref[size_t(k)], 1e-9 * ref.back()) << k;
    }
  }
}

TEST(SymSolve, ZeroMatrixAndAbsoluteThreshold) {
  Matrix Z(5, 5), x(5, 1);
  EXPECT_EQ(SolveSymmetricTruncated(Z, x, Rhs(5), nullptr, nullptr, -1e-12, nullptr), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(x.data[i], 0.0);
  // An absolute threshold drops by value, not against the largest.
  const Matrix A = WithEigenvalues({0.5, 2.0, 3.0, -0.25}, 5);
  Matrix x4(4, 1);
  EXPECT_EQ(SolveSymmetricTruncated(A, x4, Rhs(4), nullptr, nullptr, 1.0, nullptr), 2);
  Matrix empty(0, 0), x0(0, 1), b0(0, 1);
  EXPECT_EQ(SolveSymmetricTruncated(empty, x0, b0, nullptr, nullptr, -1e-12, nullptr), 0);
}

// 700 rows: the first steps of the reduction run on the pool.
TEST(SymSolve, SameBitsOnEveryThreadCount) {
  // G Gᵀ with G of n - 4 random columns: four null directions.
  const int n = 700, r = n - 4;
  std::mt19937_64 rng(3);
  std::normal_distribution<double> g;
  std::vector<double> G(size_t(n) * r);
  for (double& v : G) v = g(rng);
  Matrix A(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      double s = 0;
      for (int k = 0; k < r; ++k) s += G[size_t(i) * r + k] * G[size_t(j) * r + k];
      A.At(i, j) = A.At(j, i) = s;
    }
  const Matrix b = Rhs(n);
  Matrix ref(n, 1);
  {
    UsePool pool(0);
    EXPECT_EQ(SolveSymmetricTruncated(A, ref, b, nullptr, nullptr, -1e-12, ThePool), 4);
  }
  for (int threads : {1, 3, 15}) {
    UsePool pool(threads);
    Matrix x(n, 1);
    SolveSymmetricTruncated(A, x, b, nullptr, nullptr, -1e-12, ThePool);
    EXPECT_EQ(std::memcmp(x.data, ref.data, sizeof(double) * n), 0) << threads;
  }
}

// The vector kernels (rows in pairs) give the plain loop's bits, on orders
// that leave every remainder of rows and columns, below and above the size
// at which the steps are cut into chunks for the pool.
TEST(SymSolve, VectorKernelsGiveThePlainBits) {
  const uint16_t saved = ProcessorFeatures();
  DetectProcessorFeatures();
  const uint16_t detected = ProcessorFeatures();
  if (!(detected & PF_AVX)) GTEST_SKIP() << "no AVX";
  for (int n : {2, 3, 5, 6, 7, 8, 9, 13, 30, 701}) {
    SCOPED_TRACE(n);
    // Random symmetric, with its first two rows (and columns) equal: one
    // direction to drop.
    std::mt19937_64 rng(29 + n);
    std::normal_distribution<double> g;
    Matrix A(n, n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j) A.At(i, j) = A.At(j, i) = g(rng);
    for (int j = 0; j < n; ++j) A.At(0, j) = A.At(j, 0) = A.At(1, j);
    A.At(0, 0) = A.At(0, 1) = A.At(1, 0) = A.At(1, 1);
    const Matrix b = Rhs(n);
    Matrix plain(n, 1), vec(n, 1), wPlain, wVec;
    for (int threads : {0, 3}) {
      UsePool pool(threads);
      ProcessorFeatures() = 0;
      const int dPlain = SolveSymmetricTruncated(LowerOnly(A), plain, b, &wPlain, nullptr, -1e-12, ThePool);
      ProcessorFeatures() = detected;
      const int dVec = SolveSymmetricTruncated(LowerOnly(A), vec, b, &wVec, nullptr, -1e-12, ThePool);
      EXPECT_EQ(dVec, dPlain);
      EXPECT_EQ(std::memcmp(vec.data, plain.data, sizeof(double) * size_t(n)), 0) << threads;
      EXPECT_EQ(std::memcmp(wVec.data, wPlain.data, sizeof(double) * size_t(n)), 0) << threads;
    }
  }
  ProcessorFeatures() = saved;
}

// Kept work memory, left over from larger, smaller and cancelled solves,
// gives the bits of a fresh call.
TEST(SymSolve, KeptWorkGivesTheBitsOfAFreshCall) {
  SymSolveWork work;
  const int cancel = 1;
  const struct {
    int n;
    bool cancelled;
  } calls[] = {{30, false}, {420, true}, {260, false}, {7, false}, {260, false}, {1, false}};
  for (const auto& c : calls) {
    SCOPED_TRACE(c.n);
    std::vector<double> values(static_cast<size_t>(c.n));
    for (int k = 0; k < c.n; ++k) values[size_t(k)] = k < 3 ? 0.0 : 1.0 + k % 7;
    const Matrix A = WithEigenvalues(values, 41 + c.n), b = Rhs(c.n);
    Matrix fresh(c.n, 1), kept(c.n, 1);
    const int* flag = c.cancelled ? &cancel : nullptr;
    const int want = SolveSymmetricTruncated(LowerOnly(A), fresh, b, nullptr, flag, -1e-12, nullptr);
    EXPECT_EQ(SolveSymmetricTruncated(LowerOnly(A), kept, b, nullptr, flag, -1e-12, nullptr, &work), want);
    EXPECT_EQ(std::memcmp(kept.data, fresh.data, sizeof(double) * size_t(c.n)), 0);
  }
}

// The fast form agrees with the library's to an ulp or so, and hands the
// extremes (overflowing or underflowing squares, infinities, NaN) to it.
TEST(SymSolve, FastHypotAgreesWithTheLibrary) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double a, b;
  } cases[] = {{3, 4},      {-3, 4},     {1, 1e-9},    {1e-9, 1},   {0, 0},       {0, -2.5},
               {1e200, 1e200}, {1e-200, 3e-200}, {1e149, 1e-160}, {5e-324, 0}, {1e308, 1e308},
               {inf, 1},    {1, -inf},   {0.1, 0.7}};
  for (const auto& c : cases) {
    const double want = std::hypot(c.a, c.b), got = FastHypot(c.a, c.b);
    if (std::isinf(want))
      EXPECT_EQ(got, want);
    else
      EXPECT_NEAR(got, want, 2.3e-16 * want) << c.a << " " << c.b;
  }
  EXPECT_TRUE(std::isnan(FastHypot(std::nan(""), 1.0)));
}

TEST(SymSolve, RaisedFlagZeroesTheSolution) {
  // 400 x 400 is past the size from which the flag is read; below it the
  // flag is ignored.
  for (int n : {400, 100}) {
    std::vector<double> values(size_t(n), 2.0);
    const Matrix A = WithEigenvalues(values, 9), b = Rhs(n);
    Matrix x(n, 1);
    for (int i = 0; i < n; ++i) x.data[i] = 7;
    const int cancel = 1;
    const int res = SolveSymmetricTruncated(A, x, b, nullptr, &cancel, -1e-12, nullptr);
    if (n * n >= kSymSolveCancelMinElements) {
      EXPECT_EQ(res, -1);
      for (int i = 0; i < n; ++i) ASSERT_EQ(x.data[i], 0.0);
    } else {
      EXPECT_EQ(res, 0);
      EXPECT_NEAR(x.data[1], b.data[1] / 2.0, 1e-12);
    }
  }
}

}  // namespace
