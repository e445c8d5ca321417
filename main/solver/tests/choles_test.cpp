/*
 * Checks the dense Cholesky solve on generated systems and on small hand-made matrices, both
 * without a pool and with pools of several sizes. Solutions are judged by their residual, and pool
 * runs are also compared bit for bit with one another. Further cases pin down the return codes for
 * bad pivots and a raised stop flag, the outputs that must stay untouched then, and the reuse of
 * workspace buffers. A workspace is zeroed, given its threads by InitThreads, passed to the solves
 * and then released, in that order.
 */
#include "solver/choles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <random>
#include <vector>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "solver/tests/testpools.h"

namespace {

Matrix Col(const std::vector<double>& v) {
  Matrix M(static_cast<int64_t>(v.size()), 1);
  for (size_t i = 0; i < v.size(); ++i) M.data[i] = v[i];
  return M;
}

// G Gᵀ + m I with G random: symmetric positive definite, with a spread of
// diagonal values so the pivot orders differ from the natural one.
Matrix RandomSpd(int m, uint64_t seed) {
  // The generator is seeded per call, so the same m and seed give the same matrix again; the
  // lower-triangle test relies on this to get two equal copies.
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> g(static_cast<size_t>(m) * m);
  for (double& d : g) d = u(rng);
  Matrix A(m, m);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < m; ++j) {
      double s = 0;
      for (int k = 0; k < m; ++k) s += g[size_t(i) * m + k] * g[size_t(j) * m + k];
      // The added diagonal term cycles with the row: for m = 5 it is 5 in row 0, 20 in row 3 and
      // 25 in row 4.
      A.At(i, j) = s + (i == j ? m * (1.0 + (i % 7)) : 0.0);
    }
  return A;
}

// Largest absolute entry of Ax - b divided by the largest absolute entry of b, so b needs at least
// one non-zero entry. It reads the full matrix, both triangles.
double ResidualNorm(const Matrix& A, const Matrix& x, const Matrix& b) {
  double worst = 0, scale = 0;
  for (int64_t i = 0; i < A.m; ++i) {
    double s = 0;
    for (int64_t j = 0; j < A.n; ++j) s += A.At(i, j) * x.data[j];
    worst = std::fmax(worst, std::fabs(s - b.data[i]));
    scale = std::fmax(scale, std::fabs(b.data[i]));
  }
  return worst / scale;
}

// 0 selects the path without a pool; the other counts take the pool path.
const int kThreadCounts[] = {0, 1, 4, 15};

TEST(CholAxb, SolvesSpdSystemsAtEveryThreadCount) {
  for (int m : {1, 2, 5, 47, 48, 49, 97, 150}) {
    Matrix A = RandomSpd(m, 40 + m);
    std::vector<double> bv(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) bv[size_t(i)] = std::sin(i + 1.0) * 10;
    Matrix b = Col(bv);
    // A is solved once per thread count, so it has to survive each call; this copy shows whether
    // it did.
    Matrix copy(m, m);
    std::memcpy(copy.data, A.data, sizeof(double) * size_t(m) * m);
    std::vector<double> poolResult;
    for (int threads : kThreadCounts) {
      UsePool use(threads);
      CholWorkspace work{};
      CholWorkspace::InitThreads(&work, threads);
      Matrix x(m, 1), diag;
      int stop = 0;
      ASSERT_EQ(CholAxb(A, x, b, &diag, &work, &stop), 0) << m << " at " << threads;
      EXPECT_LT(ResidualNorm(A, x, b), 1e-10) << m << " at " << threads;
      // The largest diagonal is pivoted (or sorted) first in both paths.
      double top = 0;
      for (int i = 0; i < m; ++i) top = std::fmax(top, A.At(i, i));
      // Exact equality holds because nothing has been subtracted from the first pivot yet: it is
      // the plain square root of the largest diagonal entry.
      EXPECT_EQ(diag.data[0], std::sqrt(top)) << m << " at " << threads;
      EXPECT_EQ(std::memcmp(copy.data, A.data, sizeof(double) * size_t(m) * m), 0) << "A changed";
      // The pool path repeats bit for bit whatever the thread count.
      if (threads > 0) {
        // The run without a pool is left out here and is held to the residual limit alone, since
        // its pivot order can give other rounding.
        std::vector<double> got(x.data, x.data + m);
        if (poolResult.empty())
          poolResult = got;
        else
          EXPECT_EQ(got, poolResult) << m << " at " << threads;
      }
      CholWorkspace::Release(&work);
    }
  }
}

// Only the lower triangle with diagonal is read, and a call without a
// workspace gives the same solution as one with.
TEST(CholAxb, ReadsLowerTriangleOnly) {
  const int m = 70;
  Matrix A = RandomSpd(m, 7), B = RandomSpd(m, 7);
  // NaN spreads through arithmetic, so a value used from above the diagonal would show up in x2
  // and break the comparison with x1.
  for (int i = 0; i < m; ++i)
    for (int j = i + 1; j < m; ++j) B.At(i, j) = NAN;
  std::vector<double> bv(m, 1.0);
  Matrix b = Col(bv);
  for (int threads : {0, 4}) {
    UsePool use(threads);
    Matrix x1(m, 1), x2(m, 1);
    CholWorkspace work{};
    CholWorkspace::InitThreads(&work, threads);
    ASSERT_EQ(CholAxb(A, x1, b, nullptr, &work, nullptr), 0);
    ASSERT_EQ(CholAxb(B, x2, b, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(std::memcmp(x1.data, x2.data, sizeof(double) * m), 0) << threads;
    CholWorkspace::Release(&work);
  }
}

struct PivotCase {
  const char* name;
  std::vector<double> a;  // row-major, square
  int sequential;         // result without a pool
  int parallel;           // result with one
};

TEST(CholAxb, ZeroPivotCounts) {
  std::vector<double> bad(60 * 60, 0.0);  // 60 x 60 diagonal, one entry -1
  // In a matrix 60 wide, i * 61 is i * 60 + i, the diagonal entry of row i.
  for (int i = 0; i < 60; ++i) bad[size_t(i) * 61] = i == 52 ? -1.0 : 2.0;
  // The two expected results count differently. In the case of 60, the run without a pool gives 1,
  // the one pivot left after 59 good ones; the pool run gives 60, the place of -1 in descending
  // order. For the 2x2 of ones, the second pivot becomes 1 - 1 = 0, which gives 1 and 2.
  const PivotCase cases[] = {
      {"ones 2x2", {1, 1, 1, 1}, 1, 2},
      {"zero 1x1", {0}, 1, 1},
      {"negative 1x1", {-3}, 1, 1},
      {"one bad pivot of 60", bad, 1, 60},
      // A NaN pivot is no pivot: it must not pass into the square root and
      // come back as a solution.
      {"NaN on the diagonal", {NAN, 0, 0, 1}, 2, 2},
      {"NaN below the first pivot", {4, 0, NAN, 1}, 1, 2},
  };
  for (const PivotCase& c : cases) {
    // The side follows from the element count: 3600 values make a 60 x 60 matrix.
    const int m = static_cast<int>(std::lround(std::sqrt(double(c.a.size()))));
    Matrix A(m, m);
    std::memcpy(A.data, c.a.data(), sizeof(double) * c.a.size());
    Matrix b = Col(std::vector<double>(size_t(m), 1.0));
    for (int threads : {0, 4}) {
      UsePool use(threads);
      Matrix x(m, 1), diag(1, 1);
      // 42 marks both outputs, so a write on the failing path becomes visible.
      x.data[0] = 42;
      diag.data[0] = 42;
      EXPECT_EQ(CholAxb(A, x, b, &diag, nullptr, nullptr), threads ? c.parallel : c.sequential)
          << c.name << " at " << threads;
      EXPECT_EQ(x.data[0], 42) << "x written: " << c.name;
      EXPECT_EQ(diag.data[0], 42) << "diagOut written: " << c.name;
    }
  }
}

TEST(CholAxb, OneByOneAndEmpty) {
  for (int threads : {0, 4}) {
    UsePool use(threads);
    Matrix A = Col({4.0}), x(1, 1), b = Col({3.0});
    ASSERT_EQ(CholAxb(A, x, b, nullptr, nullptr, nullptr), 0);
    // Exact because each step is representable in binary: the root of 4 is 2, then 3 / 2 = 1.5 and
    // 1.5 / 2 = 0.75.
    EXPECT_EQ(x.data[0], 0.75);
    Matrix E, xe(0, 1), be(0, 1);
    EXPECT_EQ(CholAxb(E, xe, be, nullptr, nullptr, nullptr), 0);
  }
}

TEST(CholAxb, StopFlagEndsThePoolPathUnsolved) {
  UsePool use(4);
  const int m = 100;
  Matrix A = RandomSpd(m, 3), x(m, 1), b = Col(std::vector<double>(m, 1.0));
  int stop = 1;
  x.data[0] = 42;
  // The stop result is 101 here, one above the highest pivot place of 100, so it can't be mistaken
  // for a failed pivot.
  EXPECT_EQ(CholAxb(A, x, b, nullptr, nullptr, &stop), m + 1);
  EXPECT_EQ(x.data[0], 42);
}

// Repeated solves of one size keep the workspace's buffers. Which pool
// thread takes a panel is the schedule's choice, so every per-thread matrix
// that has storage must keep it, whichever threads used them.
TEST(CholAxb, WorkspaceOnlyGrows) {
  for (int threads : {0, 4}) {
    UsePool use(threads);
    CholWorkspace work{};
    CholWorkspace::InitThreads(&work, threads);
    Matrix A = RandomSpd(200, 9), x(200, 1), b = Col(std::vector<double>(200, 1.0));
    // The smaller system runs between the large ones: a workspace that shrank to 30 would have to
    // allocate again for 200.
    Matrix A2 = RandomSpd(30, 10), x2(30, 1), b2 = Col(std::vector<double>(30, 1.0));
    ASSERT_EQ(CholAxb(A, x, b, nullptr, &work, nullptr), 0);
    ASSERT_EQ(CholAxb(A2, x2, b2, nullptr, &work, nullptr), 0);
    EXPECT_LT(ResidualNorm(A2, x2, b2), 1e-10);
    ASSERT_EQ(CholAxb(A, x, b, nullptr, &work, nullptr), 0);
    // The pointers are taken after solves of both sizes, when the buffers have reached their full
    // size.
    const double* factor = work.factor;
    const double* scratch = work.scratch;
    std::vector<const double*> prods;
    // Without a pool this list stays empty, and the check of the per-thread matrices below has
    // nothing to visit.
    for (int t = 0; t < threads; ++t) prods.push_back(work.threadMats[t].data);
    for (int again = 0; again < 3; ++again) {
      ASSERT_EQ(CholAxb(A2, x2, b2, nullptr, &work, nullptr), 0);
      ASSERT_EQ(CholAxb(A, x, b, nullptr, &work, nullptr), 0);
    }
    EXPECT_LT(ResidualNorm(A, x, b), 1e-10);
    EXPECT_EQ(work.factor, factor);
    EXPECT_EQ(work.capacity, 200);
    EXPECT_EQ(work.scratch, scratch);
    // A thread with no storage at the snapshot may still get its first panel in a later round, so
    // null entries are skipped.
    for (int t = 0; t < threads; ++t)
      if (prods[t]) {
        EXPECT_EQ(work.threadMats[t].data, prods[t]) << "thread " << t;
      }
    CholWorkspace::Release(&work);
    EXPECT_EQ(work.factor, nullptr);
  }
}

TEST(CholAxb, PrePivotOrderKeepsIndexOrderOnTies) {
  CholDiagPair p[] = {{1.0, 3}, {2.0, 4}, {1.0, 0}, {2.0, 1}, {5.0, 2}};
  // qsort promises no order for equal elements, so the comparison itself must break ties by index:
  // 5.0 comes first, then 2.0 at indices 1 and 4, then 1.0 at 0 and 3.
  std::qsort(p, 5, sizeof p[0], CompareDiagDesc);
  const int order[] = {2, 1, 4, 0, 3};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(p[i].index, order[i]);
}

// Each call breaks one shape rule and keeps the ones checked before it. EXPECT_EXIT runs the call
// in a child process and needs both the SIGILL and the matching text on stderr.
TEST(CholAxbDeath, WrongShapesAssert) {
  Matrix A(3, 2), x(3, 1), b(3, 1), S(3, 3), x2(2, 1), b2(2, 1);
  EXPECT_EXIT(CholAxb(A, x, b, nullptr, nullptr, nullptr), testing::KilledBySignal(SIGILL),
              "m == n");
  EXPECT_EXIT(CholAxb(S, x2, b, nullptr, nullptr, nullptr), testing::KilledBySignal(SIGILL),
              "x.m == m && x.n == 1");
  EXPECT_EXIT(CholAxb(S, x, b2, nullptr, nullptr, nullptr), testing::KilledBySignal(SIGILL),
              "b.m == m && b.n == 1");
}

}  // namespace
