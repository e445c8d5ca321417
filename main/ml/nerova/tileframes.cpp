/*
 * Stages tiles in one block of memory through a single view that load points at the slot being
 * filled. extendEdges works on the slot's bytes directly and belongs after load, which may zero
 * the area it fills.
 */
#include "ml/nerova/tileframes.h"

#include <cstring>

#include "ml/nerova/mlformats.h"
#include "ml/nerova/mlslices.h"

namespace ML {

TileFrames::TileFrames(const Ptr<Image>& format, int width, int height, int count) {
  const auto type = static_cast<DataType>(format->getDataType());
  // Widened to 64 bits before multiplying: 3 channels of 64 x 64 four-byte elements take 49152
  // bytes.
  frameBytes = int64_t(Util::getNumChannels(format->getChannelFormat())) * width * height *
               int64_t(Util::dataTypeSizeMap.at(type));
  bytes.assign(size_t(frameBytes) * size_t(count), 0);
  view = make<ImageImp>(Image::Rect{0, 0, width, height},
                        static_cast<Image::ChannelFormat>(format->getChannelFormat()),
                        static_cast<Image::MemoryLayout>(format->getMemoryLayout()), type);
}

void TileFrames::load(int k, const Ptr<Image>& image, const Image::Rect& source,
                      const Image::Rect& fill) {
  view->setData(slot(k));
  if (!Util::rectsMatch(fill, view->getRect())) std::memset(slot(k), 0, size_t(frameBytes));
  Util::copyImageSlice(image, Ptr<Image>(view), source, fill);
}

void TileFrames::extendEdges(int k, const Image::Rect& fill) {
  // An empty fill has no last column or row to repeat; the index fill.x1 - 1 could fall before the
  // slot.
  if (view->getMemoryLayout() != Image::HWC || fill.x1 <= fill.x0 || fill.y1 <= fill.y0) return;
  const Image::Rect tile = view->getRect();
  const size_t pixel = size_t(Util::getNumChannels(view->getChannelFormat())) *
                       Util::dataTypeSizeMap.at(static_cast<DataType>(view->getDataType()));
  const size_t row = pixel * size_t(tile.x1 - tile.x0);
  auto* base = static_cast<uint8_t*>(slot(k));
  for (int32_t y = fill.y0; y < fill.y1; ++y) {
    uint8_t* line = base + row * size_t(y);
    const uint8_t* last = line + pixel * size_t(fill.x1 - 1);
    for (int32_t x = fill.x1; x < tile.x1; ++x) std::memcpy(line + pixel * size_t(x), last, pixel);
  }
  // Copied after the columns were extended, so this row already spans the tile's width and the
  // corner below right repeats the fill's corner pixel.
  const uint8_t* lastRow = base + row * size_t(fill.y1 - 1);
  for (int32_t y = fill.y1; y < tile.y1; ++y) std::memcpy(base + row * size_t(y), lastRow, row);
}

}  // namespace ML
