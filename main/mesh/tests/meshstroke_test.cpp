// Paint stroke storage: appending counts the point in the last stroke,
// deleting a stroke closes the gap in the points and in the later headers'
// first keys, deleting all empties both lists.
#include "mesh/meshstroke.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "mesh/tests/meshfixture.h"

namespace {

// Fixture for the stroke tests. All strokes of a mesh share one point list, and each header holds
// the index of its first point and a count. Consecutive headers therefore have to meet without
// gaps, which the tests check by comparing headers and points together.
class MeshStrokeTest : public MeshTest {
 protected:
  // A mesh with strokes of the given point counts; point k is (k, 10 k).
  int MeshWithStrokes(const std::vector<int>& counts) {
    const int m = MeshWith({{0, 0, 0}});
    int k = 0;
    for (int c : counts) {
      StrokeHeader h{};
      h.density = -0.5f;
      // The first key is taken before any point is added, and the count starts at 0 and grows with
      // each append. Counts {3, 2} give the headers (0, 3) and (3, 2).
      h.firstKey = scene.GetSafeCount(A_MESH, m, MeshF::StrokePoints);
      h.keyType = 1;
      SetStrokeHeader(&scene, m, scene.GetSafeCount(A_MESH, m, MeshF::StrokeHeaders), h);
      // k runs on across strokes, so a point's x is its original index and shows which points
      // survive a deletion.
      for (int i = 0; i < c; ++i, ++k) AddStrokePoint(&scene, m, Point{double(k), 10.0 * k});
    }
    return m;
  }
  std::vector<std::pair<int, int>> Headers(int m) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < scene.GetSafeCount(A_MESH, m, MeshF::StrokeHeaders); ++i) {
      const StrokeHeader h = GetStrokeHeader(&scene, m, i);
      out.emplace_back(h.firstKey, h.keyCount);
    }
    return out;
  }
  std::vector<double> PointXs(int m) {
    std::vector<double> out;
    for (int i = 0; i < scene.GetSafeCount(A_MESH, m, MeshF::StrokePoints); ++i) {
      Point p{};
      scene.Get(DT_POINT, &p, sizeof p, A_MESH, m, MeshF::StrokePoints, i);
      // Ties y to x, so that comparing the x values alone is enough to check whole points.
      EXPECT_EQ(p.y, 10 * p.x);
      out.push_back(p.x);
    }
    return out;
  }
};

TEST_F(MeshStrokeTest, AppendingCountsThePointInTheLastStroke) {
  const int m = MeshWithStrokes({3, 2});
  EXPECT_EQ(AddStrokePoint(&scene, m, Point{5, 50}), 1);
  EXPECT_EQ(Headers(m), (std::vector<std::pair<int, int>>{{0, 3}, {3, 3}}));
  EXPECT_EQ(PointXs(m), (std::vector<double>{0, 1, 2, 3, 4, 5}));
  // Appending rewrites the header's count and must keep its other fields.
  EXPECT_EQ(GetStrokeHeader(&scene, m, 1).density, -0.5f);
}

TEST_F(MeshStrokeTest, DeletingAStrokeClosesTheGap) {
  // The strokes start at 0, 3 and 5. Deleting stroke 1 removes points 3 and 4 and moves the last
  // header from 5 to 3. The indexes 3 and -1 name no stroke and change nothing.
  struct Case {
    int index;
    std::vector<std::pair<int, int>> headers;
    std::vector<double> points;
  } cases[] = {
      {1, {{0, 3}, {3, 4}}, {0, 1, 2, 5, 6, 7, 8}},
      {0, {{0, 2}, {2, 4}}, {3, 4, 5, 6, 7, 8}},
      {2, {{0, 3}, {3, 2}}, {0, 1, 2, 3, 4}},
      {3, {{0, 3}, {3, 2}, {5, 4}}, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {-1, {{0, 3}, {3, 2}, {5, 4}}, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    const int m = MeshWithStrokes({3, 2, 4});
    DeleteStroke(&scene, m, c.index);
    EXPECT_EQ(Headers(m), c.headers) << c.index;
    EXPECT_EQ(PointXs(m), c.points) << c.index;
  }
}

TEST_F(MeshStrokeTest, DeletingAStrokeWhoseHeaderClaimsMissingPointsRemovesOnlyHeldOnes) {
  // Only the part of the claimed range that overlaps the nine held points is removed, and later
  // headers move down by that number. First key -1 with count 3 covers -1 to 1, so points 0 and 1
  // go and the last header drops from 5 to 3. A negative count removes no points.
  struct Case {
    int index, firstKey, keyCount;
    std::vector<std::pair<int, int>> headers;
    std::vector<double> points;
  } cases[] = {
      {1, 1 << 30, 2, {{0, 3}, {5, 4}}, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {1, -7, 2, {{0, 3}, {5, 4}}, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {1, -1, 3, {{0, 3}, {3, 4}}, {2, 3, 4, 5, 6, 7, 8}},
      {2, 5, 1 << 30, {{0, 3}, {3, 2}}, {0, 1, 2, 3, 4}},
      {0, 0, -4, {{3, 2}, {5, 4}}, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    const int m = MeshWithStrokes({3, 2, 4});
    // Reads the header back first so that only the key and count are altered.
    StrokeHeader h = GetStrokeHeader(&scene, m, c.index);
    h.firstKey = c.firstKey;
    h.keyCount = c.keyCount;
    SetStrokeHeader(&scene, m, c.index, h);
    DeleteStroke(&scene, m, c.index);
    EXPECT_EQ(Headers(m), c.headers) << c.index;
    EXPECT_EQ(PointXs(m), c.points) << c.index;
  }
}

TEST_F(MeshStrokeTest, AnEmptyStrokeCanBeDeletedAndAppendedAfter) {
  // The empty stroke shares first key 2 with the stroke after it, so deleting it must move neither
  // points nor keys.
  const int m = MeshWithStrokes({2, 0, 1});
  DeleteStroke(&scene, m, 1);
  EXPECT_EQ(Headers(m), (std::vector<std::pair<int, int>>{{0, 2}, {2, 1}}));
  AddStrokePoint(&scene, m, Point{3, 30});
  EXPECT_EQ(Headers(m), (std::vector<std::pair<int, int>>{{0, 2}, {2, 2}}));
}

TEST_F(MeshStrokeTest, DeletingAllEmptiesBothListsAndIsOneUndoStep) {
  const int m = MeshWithStrokes({3, 2});
  // Closes the step that built the strokes, so the undo below takes back only the deletion.
  AcceptStep();
  DeleteAllStrokes(&scene, m);
  EXPECT_TRUE(Headers(m).empty());
  EXPECT_TRUE(PointXs(m).empty());
  DeleteAllStrokes(&scene, m);  // nothing left: nothing changes
  EXPECT_TRUE(Headers(m).empty());
  UndoStep();
  EXPECT_EQ(Headers(m), (std::vector<std::pair<int, int>>{{0, 3}, {3, 2}}));
  EXPECT_EQ(PointXs(m).size(), 5u);
}

TEST_F(MeshStrokeTest, AppendingWithoutAHeaderStops) {
  const int m = MeshWith({{0, 0, 0}});
  // The death check runs the call in a child process, so the stop does not end the test run.
  EXPECT_DEATH(AddStrokePoint(&scene, m, Point{0, 0}), "sidx >= 0");
}

TEST_F(MeshStrokeTest, AppendingToHeadersThatDoNotCoverThePointsStops) {
  const int m = MeshWithStrokes({2});
  const Point stray{9, 90};
  // Writes a third point without counting it. The header ends at 0 + 2 while the list holds 3, so
  // the next append has to stop.
  scene.Set(DT_POINT, &stray, sizeof stray, A_MESH, m, MeshF::StrokePoints, 2);
  EXPECT_DEATH(AddStrokePoint(&scene, m, Point{3, 30}), "skh\\.start \\+ skh\\.count == pidx");
}

}  // namespace
