// Cutting a rectangle into overlapping tiles of a size a model accepts:
// plans per tile size, the cheapest of several sizes, a cache of plans per
// rectangle, the deal of tiles to workers, the windows one tile run reads
// and writes (also for models that enlarge), and the ramps that blend
// neighbouring tiles across their seams. Begins inclusive, ends exclusive.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "ml/mlplugin.h"

namespace ML::TiledExecution {

struct SpecDimension {
  int32_t begin = 0, end = 0;  // the rectangle on this axis
  int32_t tileSize = 0;
  int32_t overlap = 0;  // context added on each side of a tile's core
};

struct TileDimension {
  int32_t outputBegin, outputEnd;  // the core clipped to the axis
  int32_t coreBegin, coreEnd;
  int32_t tileBegin, tileEnd;  // may lie outside the axis
};

struct ExecutionPlan {
  SpecDimension xSpec, ySpec;
  std::vector<TileDimension> xTiles, yTiles;  // ascending
  int32_t tileCount = 0;
  int32_t tilePixels = 0;              // tile width x height x count
  Image::Rect paddedRect{0, 0, 0, 0};  // the union of all tile extents
};

struct RuntimeExecutionPlan {
  Image::Rect inputWindow;   // read from the source image
  Image::Rect tileWindow;    // where it lies in the tile tensor, from (0, 0)
  Image::Rect outputRegion;  // written in the result image
  Image::Rect outputWindow;  // where that region lies in the tile's result
};

// One axis of a runtime plan: read begin, read end, tensor begin (0),
// length, output begin, output end, output-in-tile begin and end.
using RuntimeDimension = std::array<int32_t, 8>;

// The tiles of one axis; empty for an empty axis. A tile no larger than
// twice the overlap makes no progress and throws "tile size N must exceed
// twice the overlap M".
std::vector<TileDimension> solveDimension(SpecDimension& spec);
// An empty rectangle throws.
ExecutionPlan makePlanGivenTileSize(Image::Rect rect, int tileWidth, int tileHeight, int overlap);
// tileSizes: (height, width) pairs; the cheapest plan (count x 100 + tile
// pixels), the earlier on a tie. None throws "no valid available execution
// plan?".
ExecutionPlan pickExecutionPlan(Image::Rect rect, const std::vector<std::pair<int, int>>& tileSizes,
                                int overlap);

// The plans of one model object, made once per rectangle and overlap and
// kept while the map lives, so a reference handed out stays valid.
class ExecutionPlanMap {
public:
  // sizes: (height, width) pairs, as the model's record gives them.
  explicit ExecutionPlanMap(const std::vector<std::pair<int32_t, int32_t>>& sizes)
      : tileSizes(sizes.begin(), sizes.end()) {}
  // Plans under the lock when the key is new.
  const ExecutionPlan& get(Image::Rect rect, int overlap);

private:
  std::vector<std::pair<int, int>> tileSizes;
  std::mutex mutex;
  std::map<std::array<int32_t, 5>, ExecutionPlan> plans;
};

// (y tile, x tile) pairs per worker, tiles dealt row by row in turn. Fewer
// than one worker throws.
std::vector<std::vector<std::pair<int, int>>> splitExecutionPlanIntoWorkers(ExecutionPlan& plan,
                                                                            int workers);

// scale > 1: the enlarging branch, else the plain one.
RuntimeDimension makeRuntimeExecutionPlanDimension(const TileDimension& tile, int begin, int end,
                                                   float scale);
// A run-time axis that starts after the tile's output begins throws: the
// output would begin before the tile.
RuntimeDimension makeRuntimeExecutionPlanDimension_noUpres(const TileDimension& tile, int begin,
                                                           int end);
RuntimeDimension makeRuntimeExecutionPlanDimension_upres(const TileDimension& tile, int begin,
                                                         int end, float scale);
RuntimeExecutionPlan makeRuntimeExecutionPlan(const TileDimension& xTile,
                                              const TileDimension& yTile, Image::Rect image,
                                              float scale);

// count weights of one axis: a rising ramp of 2 x blend centred on the
// output's start when the tile reads before it, a falling one at its end
// when it reads beyond, 1 between, 0 outside; neighbouring ramps sum to 1.
void makeTileBlendingMask(float* weights, int count, int blend, int readBegin, int readEnd,
                          int outputBegin, int outputEnd, int outputInTileBegin,
                          int outputInTileEnd);
// The widest ramps the plan's tiles blend under: its overlap, narrowed so
// that every tile core holds its rising and its falling ramp side by side
// (tile size - 2 x overlap >= 2 x blend). Wider ramps cross inside a core
// and neighbouring weights no longer sum to 1 (an exec side of 96 with an
// overlap of 32 blended to nearly twice the frame). 0 for an empty plan.
int32_t blendWidthFor(const ExecutionPlan& plan);

// Rows from the plan's y values, columns from its x values; an axis with a
// count below 1 is skipped.
void makeTileBlendingMasks(float* rowWeights, float* columnWeights, int rows, int columns,
                           int blend, const RuntimeExecutionPlan& plan);

}  // namespace ML::TiledExecution
