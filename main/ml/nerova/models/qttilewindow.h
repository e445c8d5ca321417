// Where one tile of the mask step reads from the output-size logits: the
// whole tile window lies inside the picture where it can (a last tile is
// pulled back from the far edge), and its core, the part of the output it
// writes, is found again inside the window.
#pragma once

#include "ml/nerova/tiledexecution.h"

namespace ML {

struct QT_TileWindow {
  int start = 0;            // first output pixel the window reads
  int length = 0;           // pixels read (the tile size, cut at the picture's end)
  int coreDestination = 0;  // first output pixel the core writes
  int coreEnd = 0;          // one past the last
  int coreOffset = 0;       // where the core starts inside the tile
};

// One axis: the plan's tile dimension and the output's size on that axis.
QT_TileWindow qtTileWindow(const TiledExecution::TileDimension& tile, int outSize);

}  // namespace ML
