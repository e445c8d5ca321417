/*
 * Places one tile's read window inside the output along one axis and finds the tile's core again
 * within it.
 */
#include "ml/nerova/models/qttilewindow.h"

#include <algorithm>

namespace ML {

QT_TileWindow qtTileWindow(const TiledExecution::TileDimension& tile, int outSize) {
  QT_TileWindow w;
  w.length = tile.tileEnd - tile.tileBegin;
  w.coreDestination = tile.outputBegin;
  w.coreEnd = tile.outputEnd;
  if (tile.tileBegin < 0) {
    w.start = 0;
  } else {
    // With outSize 1000, a tile 600..1112 whose core begins at 700 starts at 488, and its
    // coreOffset is 212.
    w.start = tile.tileEnd > outSize ? std::max(outSize - w.length, 0) : tile.tileBegin;
  }
  w.coreOffset = tile.outputBegin - w.start;
  w.length = std::min(w.length, outSize - w.start);
  return w;
}

}  // namespace ML
