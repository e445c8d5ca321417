// The vector twins of the blip filter's multiply-high kernels, each in its
// own file with its target attribute.
#pragma once

#include <cstdint>

void BlipMulHiSumSse2(const uint16_t* const* srcs, const uint16_t* taps, int ntaps, uint16_t* out, int n);
void BlipMulHiSumAvx2(const uint16_t* const* srcs, const uint16_t* taps, int ntaps, uint16_t* out, int n);
uint32_t BlipMulHiDotSse2(const uint16_t* a, const uint16_t* b, int n);
uint32_t BlipMulHiDotAvx2(const uint16_t* a, const uint16_t* b, int n);
