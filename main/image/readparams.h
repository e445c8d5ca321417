// The parameter record of one frame read (16 bytes), filled by the fetcher
// and handed unchanged to readers and camera-raw helpers.
#pragma once

#include <cstdint>

struct FrameReadParams {
  int32_t alphaRequest = 0;   // 1 when the caller wants an alpha plane
  int32_t depthCode = -1;     // -1 as decoded, 0 8-bit, 1 16-bit, 2 half, 3 float
  double exposureStops = 0;   // applied to float images after decoding
};
static_assert(sizeof(FrameReadParams) == 16, "FrameReadParams is a 16-byte record");
