#include "solver/chofast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "solver/choles.h"
#include "solver/tests/testpools.h"

namespace {

// A tiled symmetric positive definite system: random values in the blocks
// the pattern allows (diagonal tiles always), zeros elsewhere, and a
// dominant diagonal. The map holds 128 for every allowed block below the
// diagonal.
struct TiledSystem {
  std::vector<int32_t> tileStart;
  std::vector<uint8_t> map;
  Matrix A;
  Matrix b;
  uint32_t nTile() const { return static_cast<uint32_t>(tileStart.size() - 1); }
};

using Pattern = bool (*)(int r, int c);  // r > c: may block (r, c) be non-zero

TiledSystem MakeSystem(const std::vector<int>& widths, Pattern allowed, uint64_t seed) {
  TiledSystem s;
  s.tileStart.push_back(0);
  for (int w : widths) s.tileStart.push_back(s.tileStart.back() + w);
  const int nt = static_cast<int>(widths.size());
  const int m = s.tileStart.back();
  s.map.assign(size_t(nt) * nt, 0);
  std::vector<int> tileOf(static_cast<size_t>(m));
  for (int k = 0; k < nt; ++k)
    for (int i = s.tileStart[k]; i < s.tileStart[k + 1]; ++i) tileOf[size_t(i)] = k;
  for (int r = 0; r < nt; ++r)
    for (int c = 0; c < r; ++c)
      if (allowed(r, c)) s.map[size_t(r) * nt + c] = 128;
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  s.A = Matrix(m, m);
  std::memset(s.A.data, 0, sizeof(double) * size_t(m) * m);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < i; ++j) {
      const int r = tileOf[size_t(i)], c = tileOf[size_t(j)];
      if (r == c || s.map[size_t(r) * nt + c]) s.A.At(i, j) = s.A.At(j, i) = u(rng);
    }
  for (int i = 0; i < m; ++i) {
    double sum = 1.0;
    for (int j = 0; j < m; ++j) sum += std::fabs(s.A.At(i, j));
    s.A.At(i, i) = sum * (1.0 + 0.5 * u(rng) * u(rng));
  }
  s.b = Matrix(m, 1);
  for (int i = 0; i < m; ++i) s.b.data[i] = 10.0 * std::sin(i + 1.0);
  return s;
}

Matrix Copy(const Matrix& M) {
  Matrix C(M.m, M.n);
  if (M.m * M.n != 0) std::memcpy(C.data, M.data, sizeof(double) * size_t(M.m * M.n));
  return C;
}

bool Banded(int r, int c) { return r - c == 1; }
bool Wide(int r, int c) { return r - c <= 2 || c == 0; }
bool NoCoupling(int, int) { return false; }
bool Arrow(int, int c) { return c == 0; }
bool Dense(int, int) { return true; }

struct SolveCase {
  const char* name;
  std::vector<int> widths;
  Pattern pattern;
};

const SolveCase kSolveCases[] = {
    {"one tile", {37}, Dense},
    {"banded, partial last tile", {16, 16, 16, 16, 5}, Banded},
    {"wide band with a first column", {7, 12, 3, 9, 14, 6, 11}, Wide},
    {"an empty tile inside", {9, 0, 8, 10}, Wide},
    {"a tile wider than 256", {300, 20, 15}, Dense},
    {"arrow", {10, 12, 8}, Arrow},
};

// The solution agrees with the dense Cholesky solve, and is bit for bit
// the same at every thread count.
TEST(FastCholAxb, AgreesWithDenseSolveAtEveryThreadCount) {
  for (const SolveCase& c : kSolveCases) {
    SCOPED_TRACE(c.name);
    const TiledSystem s = MakeSystem(c.widths, c.pattern, c.widths.size() * 7 + 1);
    const int64_t m = s.A.m;
    Matrix ref(m, 1);
    ASSERT_EQ(CholAxb(s.A, ref, s.b, nullptr, nullptr, nullptr), 0);
    std::vector<double> first;
    for (int threads : {0, 1, 4, 15}) {
      SCOPED_TRACE(threads);
      UsePool pool(threads);
      Matrix A = Copy(s.A);
      std::vector<uint8_t> map = s.map;
      Matrix x(m, 1), diag;
      ASSERT_EQ(FastCholAxb(A, x, s.b, s.nTile(), s.tileStart.data(), map.data(), &diag, nullptr,
                            nullptr),
                -1);
      double scale = 0;
      for (int64_t i = 0; i < m; ++i) scale = std::fmax(scale, std::fabs(ref.data[i]));
      for (int64_t i = 0; i < m; ++i) EXPECT_NEAR(x.data[i], ref.data[i], 1e-12 * scale) << i;
      ASSERT_EQ(diag.m, m);
      for (int64_t i = 0; i < m; ++i) EXPECT_EQ(diag.data[i], A.At(i, i));
      if (first.empty())
        first.assign(x.data, x.data + m);
      else
        EXPECT_EQ(0, std::memcmp(first.data(), x.data, sizeof(double) * size_t(m)));
    }
  }
}

// The map afterwards: marks of blocks that were non-zero are kept, every
// block the factor fills in gets 1, the rest stay 0.
TEST(FastCholAxb, MarksFillInOnly) {
  struct Case {
    const char* name;
    std::vector<int> widths;
    Pattern pattern;
    std::vector<std::pair<int, int>> fill;
  } cases[] = {
      {"block diagonal", {6, 9, 4, 7}, NoCoupling, {}},
      {"banded", {5, 6, 7, 8}, Banded, {}},
      {"arrow", {10, 12, 8}, Arrow, {{2, 1}}},
      {"arrow of four", {4, 5, 6, 7}, Arrow, {{2, 1}, {3, 1}, {3, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UsePool pool(4);
    const TiledSystem s = MakeSystem(c.widths, c.pattern, 3);
    Matrix A = Copy(s.A);
    std::vector<uint8_t> map = s.map;
    for (auto [r, col] : c.fill) map[size_t(r) * s.nTile() + col] = 0;
    Matrix x(A.m, 1);
    ASSERT_EQ(FastCholAxb(A, x, s.b, s.nTile(), s.tileStart.data(), map.data(), nullptr, nullptr,
                          nullptr),
              -1);
    std::vector<uint8_t> want = s.map;
    for (auto [r, col] : c.fill) want[size_t(r) * s.nTile() + col] = 1;
    EXPECT_EQ(map, want);
  }
}

// With no coupling the tiles are solved apart: each tile's part of x is
// the solve of that tile alone, bit for bit, and the zero blocks stay 0.
TEST(FastCholAxb, BlockDiagonalSolvesEachTileAlone) {
  UsePool pool(4);
  const TiledSystem s = MakeSystem({6, 9, 4, 7}, NoCoupling, 5);
  Matrix A = Copy(s.A);
  std::vector<uint8_t> map = s.map;
  Matrix x(A.m, 1);
  ASSERT_EQ(
      FastCholAxb(A, x, s.b, s.nTile(), s.tileStart.data(), map.data(), nullptr, nullptr, nullptr),
      -1);
  for (uint32_t k = 0; k < s.nTile(); ++k) {
    const int s0 = s.tileStart[k], w = s.tileStart[k + 1] - s0;
    Matrix T(w, w), tb(w, 1), tx(w, 1);
    for (int i = 0; i < w; ++i) {
      tb.data[i] = s.b.data[s0 + i];
      for (int j = 0; j < w; ++j) T.At(i, j) = s.A.At(s0 + i, s0 + j);
    }
    const int32_t one[2] = {0, w};
    uint8_t oneMap = 0;
    ASSERT_EQ(FastCholAxb(T, tx, tb, 1, one, &oneMap, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(0, std::memcmp(tx.data, x.data + s0, sizeof(double) * size_t(w))) << k;
    for (int i = s0; i < s0 + w; ++i)
      for (int j = 0; j < s0; ++j) ASSERT_EQ(A.At(i, j), 0.0);
  }
}

// A negative diagonal entry at local index i of tile k, all earlier pivots
// positive: the call returns its row and leaves x and diagOut alone.
TEST(FastCholAxb, ReportsTheRowOfANegativePivot) {
  struct Case {
    std::vector<int> widths;
    int k, i;
  } cases[] = {{{8, 8, 5}, 0, 0}, {{8, 8, 5}, 0, 7}, {{8, 8, 5}, 1, 3}, {{8, 8, 5}, 2, 4},
               {{270, 10}, 0, 260}, {{12}, 0, 11}};
  for (int threads : {0, 4}) {
    UsePool pool(threads);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << threads << " threads, tile " << c.k << " row " << c.i);
      TiledSystem s = MakeSystem(c.widths, Banded, 9);
      const int row = s.tileStart[size_t(c.k)] + c.i;
      s.A.At(row, row) = -1e6;
      Matrix x(s.A.m, 1), diag(1, 1);
      x.data[0] = 42.0;
      diag.data[0] = 7.0;
      EXPECT_EQ(FastCholAxb(s.A, x, s.b, s.nTile(), s.tileStart.data(), s.map.data(), &diag,
                            nullptr, nullptr),
                row);
      EXPECT_EQ(x.data[0], 42.0);
      EXPECT_EQ(diag.m, 1);
      EXPECT_EQ(diag.data[0], 7.0);
    }
  }
}

// A raised stop flag wins over everything, also when the only tile has
// already been factorised; nothing is solved.
TEST(FastCholAxb, StopFlagReturnsWithoutSolving) {
  for (const std::vector<int>& widths : {std::vector<int>{20}, std::vector<int>{8, 8, 8}}) {
    for (int threads : {0, 4}) {
      UsePool pool(threads);
      TiledSystem s = MakeSystem(widths, Banded, 2);
      Matrix x(s.A.m, 1);
      x.data[0] = 42.0;
      int stop = 1;
      EXPECT_EQ(FastCholAxb(s.A, x, s.b, s.nTile(), s.tileStart.data(), s.map.data(), nullptr,
                            nullptr, &stop),
                kFastCholStopped);
      EXPECT_EQ(x.data[0], 42.0);
    }
  }
}

// The workspace's per-thread matrices are used and kept; an empty system
// returns 0 at once.
TEST(FastCholAxb, UsesTheWorkspaceAndHandlesAnEmptySystem) {
  UsePool pool(4);
  CholWorkspace work;
  std::memset(static_cast<void*>(&work), 0, sizeof(work));
  CholWorkspace::InitThreads(&work, ThePool->threads);
  TiledSystem s = MakeSystem({9, 9, 9}, Wide, 4);
  Matrix A = Copy(s.A), x(s.A.m, 1), ref(s.A.m, 1);
  std::vector<uint8_t> map = s.map;
  ASSERT_EQ(FastCholAxb(A, x, s.b, 3, s.tileStart.data(), map.data(), nullptr, &work, nullptr), -1);
  ASSERT_EQ(FastCholAxb(s.A, ref, s.b, 3, s.tileStart.data(), s.map.data(), nullptr, nullptr,
                        nullptr),
            -1);
  EXPECT_EQ(0, std::memcmp(x.data, ref.data, sizeof(double) * size_t(s.A.m)));
  EXPECT_NE(work.threadMats[0].data, nullptr);
  CholWorkspace::Release(&work);

  Matrix e0(0, 0), ex(0, 1), eb(0, 1);
  const int32_t start[1] = {0};
  EXPECT_EQ(FastCholAxb(e0, ex, eb, 0, start, nullptr, nullptr, nullptr, nullptr), 0);
}

}  // namespace
