/*
 * Allocates the host memory behind the image and mask tiles, and works out, one axis at a time,
 * which stretch of the image a tile reads.
 */
#include "ml/nerova/models/YOLO7/hosttiles.h"

#include <algorithm>

namespace YOLO7 {

namespace {

// An image over memory of its own of the view's format at the tile size.
ML::Ptr<ML::Image> tileOf(const ML::Ptr<ML::Image>& view, std::pair<int, int> shape, size_t& bytes,
                          std::unique_ptr<uint8_t[]>& memory) {
  const auto type = static_cast<ML::DataType>(view->getDataType());
  // The cast comes first so that the whole product is computed in size_t. The image made below
  // only points into this memory, so the memory has to live as long as the image is used.
  bytes = static_cast<size_t>(shape.first) * shape.second *
          ML::Util::getNumChannels(view->getChannelFormat()) * ML::Util::dataTypeSizeMap.at(type);
  memory = std::make_unique<uint8_t[]>(bytes);
  return ML::make<ML::ImageImp>(ML::Image::Rect{0, 0, shape.second, shape.first},
                                static_cast<ML::Image::ChannelFormat>(view->getChannelFormat()),
                                static_cast<ML::Image::MemoryLayout>(view->getMemoryLayout()), type,
                                memory.get(), 0, 0);
}

}  // namespace

TempState_Host::TempState_Host(std::pair<int, int> tileShape, ML::Ptr<ML::Image> inputView,
                               ML::Ptr<ML::Image> maskView) {
  imageTile = tileOf(inputView, tileShape, imageTileBytes, imageTileMemory);
  maskTile = tileOf(maskView, tileShape, maskTileBytes, maskTileMemory);
}

// For the range [0, 100), a tile from 80 to 112 starts at 68 and keeps its length of 32; if its
// output begins at 84, writeOffset is 16. In a range of [0, 20), a tile from 0 to 32 starts at 0
// and is cut to 20.
TileWindow tileWindow(const ML::TiledExecution::TileDimension& tile, int32_t a, int32_t b) {
  const int32_t length = tile.tileEnd - tile.tileBegin;
  TileWindow w;
  if (tile.tileBegin < a) {
    w.start = a;
  } else {
    w.start = tile.tileBegin;
    if (tile.tileEnd > b) w.start = std::max(b - length, a);
  }
  w.writeOffset = tile.outputBegin - w.start;
  w.length = w.start + length > b ? b - w.start : length;
  return w;
}

}  // namespace YOLO7
