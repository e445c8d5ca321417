// Tile-sized frames in a host image's format, one slot after another, and a
// view over them: the staging memory a model fills from the host's images
// tile by tile and converts to a tensor in one go.
#pragma once

#include <cstdint>
#include <vector>

#include "ml/mlplugin.h"

namespace ML {

struct TileFrames {
  TileFrames(const Ptr<Image>& format, int width, int height, int count);
  void* slot(int k) { return bytes.data() + size_t(frameBytes) * size_t(k); }
  // Copies source of image into the view over slot k at the tile's origin;
  // a copy smaller than the tile zeroes the slot first, so that nothing of
  // an earlier tile or frame stays beside it.
  void load(int k, const Ptr<Image>& image, const Image::Rect& source, const Image::Rect& fill);
  // Repeats the last column and row of fill (at the tile's origin) over the
  // rest of slot k, as a sampler clamped to the image's edge would read
  // them. Interleaved (HWC) frames only; others keep their zeros.
  void extendEdges(int k, const Image::Rect& fill);

  int64_t frameBytes = 0;
  std::vector<uint8_t> bytes;  // zero at creation
  Ptr<ImageImp> view;          // rect {0, 0, W, H}
};

}  // namespace ML
