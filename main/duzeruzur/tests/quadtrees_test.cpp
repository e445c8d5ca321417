#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "duzeruzur/vedgecache.h"
#include "duzeruzur/vquad.h"
#include "duzeruzur/vsegcache.h"

namespace {

TEST(QuadRouteTest, StraddleRule) {
  const double node[4] = {0, 0, 8, 8};  // centre (4, 4)
  struct Case {
    double b[4];
    int mask;
  } cases[] = {
      {{1, 1, 2, 2}, 1},        {{5, 1, 6, 2}, 2},     {{1, 5, 2, 6}, 4},      {{5, 5, 6, 6}, 8},
      {{1, 3, 2, 5}, 1 | 4},    // crosses y = 4, covers a quarter of the height
      {{1, 1, 2, 7}, 0},        // crosses it covering 3/4: stays
      {{3, 1, 5, 2}, 1 | 2},    {{3, 5, 5, 6}, 4 | 8}, {{1, 6, 7, 7}, 0},
      {{3, 3, 5, 5}, 0},        // both midlines
      {{4, 1, 4, 2}, 1 | 2},    // an edge on the midline lies on neither side
      {{1, 1, 2, 4}, 1 | 4},
  };
  for (const Case& c : cases) EXPECT_EQ(QuadRoute(node, c.b), c.mask) << c.b[0] << " " << c.b[1] << " " << c.b[2] << " " << c.b[3];
}

TEST(SegmentCacheTest, CrossingsSharedEndsAndCollinearSegments) {
  SegmentCache sc;
  const Point square[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}};
  sc.AddPolyline(square, 5);
  ASSERT_EQ(sc.starts.Count(), 4);
  struct Case {
    double x0, y0, x1, y1;
    int skipShared;
    int found;  // segment index, -1 none
    double t;
  } cases[] = {
      {2, 2, 6, 2, 0, 1, 0.5},      // through the right side
      {2, -2, 2, 2, 0, 0, 0.5},     // through the bottom
      {1, 1, 3, 3, 0, -1, 0},       // inside
      {4, 4, 6, 6, 0, 1, 0},        // from a shared corner: found with t = 0 ...
      {4, 4, 6, 6, 1, -1, 0},       // ... but not with skipShared
      {1, 0, 3, 0, 0, -1, 0},       // collinear with the bottom: never
      {-1, 0, 5, 0, 0, 1, 5.0 / 6}, // collinear overlap of the bottom, crossing the right side
      {-1, 4.5, 5, 4.5, 0, -1, 0},  // above
  };
  for (const Case& c : cases) {
    double t = -9;
    const int got = sc.FindCrossing(sc.root, &t, c.skipShared, c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(got, c.found) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1 << " " << c.skipShared;
    if (got >= 0 && got == c.found) {
      EXPECT_NEAR(t, c.t, 1e-12);
    }
  }
}

TEST(SegmentCacheTest, ManySegmentsSplitAndRemoveFindsEveryCopy) {
  // A fan of 40 short spokes and one long chord: leaves split, the chord
  // stays high by the straddle rule, and every spoke is still found.
  SegmentCache sc;
  std::vector<Point> pts;
  std::vector<int32_t> pairs;
  for (int i = 0; i < 40; ++i) {
    const double a = 2 * M_PI * i / 40;
    pts.push_back({50 + 10 * std::cos(a), 50 + 10 * std::sin(a)});
    pts.push_back({50 + 12 * std::cos(a), 50 + 12 * std::sin(a)});
    pairs.push_back(2 * i), pairs.push_back(2 * i + 1);
  }
  pts.push_back({0, 50}), pts.push_back({100, 51});
  pairs.push_back(80), pairs.push_back(81);
  sc.bounds[0] = sc.bounds[1] = 0;
  sc.bounds[2] = sc.bounds[3] = 100;
  sc.AddSegmentPairs(pts.data(), pairs.data(), 41);
  EXPECT_GT(sc.pool.nodeCount, 1);
  for (int i = 0; i < 40; ++i) {
    const double a = 2 * M_PI * (i + 0.0) / 40, r = 11;
    // A short query across spoke i.
    const double px = 50 + r * std::cos(a), py = 50 + r * std::sin(a), ex = -std::sin(a) * 0.1, ey = std::cos(a) * 0.1;
    EXPECT_EQ(sc.FindCrossing(sc.root, nullptr, 0, px - ex, py - ey, px + ex, py + ey), i) << i;
  }
  EXPECT_EQ(sc.FindCrossing(sc.root, nullptr, 0, 20, 0, 20, 100), 40);
  sc.Remove(40, sc.root);
  EXPECT_EQ(sc.FindCrossing(sc.root, nullptr, 0, 20, 0, 20, 100), -1);
  sc.Remove(7, sc.root);
  const double a = 2 * M_PI * 7 / 40;
  EXPECT_EQ(sc.FindCrossing(sc.root, nullptr, 0, 50 + 11 * std::cos(a) + 0.1 * std::sin(a), 50 + 11 * std::sin(a) - 0.1 * std::cos(a),
                            50 + 11 * std::cos(a) - 0.1 * std::sin(a), 50 + 11 * std::sin(a) + 0.1 * std::cos(a)),
            -1);
  const int added = sc.AddSegment({20, 40}, {20, 60}, 1);
  EXPECT_EQ(sc.FindCrossing(sc.root, nullptr, 0, 15, 50, 25, 50), added);
}

TEST(EdgeCacheTest, NearestPointStrictlyInsideTheRadius) {
  std::vector<Point> pts;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      if ((x + y) % 3 == 0) pts.push_back({x * 1.0, y * 1.0});
  EdgeCache ec;
  ec.Build(pts.data(), static_cast<int>(pts.size()), 1.5);
  EXPECT_EQ(ec.bounds[0], -1.5);
  EXPECT_EQ(ec.bounds[3], 19 + 1.5);
  // Every query against a brute-force search.
  for (double y = -2; y <= 21; y += 0.37) {
    for (double x = -2; x <= 21; x += 0.41) {
      double best = 1.5 * 1.5, want = best;
      int expect = -1;
      for (size_t i = 0; i < pts.size(); ++i) {
        const double d = (pts[i].x - x) * (pts[i].x - x) + (pts[i].y - y) * (pts[i].y - y);
        if (d < want) want = d, expect = static_cast<int>(i);
      }
      const int got = ec.FindNearest(ec.root, &best, x, y);
      ASSERT_EQ(got >= 0, expect >= 0) << x << " " << y;
      if (got >= 0) {
        EXPECT_EQ(best, want) << x << " " << y;
      }
    }
  }
  // Exactly at the radius: not found.
  double best = 1.5 * 1.5;
  EXPECT_EQ(ec.FindNearest(ec.root, &best, 0, -1.5), -1);
  best = 1.5 * 1.5;
  EXPECT_EQ(ec.FindNearest(ec.root, &best, 0, -1.4999), 0);
}

// Seven entries with one zero-size box: without a bound on the depth the
// leaf splits until the child boxes stop shrinking (about a thousand levels
// near 0); with it, the leaf at depth 48 chains buckets and lookups walk the
// chain.
TEST(QuadDepthTest, EqualZeroSizeBoxesStayWithinTheBound) {
  for (double at : {0.3, 1e-300}) {
    SegmentCache sc;
    std::vector<Point> pts(8, Point{at, at});
    pts.push_back({-1, -1}), pts.push_back({1, 1});
    std::vector<int32_t> pairs;
    for (int i = 0; i < 7; ++i) pairs.push_back(i), pairs.push_back(i + 1);
    pairs.push_back(8), pairs.push_back(9);
    sc.bounds[0] = sc.bounds[1] = -1;
    sc.bounds[2] = sc.bounds[3] = 1;
    sc.AddSegmentPairs(pts.data(), pairs.data(), 8);
    EXPECT_LE(QuadMaxDepth(sc.root), 48) << at;
    EXPECT_GE(QuadMaxDepth(sc.root), 10) << at;

    EdgeCache ec;
    std::vector<Point> same(7, Point{at, at});
    same.push_back({-1, -1}), same.push_back({1, 1});
    ec.Build(same.data(), 9, 0);
    EXPECT_LE(QuadMaxDepth(ec.root), 48) << at;
    EXPECT_GE(QuadMaxDepth(ec.root), 10) << at;
    double best = 1;
    const int found = ec.FindNearest(ec.root, &best, at, at);
    EXPECT_TRUE(found >= 0 && found < 7) << at;  // one of the equal points, from the chain
    EXPECT_EQ(best, 0);
  }
}

}  // namespace
