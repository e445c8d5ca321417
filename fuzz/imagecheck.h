// Reads back every row of a buffer a file reader made, so a buffer whose
// size disagrees with its pixel memory shows up under the address checker.
#pragma once

#include <cstdint>
#include <vector>

#include "image/imgbuffer.h"

namespace fuzzinput {

inline void TouchEveryRow(ImgBuffer* b) {
  const int w = b->Wid(), h = b->Hei();
  if (w <= 0 || h <= 0) return;
  std::vector<uint16_t> row16(4 * static_cast<size_t>(w));
  std::vector<uint8_t> row8(4 * static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    b->GetRow16(0, y, w, row16.data());
    b->GetRow8(0, y, w, row8.data());
    if (b->GetAlphaFormat() == kAlphaPlane) b->GetAlphaRow(0, y, w, row8.data());
  }
}

}  // namespace fuzzinput
