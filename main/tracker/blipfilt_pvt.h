// The vector twins of the blip filter's multiply-high kernels, each in its
// own file with its target attribute.
#pragma once

#include <cstdint>

// The plain kernel over [from, n): the twins' tails and the plain path.
inline void BlipMulHiSumPlain(const uint16_t* const* srcs, const uint16_t* taps, int ntaps, uint16_t* out, int from,
                              int n) {
  for (int x = from; x < n; ++x) {
    uint16_t acc = 0;
    for (int j = 0; j < ntaps; ++j) acc = static_cast<uint16_t>(acc + ((uint32_t{taps[j]} * srcs[j][x]) >> 16));
    out[x] = acc;
  }
}

void BlipMulHiSumSse2(const uint16_t* const* srcs, const uint16_t* taps, int ntaps, uint16_t* out, int n);
void BlipMulHiSumAvx2(const uint16_t* const* srcs, const uint16_t* taps, int ntaps, uint16_t* out, int n);
uint32_t BlipMulHiDotSse2(const uint16_t* a, const uint16_t* b, int n);
uint32_t BlipMulHiDotAvx2(const uint16_t* a, const uint16_t* b, int n);
// The ring sum over `rows` rows of rowLen samples (a multiple of 8), image
// rows `stride` samples apart from `first`, in one call.
uint32_t BlipRingSumAvx2(const uint16_t* first, int64_t stride, const uint16_t* weights, int rowLen, int rows);
