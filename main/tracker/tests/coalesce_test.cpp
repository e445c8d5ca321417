// Coalescing trackers whose tracks lie on another tracker's solved point.
#include "tracker/coalesce.h"

#include <gtest/gtest.h>

#include <vector>

#include "tracker/tests/cleanupscene.h"

namespace {

TEST(MergePairLists, SumsEqualPairsAndKeepsOrder) {
  std::vector<CoalescePair> total = {{1, 0, 1}, {2, 0, 3}, {1, 2, 0}};
  std::vector<CoalescePair> fresh = {{0.5, 2, 0}, {0.25, 0, 1}, {4, 1, 1}, {0.25, 0, 1}};
  MergePairLists(&fresh, &total);
  const struct {
    int tracked, projected;
    double score;
  } expected[] = {{0, 1, 1.5}, {0, 3, 2}, {1, 1, 4}, {2, 0, 1.5}};
  ASSERT_EQ(total.size(), std::size(expected));
  for (size_t i = 0; i < total.size(); ++i) {
    EXPECT_EQ(total[i].tracked, expected[i].tracked);
    EXPECT_EQ(total[i].projected, expected[i].projected);
    EXPECT_DOUBLE_EQ(total[i].score, expected[i].score);
  }
}

class CoalesceTest : public CleanupScene {
protected:
  static constexpr double kD = 3.0 * 2 / 1920;  // the factory distance, normalised
  // k: solved at X, tracked over kFirst..kLast. j: solved elsewhere, tracked
  // over jFirst..jLast on k's projected point moved right by `offset` x D.
  void Pair(double offset, int kFirst = 0, int kLast = 4, int jFirst = 5, int jLast = 9) {
    const double X[3] = {0.5, 0.3, -4}, elsewhere[3] = {-1, -0.5, -3};
    k = Solved(X, kFirst, kLast);
    j = Solved(elsewhere, jFirst, jLast);
    for (int f = jFirst; f <= jLast; ++f) {
      double u, v;
      Projected(X, f, false, &u, &v);
      scene.SetPos2D(j, f, 7, u + offset * kD, v, true, 0);
    }
  }
  int k = -1, j = -1;
};

TEST_F(CoalesceTest, ConsistencyDecidesThePair) {
  const struct {
    double offset, thres, sharp;
    bool kept;
  } cases[] = {
      {0, 0.9, 0.3, true},        // on the point: consistency 1
      {0.999, 0.9, 0.3, false},   // at the full distance each frame scores 0.7
      {0.999, 0.7, 0.3, true},
      {0.999, 0.9, 0.05, true},   // a soft edge
      {1.05, 0.01, 0.3, false},   // beyond the distance: no sample
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    Pair(c.offset);
    CoalesceState state(&scene, cam.row);
    state.settings.thres = c.thres;
    state.settings.sharp = c.sharp;
    state.Analyse();
    ASSERT_EQ(state.candidates.size(), 2u);
    EXPECT_EQ(state.pairs.size(), c.kept ? 1u : 0u) << c.offset << " " << c.thres;
    if (c.kept) {
      EXPECT_EQ(state.candidates[state.pairs[0].tracked].row, j);
      EXPECT_EQ(state.candidates[state.pairs[0].projected].row, k);
      EXPECT_NEAR(state.pairs[0].score / 5, 1 - c.sharp * c.offset * c.offset, 1e-3);
    }
  }
}

// A solved tracker is a candidate over its valid frames within the shot:
// one tracked on the last frame alone is; one with none is not, and the
// search for its first frame ends at the shot's stop.
TEST_F(CoalesceTest, CandidatesSpanTheirValidFramesWithinTheShot) {
  const double X[3] = {0.5, 0.3, -4};
  const struct {
    int first, last;  // tracked frames
    bool candidate;
  } cases[] = {{kFrames - 1, kFrames - 1, true}, {0, 0, true}, {1, 0, false}};
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    Solved(X, c.first, c.last);
    CoalesceState state(&scene, cam.row);
    state.Analyse();
    ASSERT_EQ(state.candidates.size(), c.candidate ? 1u : 0u) << c.first;
    if (!c.candidate) continue;
    EXPECT_EQ(state.candidates[0].first, c.first);
    EXPECT_EQ(state.candidates[0].last, c.last);
    EXPECT_EQ(state.candidates[0].count, 1);
  }
}

TEST_F(CoalesceTest, OverlappingRangesArePairedOnlyWhenAllowed) {
  for (int nonoverlap : {1, 0}) {
    TearDown();
    SetUp();
    Pair(0, 0, 6, 5, 9);  // k tracked on 0..6, j on 5..9
    CoalesceState state(&scene, cam.row);
    state.settings.nonoverlap_only = nonoverlap;
    state.Analyse();
    EXPECT_EQ(state.pairs.size(), nonoverlap ? 0u : 1u);
  }
}

TEST_F(CoalesceTest, MergingDeletesOnlyTheAbsorbedTracker) {
  ObjRef other = scene.NewObject(1);
  const int theirs = scene.CreateTracker(other.row);
  scene.SetDouble(0.25, A_TRACKER, theirs, TrkF::Error);  // marks the row
  scene.activeObject = cam;
  scene.RebuildObjectTrackerLists();
  Pair(0);
  scene.SetSelected(theirs, 1);
  CoalesceState state(&scene, cam.row);
  state.Analyse();
  EXPECT_EQ(state.CountEliminated(), 1);
  ASSERT_EQ(state.ApplyMerges(), 1);
  ASSERT_EQ(scene.TrackerCount(), 2);
  EXPECT_EQ(scene.GetDouble(A_TRACKER, 0, TrkF::Error), 0.25);
  // j (now row 1) carries k's frames.
  for (int f : {0, 9}) EXPECT_TRUE(scene.GetPos2D(1, f, nullptr, nullptr) & kTrkValid) << f;
  EXPECT_EQ(state.candidates[0].row, -1);
  EXPECT_EQ(state.candidates[1].row, 1);
}

}  // namespace
