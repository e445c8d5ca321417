/*
 * Cuts a rectangle into overlapping tiles and works out what each tile reads, writes and blends.
 * The axes are solved apart: solveDimension lays cores side by side, makePlanGivenTileSize joins
 * two axes into a plan, and pickExecutionPlan compares plans of several sizes, whose winner
 * ExecutionPlanMap keeps. For a run, one x and one y tile of a plan go through
 * makeRuntimeExecutionPlan, and its windows then shape the masks, with a ramp width that
 * blendWidthFor can supply.
 */
#include "ml/nerova/tiledexecution.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "ml/nerova/mlformats.h"

namespace ML::TiledExecution {

namespace {

[[noreturn]] void fail(int line, const std::string& why) {
  throw std::runtime_error(Util::getFileLinePrefix(__FILE__, line) + why);
}

// One more tile weighs as much as 100 more pixels. A 64 x 64 rectangle without overlap costs 100 +
// 4096 = 4196 as one tile of 64, but 400 + 4096 = 4496 as four of 32.
float planCost(const ExecutionPlan& plan) {
  return static_cast<float>(plan.tileCount) * 100.0f + static_cast<float>(plan.tilePixels);
}

}  // namespace

std::vector<TileDimension> solveDimension(SpecDimension& spec) {
  std::vector<TileDimension> tiles;
  if (spec.begin >= spec.end) return tiles;
  // Cores of tileSize - 2 x overlap: nothing else would ever reach the end.
  if (spec.tileSize <= 2 * int64_t(spec.overlap))
    fail(__LINE__, "tile size " + std::to_string(spec.tileSize) +
                       " must exceed twice the overlap " + std::to_string(spec.overlap));
  const int32_t step = spec.tileSize - 2 * spec.overlap;
  // Axis 0..100 with tile size 64 and overlap 8 steps by 48: cores 0..48, 48..96 and 96..144,
  // tiles -8..56, 40..104 and 88..152. The last output is clipped to 96..100, while its tile keeps
  // the full 64. The 64-bit counter lets the range check below run before anything is narrowed.
  for (int64_t f = spec.begin;; f += step) {
    const int64_t g = f + step;
    const int64_t tileBegin = f - spec.overlap;
    if (tileBegin + spec.tileSize > std::numeric_limits<int32_t>::max())
      fail(__LINE__, "tiles reach beyond the coordinate range");
    tiles.push_back({static_cast<int32_t>(std::max<int64_t>(spec.begin, f)),
                     static_cast<int32_t>(std::min<int64_t>(g, spec.end)), static_cast<int32_t>(f),
                     static_cast<int32_t>(g), static_cast<int32_t>(tileBegin),
                     static_cast<int32_t>(tileBegin + spec.tileSize)});
    // Tested after the push, so a core ending exactly at the end is the last one and no tile has
    // an empty output.
    if (g >= spec.end) break;
  }
  return tiles;
}

ExecutionPlan makePlanGivenTileSize(Image::Rect rect, int tileWidth, int tileHeight, int overlap) {
  // Past this check both tile lists hold at least one entry, which front() and back() below rely
  // on.
  if (rect.x0 >= rect.x1 || rect.y0 >= rect.y1)
    fail(__LINE__, "cannot plan tiles over the empty rectangle " + Util::getRectString(rect));
  ExecutionPlan plan;
  plan.xSpec = {rect.x0, rect.x1, tileWidth, overlap};
  plan.ySpec = {rect.y0, rect.y1, tileHeight, overlap};
  plan.xTiles = solveDimension(plan.xSpec);
  plan.yTiles = solveDimension(plan.ySpec);
  plan.tileCount = static_cast<int32_t>(plan.xTiles.size() * plan.yTiles.size());
  // 32-bit as the plan's field; wraps like the unsigned product would.
  plan.tilePixels =
      static_cast<int32_t>(static_cast<uint32_t>(tileWidth) * static_cast<uint32_t>(tileHeight) *
                           static_cast<uint32_t>(plan.tileCount));
  plan.paddedRect = {plan.xTiles.front().tileBegin, plan.yTiles.front().tileBegin,
                     plan.xTiles.back().tileEnd, plan.yTiles.back().tileEnd};
  return plan;
}

ExecutionPlan pickExecutionPlan(Image::Rect rect, const std::vector<std::pair<int, int>>& tileSizes,
                                int overlap) {
  if (tileSizes.empty()) fail(__LINE__, "no valid available execution plan?");
  ExecutionPlan best;
  float bestCost = 0;
  for (size_t i = 0; i < tileSizes.size(); ++i) {
    // The pairs are (height, width) while the callee takes width first, hence second before first.
    ExecutionPlan plan =
        makePlanGivenTileSize(rect, tileSizes[i].second, tileSizes[i].first, overlap);
    const float cost = planCost(plan);
    if (i == 0 || cost < bestCost) {
      best = std::move(plan);
      bestCost = cost;
    }
  }
  return best;
}

const ExecutionPlan& ExecutionPlanMap::get(Image::Rect rect, int overlap) {
  // Held through planning too, so two threads asking for the same new key build one plan. If
  // planning throws, nothing is stored and the next call tries again.
  std::lock_guard<std::mutex> hold(mutex);
  const std::array<int32_t, 5> key{rect.x0, rect.y0, rect.x1, rect.y1, overlap};
  auto it = plans.find(key);
  if (it == plans.end()) it = plans.emplace(key, pickExecutionPlan(rect, tileSizes, overlap)).first;
  return it->second;
}

std::vector<std::vector<std::pair<int, int>>> splitExecutionPlanIntoWorkers(ExecutionPlan& plan,
                                                                            int workers) {
  if (workers < 1)
    fail(__LINE__, "cannot split tiles over " + std::to_string(workers) + " workers");
  // Two rows of three tiles over 2 workers give (0,0), (0,2), (1,1) and (0,1), (1,0), (1,2). With
  // more workers than tiles the last lists stay empty.
  std::vector<std::vector<std::pair<int, int>>> lists(workers);
  int k = 0;
  for (int y = 0; y < static_cast<int>(plan.yTiles.size()); ++y)
    for (int x = 0; x < static_cast<int>(plan.xTiles.size()); ++x)
      lists[k++ % workers].emplace_back(y, x);
  return lists;
}

RuntimeDimension makeRuntimeExecutionPlanDimension(const TileDimension& tile, int begin, int end,
                                                   float scale) {
  return scale > 1.0f ? makeRuntimeExecutionPlanDimension_upres(tile, begin, end, scale)
                      : makeRuntimeExecutionPlanDimension_noUpres(tile, begin, end);
}

RuntimeDimension makeRuntimeExecutionPlanDimension_noUpres(const TileDimension& tile, int begin,
                                                           int end) {
  const int32_t length = tile.tileEnd - tile.tileBegin;
  // A tile hanging over an edge is shifted inward, so its tensor fills with real pixels where the
  // axis is long enough. On axis 0..100, tile 88..152 with output 96..100 reads 36..100 and finds
  // its output at 60..64.
  int32_t readBegin = tile.tileBegin;
  if (tile.tileBegin < begin)
    readBegin = begin;
  else if (tile.tileEnd > end)
    readBegin = std::max(begin, end - length);
  const int32_t offset = tile.outputBegin - readBegin;
  if (offset < 0)
    fail(__LINE__, "the axis " + std::to_string(begin) + ".." + std::to_string(end) +
                       " starts after the tile's output begins at " +
                       std::to_string(tile.outputBegin));
  // Only an axis shorter than the tile cuts the read: on 0..40 a tile of 64 reads 40 elements, and
  // the tensor's remainder is left to the caller.
  const int32_t read = readBegin + length > end ? end - readBegin : length;
  return {readBegin,        readBegin + read, 0,      read,
          tile.outputBegin, tile.outputEnd,   offset, offset + (tile.outputEnd - tile.outputBegin)};
}

RuntimeDimension makeRuntimeExecutionPlanDimension_upres(const TileDimension& tile, int begin,
                                                         int end, float scale) {
  const int32_t length = tile.tileEnd - tile.tileBegin;
  // Tile and output positions are in the enlarged image, begin and end in the source, so the
  // tile's start is divided by scale before the two are compared.
  const float scaledBegin = static_cast<float>(tile.tileBegin) / scale;
  const int32_t s = static_cast<int32_t>(std::floor(scaledBegin));
  int32_t readBegin = s;
  int32_t tileBegin = tile.tileBegin;
  if (s < begin) {
    readBegin = begin;
    // Clamping the read moves the tile's origin by the same distance in enlarged pixels. With
    // scale 2 and tile begin -8 the source start is -4; reading from 0 instead shifts the origin
    // by 4 x 2 to 0, and the output offsets count from there.
    tileBegin = tile.tileBegin +
                static_cast<int32_t>(std::floor((static_cast<float>(begin) - scaledBegin) * scale));
  } else if (s + length > end && end - length > begin) {
    readBegin = end - length;
  }
  const int32_t read = readBegin + length > end ? end - readBegin : length;
  return {readBegin,
          readBegin + read,
          0,
          read,
          tile.outputBegin,
          tile.outputEnd,
          tile.outputBegin - tileBegin,
          tile.outputEnd - tileBegin};
}

RuntimeExecutionPlan makeRuntimeExecutionPlan(const TileDimension& xTile,
                                              const TileDimension& yTile, Image::Rect image,
                                              float scale) {
  const RuntimeDimension x = makeRuntimeExecutionPlanDimension(xTile, image.x0, image.x1, scale);
  const RuntimeDimension y = makeRuntimeExecutionPlanDimension(yTile, image.y0, image.y1, scale);
  return {{x[0], y[0], x[1], y[1]},
          {x[2], y[2], x[3], y[3]},
          {x[4], y[4], x[5], y[5]},
          {x[6], y[6], x[7], y[7]}};
}

void makeTileBlendingMask(float* weights, int count, int blend, int readBegin, int readEnd,
                          int outputBegin, int outputEnd, int a, int b) {
  // With blend 0 this is 0, but both ramp ranges are then empty and the divisions are never
  // reached.
  const float d = static_cast<float>(2 * blend);
  for (int i = 0; i < count; ++i) {
    float w;
    // The order of the tests matters: the rising ramp is tried before the falling one, so the two
    // must not overlap. With a = 8, b = 56 and blend 8, weights rise as i/16 over 0..16 and fall
    // as (64 - i)/16 over 48..64. Where the next tile lies 48 further on, index 50 here is index 2
    // there: 14/16 + 2/16 = 1. A side with nothing read beyond the output has no neighbour to
    // blend with and stays at 1.
    if (i < a - blend || i >= b + blend)
      w = 0.0f;
    else if (i < a + blend)
      w = readBegin < outputBegin ? static_cast<float>(blend + i - a) / d : 1.0f;
    else if (i < b - blend || outputEnd >= readEnd)
      w = 1.0f;
    else
      w = static_cast<float>(b + blend - i) / d;
    weights[i] = w;
  }
}

int32_t blendWidthFor(const ExecutionPlan& plan) {
  const int64_t side = std::min(plan.xSpec.tileSize, plan.ySpec.tileSize);
  const int64_t overlap = std::max(plan.xSpec.overlap, plan.ySpec.overlap);
  // Half a core, the room for one ramp. Side 96 with overlap 32 has a core of 32, so the ramps
  // narrow from 32 to 16.
  const int64_t fits = (side - 2 * overlap) / 2;
  return static_cast<int32_t>(std::clamp<int64_t>(std::min(overlap, fits), 0, overlap));
}

void makeTileBlendingMasks(float* rowWeights, float* columnWeights, int rows, int columns,
                           int blend, const RuntimeExecutionPlan& plan) {
  if (rows >= 1)
    makeTileBlendingMask(rowWeights, rows, blend, plan.inputWindow.y0, plan.inputWindow.y1,
                         plan.outputRegion.y0, plan.outputRegion.y1, plan.outputWindow.y0,
                         plan.outputWindow.y1);
  if (columns >= 1)
    makeTileBlendingMask(columnWeights, columns, blend, plan.inputWindow.x0, plan.inputWindow.x1,
                         plan.outputRegion.x0, plan.outputRegion.x1, plan.outputWindow.x0,
                         plan.outputWindow.x1);
}

}  // namespace ML::TiledExecution
