/*
 * Drives FindOrAddVertex on fresh indexes and checks the numbers it returns, the count and the
 * tree behind it. One test pins which points weld into one number. The other two feed insertion
 * orders that would degenerate an unbalanced tree, then compare its height with a logarithmic
 * bound and the root's size with the count.
 */
#include "duzeruzur/vtxfind.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(VertexIndexTest, NumbersDistinctPointsInOrderOfFirstOffer) {
  VertexIndex x;
  struct Case {
    double p[3];
    int number;
  } cases[] = {
      {{1, 2, 3}, 0},
      {{1, 2, 3}, 0},
      {{1, 2, std::nextafter(3.0, 4.0)}, 1},  // any difference at all
      {{0.0, 5, 5}, 2},
      {{-0.0, 5, 5}, 2},                       // 0.0 and -0.0 weld
      {{0, -0.0, 0}, 3},
      {{0, 0, -0.0}, 3},
      {{-1, 2, 3}, 4},
      {{1, 2, 3}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FindOrAddVertex(&x, c.p), c.number) << c.p[0] << " " << c.p[1] << " " << c.p[2];
  EXPECT_EQ(x.count, 5);
  // 0.0 == -0.0 holds, so this check alone cannot tell which of the two was stored; the sign test
  // below does.
  EXPECT_EQ(x.Position(2)[0], 0.0);
  EXPECT_FALSE(std::signbit(x.Position(2)[0]));  // the first offer is kept
}

TEST(VertexIndexTest, AscendingPointsStayBalancedAcrossBlocks) {
  VertexIndex x;
  const int n = 1000000;
  for (int i = 0; i < n; ++i) {
    const double p[3] = {static_cast<double>(i), 0, 0};
    ASSERT_EQ(FindOrAddVertex(&x, p), i);
    // The point numbered kBlockSize - 1 is the last to fit the first block, so one block must
    // still do.
    if (i == VertexIndex::kBlockSize - 1) {
      EXPECT_EQ(x.positionBlocks.Count(), 1);
    }
    if (i == VertexIndex::kBlockSize) {
      EXPECT_EQ(x.positionBlocks.Count(), 2);  // vertex 16384 opens the second block
      EXPECT_EQ(x.nodeBlocks.Count(), 2);
      EXPECT_EQ(x.Position(i), x.positionBlocks[1]);
    }
  }
  EXPECT_EQ(x.Node(x.root).size, n);
  // For a million points log2 is 19.93 and the bound 28.9, where an unbalanced tree would be a
  // chain of 1000000.
  EXPECT_LE(x.Height(), 1.45 * std::log2(static_cast<double>(n)));
  // Every point is found again under its number.
  for (int i = 0; i < n; i += 997) {
    const double p[3] = {static_cast<double>(i), 0, 0};
    ASSERT_EQ(FindOrAddVertex(&x, p), i);
  }
  EXPECT_EQ(x.count, n);
}

TEST(VertexIndexTest, BalancedForEveryInsertionShape) {
  // Descending, zig-zag and by the other coordinates: each rotation case.
  struct Case {
    const char* name;
    void (*point)(int i, double* p);
  } cases[] = {
      {"descending", [](int i, double* p) { p[0] = -i, p[1] = p[2] = 0; }},
      {"zigzag", [](int i, double* p) { p[0] = (i % 2 ? 1 : -1) * (i / 2), p[1] = p[2] = 0; }},
      {"by y then z", [](int i, double* p) { p[0] = 0, p[1] = i / 64, p[2] = (i * 37) % 64; }},
  };
  for (const Case& c : cases) {
    VertexIndex x;
    const int n = 50000;
    for (int i = 0; i < n; ++i) {
      double p[3];
      c.point(i, p);
      FindOrAddVertex(&x, p);
    }
    // Uses x.count rather than n because the zigzag shape offers 0 twice, at i = 0 and i = 1,
    // which leaves 49999 distinct points.
    EXPECT_LE(x.Height(), 1.45 * std::log2(static_cast<double>(x.count))) << c.name;
    EXPECT_EQ(x.Node(x.root).size, x.count) << c.name;
  }
}

}  // namespace
