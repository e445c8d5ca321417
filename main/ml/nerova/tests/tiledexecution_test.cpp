// Tiles of one axis, plans, the deal to workers, run-time windows and blend
// ramps, on the axis 0..100 with tiles of 40 and an overlap of 5.
#include "ml/nerova/tiledexecution.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <thread>

#include "ml/nerova/tests/mltest.h"

namespace {

namespace TE = ML::TiledExecution;

std::vector<TE::TileDimension> axis(int begin, int end, int tile, int overlap) {
  TE::SpecDimension spec{begin, end, tile, overlap};
  return TE::solveDimension(spec);
}

TEST(TiledExecution, AxisTilesAbutAndReadTheirContext) {
  const auto tiles = axis(0, 100, 40, 5);
  // output begin, output end, core begin, core end, tile begin, tile end
  const int expected[4][6] = {{0, 30, 0, 30, -5, 35},
                              {30, 60, 30, 60, 25, 65},
                              {60, 90, 60, 90, 55, 95},
                              {90, 100, 90, 120, 85, 125}};
  ASSERT_EQ(tiles.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const auto& t = tiles[i];
    EXPECT_EQ((std::array<int, 6>{t.outputBegin, t.outputEnd, t.coreBegin, t.coreEnd, t.tileBegin,
                                  t.tileEnd}),
              (std::array<int, 6>{expected[i][0], expected[i][1], expected[i][2], expected[i][3],
                                  expected[i][4], expected[i][5]}))
        << "tile " << i;
  }
  // An axis narrower than a tile: one tile whose output is the whole axis.
  const auto one = axis(10, 30, 40, 5);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].outputBegin, 10);
  EXPECT_EQ(one[0].outputEnd, 30);
  EXPECT_TRUE(axis(5, 5, 40, 5).empty());
}

TEST(TiledExecution, BrokenLimitsAreRefused) {
  // These looped for ever: the cores made no progress.
  EXPECT_TRUE(errorOf([] {
                axis(0, 100, 10, 5);
              }).ends_with("tile size 10 must exceed twice the overlap 5"));
  EXPECT_TRUE(
      errorOf([] { axis(0, 100, 4, 5); }).ends_with("tile size 4 must exceed twice the overlap 5"));
  EXPECT_NE(errorOf([] { TE::makePlanGivenTileSize({0, 0, 0, 10}, 40, 40, 5); }), "");
  EXPECT_NE(errorOf([] { TE::makePlanGivenTileSize({0, 10, 10, 10}, 40, 40, 5); }), "");
  TE::ExecutionPlan plan = TE::makePlanGivenTileSize({0, 0, 100, 50}, 40, 40, 5);
  EXPECT_NE(errorOf([&] { TE::splitExecutionPlanIntoWorkers(plan, 0); }), "");
  EXPECT_TRUE(errorOf([] {
                TE::pickExecutionPlan({0, 0, 10, 10}, {}, 5);
              }).ends_with("no valid available execution plan?"));
}

TEST(TiledExecution, PlanFieldsAndTheCheapestSize) {
  const TE::ExecutionPlan plan = TE::makePlanGivenTileSize({0, 0, 100, 50}, 40, 30, 5);
  EXPECT_EQ(plan.xTiles.size(), 4u);
  EXPECT_EQ(plan.yTiles.size(), 3u);  // cores of 20
  EXPECT_EQ(plan.tileCount, 12);
  EXPECT_EQ(plan.tilePixels, 40 * 30 * 12);
  EXPECT_EQ(plan.paddedRect.x0, -5);
  EXPECT_EQ(plan.paddedRect.y0, -5);
  EXPECT_EQ(plan.paddedRect.x1, 125);
  EXPECT_EQ(plan.paddedRect.y1, 65);
  // (height, width): 100 x 100 fits one tile of 110 (cost 100 + 12100)
  // rather than four of 60 (400 + 14400).
  const auto best = TE::pickExecutionPlan({0, 0, 100, 100}, {{60, 60}, {110, 110}}, 5);
  EXPECT_EQ(best.xSpec.tileSize, 110);
  // Equal costs: the first of the list.
  const auto tie = TE::pickExecutionPlan({0, 0, 50, 50}, {{100, 60}, {60, 100}}, 5);
  EXPECT_EQ(tie.ySpec.tileSize, 100);
  EXPECT_EQ(tie.xSpec.tileSize, 60);
}

TEST(TiledExecution, PlanMapPlansOncePerRectangleAndOverlap) {
  TE::ExecutionPlanMap map({{40, 40}});
  const TE::ExecutionPlan& a = map.get({0, 0, 100, 100}, 5);
  EXPECT_EQ(&map.get({0, 0, 100, 100}, 5), &a);
  const TE::ExecutionPlan& b = map.get({0, 0, 100, 100}, 6);
  EXPECT_NE(&b, &a);
  EXPECT_EQ(b.xSpec.overlap, 6);
  // From two threads at once: one plan.
  auto other = std::async(std::launch::async, [&] { return &map.get({0, 0, 70, 70}, 5); });
  const TE::ExecutionPlan* mine = &map.get({0, 0, 70, 70}, 5);
  ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(other.get(), mine);
}

TEST(TiledExecution, TilesDealtRowByRowInTurn) {
  TE::ExecutionPlan plan = TE::makePlanGivenTileSize({0, 0, 90, 60}, 40, 40, 5);  // 3 x 2 tiles
  ASSERT_EQ(plan.tileCount, 6);
  const auto lists = TE::splitExecutionPlanIntoWorkers(plan, 4);
  using L = std::vector<std::pair<int, int>>;
  ASSERT_EQ(lists.size(), 4u);
  EXPECT_EQ(lists[0], (L{{0, 0}, {1, 1}}));  // tiles 0 and 4
  EXPECT_EQ(lists[1], (L{{0, 1}, {1, 2}}));  // tiles 1 and 5
  EXPECT_EQ(lists[2], (L{{0, 2}}));
  EXPECT_EQ(lists[3], (L{{1, 0}}));
}

TEST(TiledExecution, RuntimeWindowsWithoutEnlargement) {
  const auto tiles = axis(0, 100, 40, 5);
  using D = TE::RuntimeDimension;
  EXPECT_EQ(TE::makeRuntimeExecutionPlanDimension(tiles[0], 0, 100, 1.0f),
            (D{0, 40, 0, 40, 0, 30, 0, 30}));
  EXPECT_EQ(TE::makeRuntimeExecutionPlanDimension(tiles[1], 0, 100, 1.0f),
            (D{25, 65, 0, 40, 30, 60, 5, 35}));
  // The last tile shifted back to end at the axis end.
  EXPECT_EQ(TE::makeRuntimeExecutionPlanDimension(tiles[3], 0, 100, 1.0f),
            (D{60, 100, 0, 40, 90, 100, 30, 40}));
  // An axis shorter than the tile reads what there is.
  EXPECT_EQ(TE::makeRuntimeExecutionPlanDimension(axis(0, 20, 40, 5)[0], 0, 20, 1.0f),
            (D{0, 20, 0, 20, 0, 20, 0, 20}));
  // A run-time axis that starts after the tile's output: refused.
  EXPECT_NE(errorOf([&] { TE::makeRuntimeExecutionPlanDimension(tiles[0], 10, 100, 1.0f); }), "");
  const auto plan = TE::makeRuntimeExecutionPlan(tiles[1], tiles[3], {0, 0, 100, 100}, 1.0f);
  EXPECT_EQ(plan.inputWindow.x0, 25);
  EXPECT_EQ(plan.inputWindow.y0, 60);
  EXPECT_EQ(plan.outputWindow.x0, 5);
  EXPECT_EQ(plan.outputWindow.y1, 40);
  EXPECT_EQ(plan.tileWindow.x1, 40);
}

TEST(TiledExecution, RuntimeWindowsOfAnEnlargingModel) {
  // Output axis 0..200 of a 2x model over a source of 0..100.
  const auto tiles = axis(0, 200, 40, 5);
  using D = TE::RuntimeDimension;
  // Tile 0 starts before the source: read from 0, the tile's own origin
  // moved by (0 - (-5 / 2)) * 2 = 5.
  EXPECT_EQ(TE::makeRuntimeExecutionPlanDimension(tiles[0], 0, 100, 2.0f),
            (D{0, 40, 0, 40, 0, 30, 0, 30}));
  // Tile 2 (tile begin 55): reads from floor(27.5) = 27.
  EXPECT_EQ(TE::makeRuntimeExecutionPlanDimension(tiles[2], 0, 100, 2.0f),
            (D{27, 67, 0, 40, 60, 90, 5, 35}));
  // Tile 3 (85): 42 + 40 stays inside; tile 5 (145): 72 + 40 > 100, shifted
  // to 60.
  EXPECT_EQ(TE::makeRuntimeExecutionPlanDimension(tiles[5], 0, 100, 2.0f),
            (D{60, 100, 0, 40, 150, 180, 5, 35}));
}

TEST(TiledExecution, BlendRampsMeetAtTheSeam) {
  const auto tiles = axis(0, 100, 40, 5);
  const auto d0 = TE::makeRuntimeExecutionPlanDimension(tiles[0], 0, 100, 1.0f);
  const auto d1 = TE::makeRuntimeExecutionPlanDimension(tiles[1], 0, 100, 1.0f);
  float w0[40], w1[40];
  TE::makeTileBlendingMask(w0, 40, 5, d0[0], d0[1], d0[4], d0[5], d0[6], d0[7]);
  TE::makeTileBlendingMask(w1, 40, 5, d1[0], d1[1], d1[4], d1[5], d1[6], d1[7]);
  EXPECT_FLOAT_EQ(w1[0], 0.0f);
  EXPECT_FLOAT_EQ(w1[5], 0.5f);
  for (int i = 10; i < 30; ++i) EXPECT_FLOAT_EQ(w1[i], 1.0f) << i;
  EXPECT_FLOAT_EQ(w1[35], 0.5f);
  EXPECT_FLOAT_EQ(w1[39], 0.1f);
  for (int i = 0; i <= 25; ++i) EXPECT_FLOAT_EQ(w0[i], 1.0f) << i;  // no context before the axis
  EXPECT_FLOAT_EQ(w0[30], 0.5f);
  for (int i = 35; i < 40; ++i) EXPECT_FLOAT_EQ(w0[i], 0.0f) << i;
  EXPECT_FLOAT_EQ(w0[27], 0.8f);
  EXPECT_FLOAT_EQ(w1[27 - 25], 0.2f);
  // Across the whole seam the two ramps add up to 1.
  for (int x = 25; x < 35; ++x) EXPECT_FLOAT_EQ(w0[x] + w1[x - 25], 1.0f) << x;
  // Both axes of one tile; a count below 1 leaves its axis alone.
  const auto plan = TE::makeRuntimeExecutionPlan(tiles[1], tiles[0], {0, 0, 100, 100}, 1.0f);
  float rows[40], columns[40];
  TE::makeTileBlendingMasks(rows, columns, 40, 40, 5, plan);
  EXPECT_FLOAT_EQ(rows[0], 1.0f);
  EXPECT_FLOAT_EQ(columns[0], 0.0f);
  columns[0] = 7.0f;
  TE::makeTileBlendingMasks(rows, columns, 40, 0, 5, plan);
  EXPECT_FLOAT_EQ(columns[0], 7.0f);
}

// Every pixel's weights over all tiles covering it sum to 1, through the
// run-time windows the render copies, at the exec sizes where the padding
// floor of 32 once left cores too short for two ramps (up to 2.92 off).
TEST(TiledExecution, BlendWeightsSumToOneAtEveryExecSize) {
  const struct {
    int tile, overlap, begin, end, blend;
  } cases[] = {{96, 32, 0, 301, 16},  {97, 32, 5, 250, 16}, {127, 32, 0, 500, 31},
               {128, 32, 0, 333, 32}, {256, 32, 0, 1000, 32}, {66, 32, 0, 200, 1},
               {64, 0, 0, 200, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.tile) + " over " + std::to_string(c.overlap));
    const TE::ExecutionPlan plan = TE::makePlanGivenTileSize({c.begin, 0, c.end, 1}, c.tile, c.tile, c.overlap);
    const int blend = TE::blendWidthFor(plan);
    EXPECT_EQ(blend, c.blend);
    std::vector<double> sum(size_t(c.end), 0.0);
    std::vector<float> weights(size_t(c.tile));
    for (const TE::TileDimension& x : plan.xTiles) {
      const TE::RuntimeDimension d = TE::makeRuntimeExecutionPlanDimension_noUpres(x, c.begin, c.end);
      TE::makeTileBlendingMask(weights.data(), c.tile, blend, d[0], d[1], d[4], d[5], d[6], d[7]);
      for (int i = 0; i < d[3]; ++i) sum[size_t(d[0] + i)] += weights[size_t(i)];
    }
    double worst = 0;
    for (int p = c.begin; p < c.end; ++p) worst = std::max(worst, std::fabs(sum[size_t(p)] - 1.0));
    EXPECT_LE(worst, 1e-6);
  }
}

}  // namespace
