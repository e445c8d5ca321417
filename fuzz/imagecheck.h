// Reads back every row of a buffer a file reader made, so a buffer whose
// size disagrees with its pixel memory shows up under the address checker.
#pragma once

#include <cstdint>
#include <vector>

#include "image/imgbuffer.h"
#include "image/readparams.h"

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

// Reads a file with `reader` at every depth a caller can ask for, with and
// without alpha and with range adjustments, touching every row it gets.
template <typename Reader>
void ReadEveryWay(Reader reader, const char* path) {
  const FrameReadParams requests[] = {
      {1, -1, 2}, {0, kDepth8, 0}, {1, kDepth16, 0}, {0, kDepthHalf, 0}, {1, kDepthFloat, -1}};
  for (const FrameReadParams& p : requests) {
    ImgBuffer* b = reader(path, &p);
    if (!b) continue;
    TouchEveryRow(b);
    delete b;
  }
}

}  // namespace fuzzinput
