// The inner loops of the coverage masks in an eight-wide form and a plain
// twin that give the same bits.
#pragma once

#include <cstdint>

namespace zmask_pvt {

// m[x] = min(max(m[x] + w, 0), 1) for n floats (any alignment).
void AddRunPlain(float* m, int n, float w);
void AddRunAvx(float* m, int n, float w);

// n alpha bytes to coverage a / 255, or (255 - a) / 255 when inverted.
void AlphaRowPlain(const uint8_t* a, float* m, int n, bool invert);
void AlphaRowAvx(const uint8_t* a, float* m, int n, bool invert);

// Tests force the plain forms with this.
extern bool UsePlain;

}  // namespace zmask_pvt
