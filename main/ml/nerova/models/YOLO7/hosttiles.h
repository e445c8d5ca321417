// The host-side tile memory of the colourised pass: one tile of the input
// image's format and one of the mask's, over memory of their own, through
// which the host's images reach the tensors a tile at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "ml/mlplugin.h"
#include "ml/nerova/tiledexecution.h"

namespace YOLO7 {

struct TempState_Host {
  // tileShape: (height, width). Both views must have pixel types of the
  // size table; their channel format, layout and type carry over.
  TempState_Host(std::pair<int, int> tileShape, ML::Ptr<ML::Image> inputView,
                 ML::Ptr<ML::Image> maskView);

  size_t imageTileBytes = 0;
  std::unique_ptr<uint8_t[]> imageTileMemory;
  ML::Ptr<ML::Image> imageTile;  // (0, 0, W, H), packed rows
  size_t maskTileBytes = 0;
  std::unique_ptr<uint8_t[]> maskTileMemory;
  ML::Ptr<ML::Image> maskTile;  // (0, 0, W, H), one channel
};

// The window one tile reads on one axis of the range [a, b): its start,
// its length and where the tile's write range begins inside it. It keeps
// the full tile length while the range allows, sliding inward at the
// range's edges rather than reading beyond them.
struct TileWindow {
  int32_t start = 0, length = 0, writeOffset = 0;
};
TileWindow tileWindow(const ML::TiledExecution::TileDimension& tile, int32_t a, int32_t b);

}  // namespace YOLO7
