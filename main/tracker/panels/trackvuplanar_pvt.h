// The rows of the planar tracker view's picture: the eight-wide form and
// its plain twin, which give the same bytes.
#pragma once

#include <cstdint>

namespace trackvuplanar_pvt {

struct DibTone {
  float scale, bias;      // picture = value x scale + bias
  float checker[2][3];    // B, G, R of the first and second colours, 0..1
};

// Columns [x0, x1) of pattern row y into the interleaved B, G, R row; the
// picture channels (B, G, R) may all be the one grey channel.
void DibRowPlain(const DibTone& tone, const float* weight, const float* const bgr[3], int x0, int x1, int y,
                 uint8_t* out);
// x0 a multiple of 8.
void DibRowAvx(const DibTone& tone, const float* weight, const float* const bgr[3], int x0, int x1, int y,
               uint8_t* out);

}  // namespace trackvuplanar_pvt
