// The peel's choosing loop takes the very trails, in the very order, that
// scoring every candidate every round takes: over deficient steps, past
// the tracker count, with ties in score and error, existing coverage,
// samples outside the grid, trails with no steps, short trails over long shots,
// many trails over the same steps in empty cells, many scored again in a
// round, and on a pool.
#include "tracker/peelchoose.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "core/base/globals.h"
#include "tracker/tests/synthdots.h"

namespace {

struct Case {
  const char* name;
  int frames, candidates, maxCount, perFrame;
  int minSteps, maxSteps;  // of a candidate
  int outsideShare;        // one sample in this many outside the grid; 0 none
  int existing;            // trails of coverage already there
  bool drift;              // trails moving together, so scores tie closely
  int threads;
};

// Candidates numbered by firstBlip; one in five repeats the one before,
// cells and error, and one in seven its cells with another error.
PeelContext MakeContext(const Case& k, unsigned seed) {
  std::mt19937 rng(seed);
  PeelContext c;
  c.first = 2;
  c.last = c.first + k.frames - 1;
  c.frames = k.frames;
  c.maxTrackerCount = k.maxCount;
  c.minTrackersPerFrame = k.perFrame;
  c.grids.assign(k.frames, CoverageGrid{});
  c.weights.assign(k.frames, 0.0);
  c.deficientBefore.assign(k.frames, 0);
  const int driftCol = static_cast<int>(rng() % 3) - 1;
  auto makeTrail = [&](int id) {
    Trail t;
    t.firstBlip = id;
    const int steps = k.minSteps + static_cast<int>(rng() % (k.maxSteps - k.minSteps + 1));
    t.start = c.first + static_cast<int>(rng() % (k.frames - steps));
    t.end = t.start + steps;
    int col = static_cast<int>(rng() % kCoverageCols), row = static_cast<int>(rng() % kCoverageRows);
    for (int f = t.start; f <= t.end; ++f) {
      if (k.drift && f % 4 == 0) col = std::clamp(col + driftCol, 0, kCoverageCols - 1);
      if (!k.drift) col = static_cast<int>(rng() % kCoverageCols), row = static_cast<int>(rng() % kCoverageRows);
      const bool outside = k.outsideShare && rng() % k.outsideShare == 0;
      t.cells.push_back(outside ? -1 : row * kCoverageCols + col);
    }
    t.error = static_cast<float>(rng() % 4) * 0.25f;
    return t;
  };
  for (int e = 0; e < k.existing; ++e) c.AddCoverage(makeTrail(-1));
  for (int i = 0; i < k.candidates; ++i) {
    Trail t = makeTrail(i);
    if (i > 0 && i % 5 == 0) t = c.candidates.back(), t.firstBlip = i;
    if (i > 0 && i % 7 == 0) t.cells = c.candidates.back().cells, t.start = c.candidates.back().start,
                             t.end = c.candidates.back().end, t.error += 0.125f;
    c.candidates.push_back(t);
  }
  return c;
}

// Every candidate scored every round, the first of the greatest score and
// then smallest error taken; left: the candidates not taken, in order.
std::vector<int> ChosenByScoringAll(PeelContext c, std::vector<int>* left) {
  const int M = c.maxTrackerCount, P = std::max(1, M / 10);
  int deficient = M, spanning = 1;
  std::vector<int> order;
  for (int i = 0; i < M || (deficient != 0 && spanning != 0); ++i) {
    if (i % P == 0) c.RefreshCellValues(i);
    deficient = c.WeighFrames(i);
    int best = -1;
    double score = 0, error = 100;
    spanning = 0;
    for (size_t j = 0; j < c.candidates.size(); ++j) {
      const Trail& t = c.candidates[j];
      spanning += c.SpansDeficient(t);
      const double s = c.ScoreTrail(t);
      if (s > score || (s == score && t.error < error)) best = static_cast<int>(j), score = s, error = t.error;
    }
    if (best < 0) break;
    order.push_back(c.candidates[best].firstBlip);
    c.AddCoverage(c.candidates[best]);
    c.candidates.erase(c.candidates.begin() + best);
  }
  for (const Trail& t : c.candidates) left->push_back(t.firstBlip);
  return order;
}

// The trails ChooseTrails takes from start, on a pool of threads (0: none);
// left: the candidates not taken, in order. c gets what the choice leaves.
std::vector<int> ChosenOnPool(const PeelContext& start, int threads, PeelContext* c,
                              std::vector<int>* left) {
  *c = start;
  ThePool = threads ? PoolOf(threads) : nullptr;
  ChooseTrails(c);
  ThePool = nullptr;
  std::vector<int> chosen;
  for (const Trail& t : c->chosen) chosen.push_back(t.firstBlip);
  for (const Trail& t : c->candidates) left->push_back(t.firstBlip);
  return chosen;
}

const Case kCases[] = {
    {"deficient steps, then past the count", 12, 60, 20, 3, 3, 11, 0, 0, false, 0},
    {"close ties of trails moving together", 30, 240, 60, 4, 20, 29, 0, 0, true, 0},
    {"existing coverage and samples outside", 20, 120, 30, 2, 5, 19, 4, 25, false, 0},
    {"fewer candidates than the count", 10, 15, 40, 2, 2, 9, 0, 0, true, 0},
    {"short trails over a long shot", 200, 300, 50, 1, 10, 40, 0, 0, true, 0},
    {"one wanted per step", 16, 90, 25, 1, 4, 15, 6, 3, false, 0},
    {"steps still short of trackers past the count", 24, 80, 3, 4, 2, 8, 0, 0, false, 0},
    {"scored on the pool", 40, 2400, 30, 3, 30, 39, 0, 0, true, 4},
    {"scored on a pool of one thread", 40, 2400, 30, 3, 30, 39, 0, 0, true, 1},
    {"scored on a pool of fifteen threads", 40, 2400, 30, 3, 30, 39, 0, 0, false, 15},
    {"no candidates", 10, 0, 5, 2, 2, 8, 0, 0, false, 0},
    {"one candidate", 10, 1, 5, 2, 2, 8, 0, 3, false, 0},
    {"no trackers wanted", 12, 30, 0, 2, 3, 10, 0, 0, false, 0},
    {"one tracker wanted", 12, 30, 1, 3, 3, 10, 0, 0, true, 0},
    {"a count far past the candidates", 12, 6, 1000, 3, 3, 10, 0, 0, false, 0},
    {"every sample outside the grid: scores tie at 0", 12, 40, 10, 2, 3, 10, 1, 0, false, 0},
    {"trails with no steps, wanted past the candidates", 12, 40, 60, 2, 0, 2, 3, 0, false, 0},
    {"only trails with no steps", 12, 20, 10, 2, 0, 0, 0, 0, false, 0},
    {"whole-shot trails tie while their cells are empty", 16, 200, 40, 6, 15, 15, 0, 0, true, 0},
    {"whole-shot trails in random cells, some held already", 16, 200, 40, 6, 15, 15, 0, 8, false, 0},
    {"whole-shot trails with samples outside", 16, 120, 30, 4, 15, 15, 9, 0, true, 0},
    {"whole-shot trails on the pool", 40, 2400, 30, 3, 39, 39, 0, 0, true, 4},
    {"many whole-shot trails in random cells, samples outside, most scored again", 40, 1500, 30, 3, 39, 39, 5, 0, false, 0},
};

TEST(PeelChoice, SameTrailsAsScoringEveryCandidate) {
  for (const Case& k : kCases)
    for (unsigned seed : {1u, 2u, 3u}) {
      const PeelContext start = MakeContext(k, seed);
      std::vector<int> expectedLeft, left;
      const std::vector<int> expected = ChosenByScoringAll(start, &expectedLeft);
      PeelContext c;
      const std::vector<int> chosen = ChosenOnPool(start, k.threads, &c, &left);
      EXPECT_EQ(chosen, expected) << k.name << ", seed " << seed;
      EXPECT_GE(chosen.size(), std::min<size_t>(k.maxCount, k.candidates)) << k.name;
      EXPECT_EQ(chosen.size() + c.candidates.size(), static_cast<size_t>(k.candidates)) << k.name;
      EXPECT_EQ(left, expectedLeft) << k.name << ", seed " << seed;
    }
}

// A NaN or negative error among the candidates: the choice is still the
// one scoring every candidate gives, and the candidates left keep their order.
TEST(PeelChoice, NaNAndNegativeErrorsChooseAsScoringEveryCandidate) {
  for (const Case& k : kCases)
    for (const float odd : {std::numeric_limits<float>::quiet_NaN(), -1.0f}) {
      PeelContext start = MakeContext(k, 5);
      for (size_t i = 3; i < start.candidates.size(); i += 11) start.candidates[i].error = odd;
      std::vector<int> expectedLeft, left;
      const std::vector<int> expected = ChosenByScoringAll(start, &expectedLeft);
      PeelContext c;
      const std::vector<int> chosen = ChosenOnPool(start, k.threads, &c, &left);
      EXPECT_EQ(chosen, expected) << k.name << ", error " << odd;
      EXPECT_EQ(left, expectedLeft) << k.name << ", error " << odd;
    }
}

// Weighing with the step weights kept from earlier rounds gives, bit for
// bit, the values and growth of weighing without them, as trails are added
// between rounds and, halfway, the wanted count per step changes.
TEST(PeelChoice, WeighingWithKeptWeightsEqualsWeighingAfresh) {
  for (const Case& k : kCases)
    for (unsigned seed : {1u, 2u}) {
      PeelContext c = MakeContext(k, seed);
      const int M = c.maxTrackerCount, P = std::max(1, M / 10);
      for (int i = 0; i < M + 6 && !c.candidates.empty(); ++i) {
        if (i % P == 0) c.RefreshCellValues(i);
        if (i == M / 2) c.minTrackersPerFrame++;
        PeelContext afresh = c;
        afresh.stepValues.clear(), afresh.surplusWeights.clear(), afresh.surplusFor = 0;
        const int deficient = c.WeighFrames(i);
        EXPECT_EQ(afresh.WeighFrames(i), deficient) << k.name << ", round " << i;
        ASSERT_EQ(c.stepValues.size(), afresh.stepValues.size());
        EXPECT_EQ(std::memcmp(c.stepValues.data(), afresh.stepValues.data(), c.stepValues.size() * sizeof(double)), 0)
            << k.name << ", seed " << seed << ", round " << i;
        EXPECT_EQ(std::memcmp(c.weights.data(), afresh.weights.data(), c.weights.size() * sizeof(double)), 0)
            << k.name << ", seed " << seed << ", round " << i;
        EXPECT_EQ(c.growth, afresh.growth) << k.name << ", round " << i;
        const size_t taken = (static_cast<size_t>(i) * 7919) % c.candidates.size();
        c.AddCoverage(c.candidates[taken]);
        c.candidates.erase(c.candidates.begin() + static_cast<ptrdiff_t>(taken));
      }
    }
}

}  // namespace
